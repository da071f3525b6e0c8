/*
 * Parses an INSERT into a table name, columns and either values or a SELECT, and writes the
 * records through a table component opened on the target. Execute chooses the writer: InsertValues
 * when there is no SELECT, InsertRowsByName for a SELECT without a column list,
 * InsertRowsIntoColumns for one with a list. The parsing methods share Token, and each relies on
 * where the one before it left that token.
 */
#include "engine/sql/changes/sql_insert.h"

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/values/sql_keyword_ids.h"
#include "engine/dataset/restructure/record_copy.h"
#include "engine/sql/changes/change_messages.h"
#include "engine/sql/changes/field_assignment.h"
#include "engine/sql/changes/target_table.h"
#include "engine/sql/changes/value_expression.h"
#include "engine/sql/select/select_statement.h"

namespace qbx {

TQBXSQLInsert::TQBXSQLInsert(TQBXLexer& lexer, const TQBXSQLContext& query)
    : TQBXSQLCommand(lexer, query) {}

TQBXSQLInsert::~TQBXSQLInsert() = default;

void TQBXSQLInsert::Parse() {
  if (!ReadNextToken()) RaiseEndAfter(30205, Token);
  if (!IsTokenKeyword(Token, kw::kInto)) RaiseTokenExpected(30206, "INTO", Token);
  ExpectNextToken(kTableNameTokens, 30207, kTableNameExpected);
  if (IsTokenKeyword(Token, kw::kMemory)) {
    MemoryTable = true;
    ExpectNextToken(kTableNameTokens, 30208, kTableNameExpected);
  }
  TableName = Token.text;
  // The statement may end after the name, the password or the column list:
  // it then inserts one record of defaults.
  if (!ReadNextToken()) return;
  if (IsTokenKeyword(Token, kw::kPassword)) {
    ExpectNextToken({tktQuotedString}, 30210, kQuotedPasswordExpected);
    Password = Token.text;
    if (!ReadNextToken()) return;
  }
  if (Token.type == tktLeftParenthesis) {
    ParseColumns();
    if (!ReadNextToken()) return;
  }
  if (IsTokenKeyword(Token, kw::kValues)) {
    ParseValues();
  } else if (IsTokenKeyword(Token, kw::kSelect)) {
    Select = std::make_unique<TQBXSQLSelect>(Lexer, Query);  // parses itself
  }
}

// Entered with Token on the opening parenthesis and left with it on the closing one, so the caller
// reads on from there.
void TQBXSQLInsert::ParseColumns() {
  for (;;) {
    ReadNextToken();
    // Reserved words are accepted too, so a column may bear the name of one.
    if (!kNameTokens.Contains(Token.type) && Token.type != tktReservedWord) {
      RaiseAtToken(2156, kFieldNameExpected);
    }
    Columns.push_back(Token.text);
    ExpectNextToken(kCloseOrCommaTokens, 30212, kCloseOrCommaExpected);
    if (Token.type == tktRightParenthesis) return;
  }
}

void TQBXSQLInsert::ParseValues() {
  ExpectNextToken({tktLeftParenthesis}, 30214, "'(' symbol expected, but '%s' found at line %d, column %d");
  for (;;) {
    if (!ReadNextToken()) RaiseEndAfter(30203, Token);
    Values.push_back(ParseValue(Lexer, NewExpression()));
    // ParseValue reads through the lexer and not through Token, which is therefore fetched again
    // to see what follows the value. For (1, 2) it is the comma after the first value and the
    // closing parenthesis after the second.
    if (!ReadCurrentToken()) RaiseEndAfter(30203, Token);
    if (Token.type == tktRightParenthesis) break;
    // Two values with nothing between them would shift every later value
    // into the wrong column.
    if (Token.type != tktComma) RaiseAtToken(30216, kCloseOrCommaExpected);
  }
  // Steps past the closing parenthesis, unlike ParseColumns, which stops on it.
  ReadNextToken();
}

void TQBXSQLInsert::Execute(const TQBXSQLContext& query, TQBXStatementRun&) {
  RowsAffected = 0;
  std::unique_ptr<TQBXTable> target = OpenTargetTable(query, TableName, MemoryTable);
  if (!Select) {
    InsertValues(*target);
    return;
  }
  TQBXStatementRun copy;
  copy.BuildResult = true;
  copy.RequestLive = false;  // a copy: rows inserted into the source are not read again
  Select->Execute(query, copy);
  TQBXTable& rows = *Select->GetResultDataSet();
  if (Columns.empty()) {
    InsertRowsByName(rows, *target);
  } else {
    InsertRowsIntoColumns(rows, *target);
  }
}

void TQBXSQLInsert::InsertRowsByName(host::TDataSet& rows, TQBXTable& target) {
  // The copy returns no row count here, so the count is taken from the table's growth: 10 records
  // before and 13 after give 3. When the log holds an error, the exception leaves RowsAffected at
  // 0.
  const int before = target.RecordCount();
  std::string log;
  CopyRecords(rows, target, TQBXCopyProgress::kThroughSource, log, tbopCopy);
  if (!log.empty()) {
    throw EQBXException::CreateFmt(
        11350, "Error - INSERT from SELECT failed, table name = %s, error log: %s",
        {TableName, log});
  }
  RowsAffected = target.RecordCount() - before;
}

// Pairs by position and ignores the query's column names: the first listed column takes the
// query's first column, and so on.
void TQBXSQLInsert::InsertRowsIntoColumns(host::TDataSet& rows, TQBXTable& target) {
  if (Columns.size() != static_cast<std::size_t>(rows.FieldCount())) {
    RaiseCountMismatch(Columns.size(), static_cast<std::size_t>(rows.FieldCount()));
  }
  // Looked up once, before the first Append, and used again for each row.
  std::vector<host::TField*> fields;
  for (const std::string& column : Columns) fields.push_back(target.FieldByName(column));
  for (rows.First(); !rows.Eof(); rows.Next()) {
    target.Append();
    try {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i]->SetAsVariant(rows.Fields()[static_cast<int>(i)]->AsVariant());
      }
      target.Post();
    } catch (...) {
      // Cancel gives up only the record being appended; rows posted before it are not undone here
      // and stay counted.
      target.Cancel();
      throw;
    }
    ++RowsAffected;
  }
}

void TQBXSQLInsert::InsertValues(TQBXTable& target) {
  const bool by_name = !Columns.empty();
  const std::size_t available = by_name ? Columns.size() : static_cast<std::size_t>(target.FieldCount());
  // A column list must match the values exactly, while without one fewer values than fields are
  // accepted: with 5 fields, VALUES (1, 2) sets the first two and assigns nothing to the other
  // three. Checked before Insert, so a mismatch leaves no record begun.
  if ((by_name && Columns.size() != Values.size()) || Values.size() > available) {
    RaiseCountMismatch(available, Values.size());
  }
  target.Insert();
  try {
    for (std::size_t i = 0; i < Values.size(); ++i) {
      host::TField* field = by_name ? target.FieldByName(Columns[i])
                                    : target.Fields()[static_cast<int>(i)];
      AssignValueToField(&Values[i]->Evaluate(true), *field);
    }
    target.Post();
  } catch (...) {
    target.Cancel();
    throw;
  }
  // Set only after Post, so a record that fails leaves the count at 0.
  RowsAffected = 1;
}

}  // namespace qbx
