// SQL text run against a small table on either kind of database: the test's
// own database file, or the process's memory database. "T" has
// A Integer, B Integer, S String 40 and M Memo; its records read back as
// "A|B|S|M" with "<null>" for NULL.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/query/standard_statements.h"
#include "engine/sql/statements/local_sql_processor.h"
#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::change_testing {

using testing_support::Raised;
using testing_support::RaisedCode;

enum class DatabaseKind { kFile, kMemory };

inline std::string KindName(const ::testing::TestParamInfo<DatabaseKind>& info) {
  return info.param == DatabaseKind::kFile ? "File" : "Memory";
}

class ChangeTest : public table_testing::TableTest,
                   public ::testing::WithParamInterface<DatabaseKind> {
 protected:
  ChangeTest() {
    if (InMemory()) {
      processor_->DatabaseName = TQBXDataSet::kMemoryDatabaseName;
      processor_->InMemory = true;
    } else {
      processor_->DatabaseName = "DB";
    }
    MakeTable("T");
  }
  ~ChangeTest() override {
    // The last statement may still hold a table open.
    processor_.reset();
    // The memory database outlives the test: its tables must go.
    for (const std::string& name : made_) {
      try {
        Table(name)->DeleteTable(true);
      } catch (...) {
      }
    }
  }

  bool InMemory() const { return GetParam() == DatabaseKind::kMemory; }

  // A closed component on the test's kind of database.
  std::unique_ptr<TQBXTable> Table(const std::string& name) const {
    auto table = NewTable(name);
    if (InMemory()) table->SetInMemory(true);
    return table;
  }

  // An empty table of T's layout.
  void MakeTable(const std::string& name) {
    auto table = Table(name);
    table->FieldDefs().Add("A", host::ftInteger);
    table->FieldDefs().Add("B", host::ftInteger);
    table->FieldDefs().Add("S", host::ftString, 40);
    table->FieldDefs().Add("M", host::ftMemo);
    table->CreateTable();
    made_.push_back(name);
  }

  // Appends records of (A, B, S) to the table.
  void Fill(const std::string& name, const std::vector<std::vector<host::Variant>>& records) {
    auto table = Table(name);
    table->Open();
    for (const auto& record : records) table->AppendRecord(record);
  }

  // Deletes every record of the table.
  void Empty(const std::string& name) {
    auto table = Table(name);
    table->Open();
    table->DeleteRecords();
  }

  // Every record as its fields' texts joined by "|".
  std::vector<std::string> Records(const std::string& name = "T") const {
    auto table = Table(name);
    table->Open();
    std::vector<std::string> records;
    for (table->First(); !table->Eof(); table->Next()) {
      std::string record;
      for (int i = 0; i < table->FieldCount(); ++i) {
        const host::TField* field = table->Fields()[i];
        if (i > 0) record += "|";
        record += field->IsNull() ? "<null>" : field->AsString();
      }
      records.push_back(record);
    }
    return records;
  }

  // Runs the text; the rows its statements affected.
  std::int64_t Run(const std::string& sql) {
    processor_->SQLText = sql;
    processor_->Execute();
    return processor_->RowsAffected;
  }

  std::unique_ptr<TQBXLocalSQLProcessor> processor_ =
      std::make_unique<TQBXLocalSQLProcessor>(nullptr, StandardStatements());

 private:
  std::vector<std::string> made_;
};

}  // namespace qbx::change_testing
