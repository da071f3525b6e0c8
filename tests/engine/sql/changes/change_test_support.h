// SQL text run against a small table on either kind of database: the test's
// own database file, or the process's memory database. "T" has
// A Integer, B Integer, S String 40 and M Memo; its records read back as
// "A|B|S|M" with "<null>" for NULL.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/sql/query/standard_statements.h"
#include "engine/sql/statements/local_sql_processor.h"
#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::change_testing {

using testing_support::Raised;
using testing_support::RaisedCode;

enum class DatabaseKind { kFile, kMemory };

// SQL text, the rows it affects and the table's records after it.
struct ChangeCase {
  std::string sql;
  std::int64_t rows;
  std::vector<std::string> records;
};

// SQL text and the code it is refused with.
struct RefusalCase {
  std::string sql;
  int code;
};

// The records of a table FillFour filled.
inline const std::vector<std::string> kFourRecords = {"1|10|a|<null>", "2|20|b|<null>",
                                                      "3|30|c|<null>", "4|40|d|<null>"};

inline auto BothDatabaseKinds() {
  return ::testing::Values(DatabaseKind::kFile, DatabaseKind::kMemory);
}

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

  enum class KeyOnA { kNone, kPrimary };

  // An empty table of T's layout; with a primary index on A when asked.
  void MakeTable(const std::string& name, KeyOnA key = KeyOnA::kNone) {
    auto table = Table(name);
    table->FieldDefs().Add("A", host::ftInteger, 0, key == KeyOnA::kPrimary);
    table->FieldDefs().Add("B", host::ftInteger);
    table->FieldDefs().Add("S", host::ftString, 40);
    table->FieldDefs().Add("M", host::ftMemo);
    if (key == KeyOnA::kPrimary) table->IndexDefs().Add("ByA", "A", host::ixPrimary);
    table->CreateTable();
    made_.push_back(name);
  }

  // T (or another table) with (1, 10, "a"), (2, 20, "b"), (3, 30, "c"), (4, 40, "d").
  void FillFour(const std::string& name = "T") {
    Fill(name, {{host::Variant(1), host::Variant(10), host::Variant("a")},
                {host::Variant(2), host::Variant(20), host::Variant("b")},
                {host::Variant(3), host::Variant(30), host::Variant("c")},
                {host::Variant(4), host::Variant(40), host::Variant("d")}});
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
    return table_testing::RecordTexts(*table);
  }

  // Runs the text; the rows its statements affected.
  std::int64_t Run(const std::string& sql) {
    processor_->SQLText = sql;
    processor_->Execute();
    return processor_->RowsAffected;
  }

  // Runs the case's text and checks its count and T's records after it.
  void ExpectChange(const ChangeCase& c) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Run(c.sql), c.rows);
    EXPECT_THAT(Records(), ::testing::ElementsAreArray(c.records));
  }
  // Runs the case's text and checks it raised the case's code.
  void ExpectRefusal(const RefusalCase& c) {
    const testing_support::RaisedError raised = Raised([&] { Run(c.sql); });
    EXPECT_EQ(raised.code, c.code) << c.sql << ": " << raised.message;
  }

  std::unique_ptr<TQBXLocalSQLProcessor> processor_ =
      std::make_unique<TQBXLocalSQLProcessor>(nullptr, StandardStatements());

 private:
  std::vector<std::string> made_;
};

}  // namespace qbx::change_testing
