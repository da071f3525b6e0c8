// Runs definition statements against a database of either kind: the
// in-memory database "MEMORY" or the table tests' database file "DB". Tables
// are read back through table components.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/cursor/session.h"
#include "engine/dataset/components/session.h"
#include "engine/dataset/components/session_list.h"
#include "engine/sql/definitions/definition_statements.h"
#include "engine/sql/statements/local_sql_processor.h"
#include "tests/engine/dataset/table/table_test_support.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/table_contents.h"

namespace qbx::definitions_testing {

using testing_support::Raised;
using testing_support::RaisedCode;

enum class DatabaseKind { kMemory, kDisk };

inline std::string KindName(const ::testing::TestParamInfo<DatabaseKind>& info) {
  return info.param == DatabaseKind::kMemory ? "Memory" : "Disk";
}

// The database file "DB" (and "DB2" on demand) of the table tests, and the
// in-memory database; statements and readers use the kind the test names.
class DefinitionTest : public table_testing::TableTest {
 protected:
  explicit DefinitionTest(DatabaseKind kind = DatabaseKind::kDisk) : kind_(kind) {
    RegisterDefinitionStatements(statements_);
  }
  ~DefinitionTest() override {
    if (kind_ == DatabaseKind::kMemory) DropMemoryTables();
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

  // An open table component of the test's database (or of database_name).
  std::unique_ptr<TQBXTable> OpenTable(const std::string& name,
                                       const std::string& database_name = "") {
    auto table = NewTable(name, database_name.empty() ? DatabaseName() : database_name);
    table->Open();
    table->IndexDefs().Update();
    return table;
  }

  bool TableExists(const std::string& name) { return NewTable(name, DatabaseName())->Exists(); }

  std::vector<std::string> FieldNames(const std::string& name) {
    return testing_support::TableFieldNames(*OpenTable(name));
  }
  std::vector<std::string> Records(const std::string& name) {
    return testing_support::TableRecordTexts(*OpenTable(name));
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

 private:
  // The in-memory database outlives the test: its tables go with the test.
  void DropMemoryTables() {
    try {
      TQBXSession& session = Sessions().GetSession("");
      TQBXDatabase* memory = session.OpenDatabase("MEMORY");
      if (memory == nullptr) return;
      std::vector<std::string> names;
      memory->Handle()->GetTableNames(names);
      session.CloseDatabase(*memory);
      for (const std::string& name : names) NewTable(name, "MEMORY")->DeleteTable(true);
    } catch (const std::exception& error) {
      ADD_FAILURE() << "memory tables left behind: " << error.what();
    }
  }

  DatabaseKind kind_;
  TQBXStatementTable statements_;
};

// The same tests on both kinds of database.
class BothDatabasesTest : public DefinitionTest,
                          public ::testing::WithParamInterface<DatabaseKind> {
 protected:
  BothDatabasesTest() : DefinitionTest(GetParam()) {}
};

}  // namespace qbx::definitions_testing
