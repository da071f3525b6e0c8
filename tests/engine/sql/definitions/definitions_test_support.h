// Runs definition statements against a database of either kind: the
// in-memory database "MEMORY" or a database file of the test's own, named
// "DB" and opened by a database component. Tables are read back through
// table components.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/cursor/session.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/components/session.h"
#include "engine/dataset/components/session_list.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/definitions/definition_statements.h"
#include "engine/sql/statements/local_sql_processor.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::definitions_testing {

using testing_support::Raised;
using testing_support::RaisedCode;

enum class DatabaseKind { kMemory, kDisk };

inline std::string KindName(const ::testing::TestParamInfo<DatabaseKind>& info) {
  return info.param == DatabaseKind::kMemory ? "Memory" : "Disk";
}

class DefinitionTest : public ::testing::Test {
 protected:
  explicit DefinitionTest(DatabaseKind kind = DatabaseKind::kDisk) : kind_(kind) {
    StartEngine();
    RegisterDefinitionStatements(statements_);
    database_ = MakeDatabase("DB");
    database_->CreateDatabase();
    database_->Open();
  }
  ~DefinitionTest() override {
    if (kind_ == DatabaseKind::kMemory) DropMemoryTables();
    second_.reset();
    database_.reset();
  }

  // The name statements and table components use.
  std::string DatabaseName() const { return kind_ == DatabaseKind::kMemory ? "MEMORY" : "DB"; }

  // Runs the SQL text; raises what the statements raise.
  void Run(const std::string& sql) {
    TQBXLocalSQLProcessor processor(nullptr, statements_);
    processor.DatabaseName = DatabaseName();
    processor.SQLText = sql;
    processor.ExecuteStatements();
  }

  // An open table component of the test's database.
  std::unique_ptr<TQBXTable> OpenTable(const std::string& name,
                                       const std::string& database_name = "") {
    auto table = std::make_unique<TQBXTable>();
    table->SetDatabaseName(database_name.empty() ? DatabaseName() : database_name);
    table->SetTableName(name);
    table->Open();
    table->IndexDefs().Update();
    return table;
  }

  bool TableExists(const std::string& name) {
    auto table = std::make_unique<TQBXTable>();
    table->SetDatabaseName(DatabaseName());
    table->SetTableName(name);
    return table->Exists();
  }

  // The field names of the table, in order.
  std::vector<std::string> FieldNames(const std::string& name) {
    auto table = OpenTable(name);
    std::vector<std::string> names;
    for (int i = 0; i < table->FieldCount(); ++i) names.push_back(table->Fields()[i]->FieldName());
    return names;
  }

  // Every record as its fields' texts joined by "|", "<null>" for NULL.
  std::vector<std::string> Records(const std::string& name) {
    auto table = OpenTable(name);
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

  // "name:fields:options" per index of the table (options: P primary, U unique).
  std::vector<std::string> Indexes(const std::string& name) {
    auto table = OpenTable(name);
    std::vector<std::string> indexes;
    const host::TIndexDefs& defs = table->IndexDefs();
    for (int i = 0; i < defs.Count(); ++i) {
      std::string options;
      if (defs[i].Options & host::ixPrimary) options += "P";
      if (defs[i].Options & host::ixUnique) options += "U";
      indexes.push_back(defs[i].Name + ":" + defs[i].Fields + ":" + options);
    }
    return indexes;
  }

  TQBXDatabase& Database() { return *database_; }
  // A second database component "DB2" on the same file: another connection.
  TQBXDatabase& SecondDatabase() {
    if (!second_) {
      second_ = MakeDatabase("DB2");
      second_->Open();
    }
    return *second_;
  }

  DatabaseKind kind_;

 private:
  std::unique_ptr<TQBXDatabase> MakeDatabase(const std::string& name) {
    auto database = std::make_unique<TQBXDatabase>();
    database->SetDatabaseName(name);
    database->SetDatabaseFileName(folder_.path() + "/definitions.qbd");
    database->LockParams().SetRetryCount(2);
    database->LockParams().SetDelay(1);
    database->Options().SetMaxSessionCount(8);
    return database;
  }

  // The in-memory database outlives the test: its tables go with the test.
  void DropMemoryTables() {
    try {
      TQBXSession& session = Sessions().GetSession("");
      TQBXDatabase* memory = session.OpenDatabase("MEMORY");
      if (memory == nullptr) return;
      std::vector<std::string> names;
      memory->Handle()->GetTableNames(names);
      session.CloseDatabase(*memory);
      for (const std::string& name : names) {
        TQBXTable table;
        table.SetDatabaseName("MEMORY");
        table.SetTableName(name);
        table.DeleteTable(true);
      }
    } catch (const std::exception& error) {
      ADD_FAILURE() << "memory tables left behind: " << error.what();
    }
  }

  test::ScratchFolder folder_;
  TQBXStatementTable statements_;
  std::unique_ptr<TQBXDatabase> database_;
  std::unique_ptr<TQBXDatabase> second_;
};

// The same tests on both kinds of database.
class BothDatabasesTest : public DefinitionTest,
                          public ::testing::WithParamInterface<DatabaseKind> {
 protected:
  BothDatabasesTest() : DefinitionTest(GetParam()) {}
};

}  // namespace qbx::definitions_testing
