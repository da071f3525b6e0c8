// Queries over test-only statements on a database file of the test's own:
// "SELECT table [field value]" opens a cursor on a table of the query's
// database, filtered to field = value (a number or a :parameter), and
// "UPDATE n ..." affects the sum of its numbers and parameters. Tables
// "Owners" (ID) and "Pets" (Name, Owner) hold a few rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/cursor/local_cursor_factory.h"
#include "engine/core/expressions/expression.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/query/query.h"
#include "engine/sql/statements/statement_table.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::query_testing {

// What the test statements saw, in order.
inline std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

class SelectStatement : public TQBXSQLCommand {
 public:
  SelectStatement(TQBXLexer& lexer, const TQBXSQLContext& query) : TQBXSQLCommand(lexer, query) {}

  void Parse() override {
    ReadNextToken();
    table_ = Token.text;
    if (!ReadNextToken()) return;
    field_ = Token.text;
    ReadNextToken();
    if (Token.type == tktParameter) {
      value_ = Token.value == nullptr || Token.value->IsNull() ? "NULL" : Token.value->GetAsString();
    } else {
      value_ = Token.text;
    }
    ReadNextToken();
  }
  void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) override {
    EXPECT_EQ(query.DatabaseName, "DB");  // where the statement looks for its tables
    Journal().push_back("select " + table_ + (field_.empty() ? "" : " " + field_ + "=" + value_));
    run.ResultReadOnly = !run.RequestLive;
  }
  std::unique_ptr<TQBXCursor> GetResultCursor() override {
    std::unique_ptr<TQBXCursor> cursor = NewLocalCursor();
    cursor->Session = Query.Query->Database()->Handle();
    cursor->TableName = table_;
    cursor->OpenTable(nullptr, nullptr, nullptr);
    if (!field_.empty()) {
      cursor->InitFieldDefs();
      // An expression filter, which the dataset's own filter text leaves alone.
      auto condition = std::make_shared<TQBXExpression>();
      condition->ParseFilter(cursor.get(), field_ + " = " + value_, false, false);
      cursor->SetFilterExpression(std::move(condition));
    }
    return cursor;
  }

 private:
  std::string table_;
  std::string field_;
  std::string value_;
};

class UpdateStatement : public TQBXSQLCommand {
 public:
  UpdateStatement(TQBXLexer& lexer, const TQBXSQLContext& query) : TQBXSQLCommand(lexer, query) {}

  void Parse() override {
    while (ReadNextToken() && (Token.type == tktInt || Token.type == tktParameter)) {
      count_ += Token.type == tktInt ? std::stoi(Token.text) : Token.value->GetAsInteger();
    }
  }
  void Execute(const TQBXSQLContext&, TQBXStatementRun&) override {
    Journal().push_back("update " + std::to_string(count_));
    RowsAffected = count_;
  }

 private:
  std::int32_t count_ = 0;
};

class QueryTest : public ::testing::Test {
 protected:
  QueryTest() {
    StartEngine();
    Journal().clear();
    statements_.Register<SelectStatement>(TQBXStatementKind::kQueryExpression);
    statements_.Register<UpdateStatement>(TQBXStatementKind::kUpdate);
    database_.SetDatabaseName("DB");
    database_.SetDatabaseFileName(folder_.path() + "/query.qbd");
    database_.CreateDatabase();
    database_.Open();
    owners_ = NewTable("Owners");
    owners_->FieldDefs().Add("ID", host::ftInteger);
    owners_->CreateTable();
    owners_->Open();
    for (int id : {1, 2, 3}) owners_->AppendRecord({host::Variant(id)});
    owners_->First();
    auto pets = NewTable("Pets");
    pets->FieldDefs().Add("Name", host::ftString, 10);
    pets->FieldDefs().Add("Owner", host::ftInteger);
    pets->CreateTable();
    pets->Open();
    pets->AppendRecord({host::Variant("rex"), host::Variant(1)});
    pets->AppendRecord({host::Variant("tom"), host::Variant(2)});
    pets->AppendRecord({host::Variant("kit"), host::Variant(1)});
  }

  static std::unique_ptr<TQBXTable> NewTable(const std::string& name) {
    auto table = std::make_unique<TQBXTable>();
    table->SetDatabaseName("DB");
    table->SetTableName(name);
    return table;
  }
  std::unique_ptr<TQBXQuery> NewQuery(const std::string& text) {
    auto query = std::make_unique<TQBXQuery>(nullptr, statements_);
    query->SetDatabaseName("DB");
    query->SetSQLText(text);
    return query;
  }
  // The Name of every record of an open query, from the first.
  static std::vector<std::string> Names(TQBXQuery& query) {
    std::vector<std::string> names;
    for (query.First(); !query.Eof(); query.Next()) {
      names.push_back(query.FieldByName("Name")->AsString());
    }
    return names;
  }

  test::ScratchFolder folder_;
  TQBXStatementTable statements_;
  TQBXDatabase database_;
  std::unique_ptr<TQBXTable> owners_;
};

}  // namespace qbx::query_testing
