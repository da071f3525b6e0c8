// SQL text run through the local processor with the engine's statements,
// over small tables of a memory database or of a database file, and the
// result read back as text rows ("NULL" for NULL, columns joined by "|").
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/query/standard_statements.h"
#include "engine/sql/select/select_statement.h"
#include "engine/sql/statements/local_sql_processor.h"
#include "dataset_base/field.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/scratch_folder.h"
#include "tests/engine/support/table_contents.h"

namespace qbx::select_testing {

using testing_support::ExpectRaises;
using testing_support::Raised;
using testing_support::RaisedCode;
using Rows = std::vector<std::string>;

enum class Storage { kMemory, kDisk };

inline std::string StorageName(const ::testing::TestParamInfo<Storage>& info) {
  return info.param == Storage::kMemory ? "Memory" : "Disk";
}

struct Column {
  std::string name;
  host::TFieldType type;
  int size = 0;
};

// A SELECT made and run directly, as UPDATE and DELETE run theirs: its
// result stays while the processor runs other statements.
class DirectSelect {
 public:
  DirectSelect(const std::string& text, const TQBXSQLContext& context, bool live)
      : lexer_(text, nullptr), select_(FirstStatement(lexer_), context) {
    run_.RequestLive = live;
    select_.Execute(context, run_);
  }
  bool ResultReadOnly() const { return run_.ResultReadOnly; }
  TQBXTable& Result() { return *select_.GetResultDataSet(); }

 private:
  static TQBXLexer& FirstStatement(TQBXLexer& lexer) {
    if (!lexer.NextStatement()) throw std::runtime_error("no statement in the text");
    return lexer;
  }
  TQBXLexer lexer_;
  TQBXSQLSelect select_;
  TQBXStatementRun run_;
};

class SelectTest : public ::testing::TestWithParam<Storage> {
 protected:
  SelectTest() {
    StartEngine();
    if (GetParam() == Storage::kDisk) {
      database_ = std::make_unique<TQBXDatabase>();
      database_->SetDatabaseName("DB");
      database_->SetDatabaseFileName(DatabaseFile());
      database_->LockParams().SetRetryCount(2);
      database_->LockParams().SetDelay(1);
      database_->CreateDatabase();
      database_->Open();
    }
    processor_.DatabaseName = DatabaseName();
    processor_.InMemory = GetParam() == Storage::kMemory;
  }
  ~SelectTest() override {
    processor_.SetSQLText("");
    processor_.Execute();
    // Memory tables outlive the test: the next one starts without them.
    testing_support::DropTablesIfPresent(DatabaseName(), made_);
    database_.reset();
  }

  std::string DatabaseName() const { return GetParam() == Storage::kMemory ? "MEMORY" : "DB"; }
  TQBXSQLContext Context() const {
    return TQBXSQLContext{nullptr, DatabaseName(), "", GetParam() == Storage::kMemory, nullptr};
  }

  // Creates table name with columns and rows; a NULL is a default Variant.
  void CreateTable(const std::string& name, const std::vector<Column>& columns,
                   const std::vector<std::vector<host::Variant>>& rows) {
    TQBXTable table;
    table.SetDatabaseName(DatabaseName());
    table.SetTableName(name);
    for (const Column& column : columns)
      table.FieldDefs().Add(column.name, column.type, column.size);
    table.CreateTable();
    Forget(name);
    table.Open();
    for (const auto& row : rows) table.AppendRecord(row);
    table.Close();
  }
  // Drops the table at the end of the test.
  void Forget(const std::string& name) { made_.push_back(name); }

  // People(Id, Name, Team, Score) and Teams(Team, City): the shared fixture.
  void CreatePeopleAndTeams() {
    using V = host::Variant;
    CreateTable("People",
                {{"Id", host::ftInteger},
                 {"Name", host::ftString, 10},
                 {"Team", host::ftString, 5},
                 {"Score", host::ftInteger}},
                {{V(1), V("ann"), V("red"), V(10)},
                 {V(2), V("Bob"), V("blue"), V(30)},
                 {V(3), V("cy"), V("red"), V(20)},
                 {V(4), V("dee"), V(), V(5)},
                 {V(5), V("eve"), V("blue"), V()}});
    CreateTable("Teams", {{"Team", host::ftString, 5}, {"City", host::ftString, 10}},
                {{V("red"), V("Oslo")}, {V("blue"), V("Rome")}, {V("green"), V("Lima")}});
  }

  // Runs text; the result's rows in their order, or a failure as the one
  // row "!" + its message, so that one failing case does not hide the rest.
  Rows Query(const std::string& text) {
    try {
      Run(text);
      return ResultRows();
    } catch (const std::exception& error) {
      return {std::string("!") + error.what()};
    }
  }
  std::unique_ptr<TQBXCursor> Run(const std::string& text) {
    processor_.SetSQLText(text.c_str());
    return processor_.ExecuteStatements();
  }
  TQBXTable* Result() const {
    TQBXSQLCommand* statement = processor_.CurrentStatement();
    return statement == nullptr ? nullptr : statement->GetResultDataSet();
  }
  Rows ResultRows() const { return TableRows(*Result()); }
  static Rows TableRows(TQBXTable& table) {
    Rows rows;
    for (table.First(); !table.Eof(); table.Next()) rows.push_back(RowText(table));
    return rows;
  }
  static std::string RowText(TQBXTable& table) {
    std::string row;
    for (int i = 0; i < table.FieldCount(); ++i) {
      host::TField* field = table.Fields()[i];
      if (i > 0) row += '|';
      row += field->IsNull() ? "NULL" : field->AsString();
    }
    return row;
  }
  std::vector<std::string> ResultNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < Result()->FieldCount(); ++i) {
      names.push_back(Result()->Fields()[i]->FieldName());
    }
    return names;
  }
  // The rows of a lasting table.
  Rows TableContents(const std::string& name) {
    TQBXTable table;
    table.SetDatabaseName(DatabaseName());
    table.SetTableName(name);
    table.Open();
    return TableRows(table);
  }
  std::vector<std::string> TableNames(const std::string& name) {
    TQBXTable table;
    table.SetDatabaseName(DatabaseName());
    table.SetTableName(name);
    table.Open();
    std::vector<std::string> names;
    for (int i = 0; i < table.FieldCount(); ++i) names.push_back(table.Fields()[i]->FieldName());
    return names;
  }
  bool TableExists(const std::string& name) {
    TQBXTable table;
    table.SetDatabaseName(DatabaseName());
    table.SetTableName(name);
    return table.Exists();
  }

  // Lets the last result go and opens the database of the disk storage again.
  void ReopenDatabase() {
    processor_.SetSQLText("");
    processor_.Execute();
    database_->Close();
    database_->Open();
  }

  // The database file of the disk storage, for a second connection to it.
  std::string DatabaseFile() const { return folder_.path() + "/select.qbd"; }

  TQBXLocalSQLProcessor processor_{nullptr, StandardStatements()};

 private:
  test::ScratchFolder folder_;
  std::unique_ptr<TQBXDatabase> database_;
  std::vector<std::string> made_;
};

}  // namespace qbx::select_testing
