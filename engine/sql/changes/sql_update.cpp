#include "engine/sql/changes/sql_update.h"

#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/session.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/values/sql_keyword_ids.h"
#include "engine/dataset/cursor_dataset/scope_exit.h"
#include "engine/sql/changes/change_messages.h"
#include "engine/sql/changes/field_assignment.h"
#include "engine/sql/changes/live_result.h"
#include "engine/sql/changes/update_undo.h"
#include "engine/sql/changes/value_expression.h"

namespace qbx {

namespace {

// Runs work as a transaction of its own when session has none open and can
// start one (a disk database, no table or record locks held outside a
// transaction): the rows a statement changes one by one are committed
// together, once, rather than one commit per row. A row that fails stops
// the statement; the rows before it are put back before the commit, so the
// statement changes all its rows or none.
template <typename Work>
void AsOneTransaction(TQBXBaseSession* session, Work&& work) {
  bool own = session != nullptr && !session->InTransaction();
  if (own) {
    try {
      session->StartTransaction();
    } catch (const EQBXException&) {
      // A memory database keeps no transactions, and locks held outside one
      // keep each row's commit its own: the rows commit as before.
      own = false;
    }
  }
  if (!own) {
    work();
    return;
  }
  // Records of this engine are never flushed at their commit.
  try {
    work();
  } catch (...) {
    try {
      session->Commit(false);
    } catch (...) {
      // The row's own failure is the one to report.
    }
    throw;
  }
  session->Commit(false);
}

}  // namespace

TQBXSQLUpdate::TQBXSQLUpdate(TQBXLexer& lexer, const TQBXSQLContext& query)
    : TQBXSQLCommand(lexer, query) {}

TQBXSQLUpdate::~TQBXSQLUpdate() = default;

void TQBXSQLUpdate::Parse() {
  ExpectNextToken(kTableNameTokens, 30217, kTableNameExpected);
  if (IsTokenKeyword(Token, kw::kMemory)) {
    MemoryTable = true;
    ExpectNextToken(kTableNameTokens, 30218, kTableNameExpected);
  }
  TableName = Token.text;
  ReadNextToken();
  if (IsTokenKeyword(Token, kw::kPassword)) {
    ExpectNextToken({tktQuotedString}, 30219, kQuotedPasswordExpected);
    Password = Token.text;
    ReadNextToken();
  }
  if (!IsTokenKeyword(Token, kw::kSet)) RaiseTokenExpected(30220, "SET", Token);
  ParseAssignments();
  const std::int32_t where_position =
      Token.type == tktNone ? Lexer.TokenCount() : Lexer.GetTokenPosition();
  Select = ParseSelectOverTable(Lexer, Query, TableName, MemoryTable, where_position);
}

void TQBXSQLUpdate::ParseAssignments() {
  if (!ReadNextToken()) RaiseEndAfter(30223, Token);
  for (;;) {
    Columns.push_back(Token.text);
    if (!ReadNextToken() || Token.text != "=") RaiseTokenExpected(30221, "=", Token);
    if (!ReadNextToken()) RaiseEndAfter(30223, Token);
    Values.push_back(ParseValue(Lexer, NewExpression()));
    if (!ReadCurrentToken() || IsTokenKeyword(Token, kw::kWhere)) return;
    if (Token.type != tktComma) RaiseTokenExpected(30222, ",", Token);
    if (!ReadNextToken()) RaiseEndAfter(30223, Token);
  }
}

void TQBXSQLUpdate::Execute(const TQBXSQLContext& query, TQBXStatementRun& run) {
  RowsAffected = 0;
  ScopeExit free_parts([this] {
    Select.reset();
    Values.clear();
    Columns.clear();
  });
  if (!Select) return;  // ran before
  TQBXTable& result = RunLiveSelect(*Select, query, run, "UPDATE");
  for (const std::string& column : Columns) {
    if (std::as_const(result).AdvFieldDefs().Find(column) == nullptr) {
      throw EQBXException::CreateFmt(11590, "Cannot find field %s in table %s",
                                     {column, TableName});
    }
  }
  if (TakesBulkPath(result)) {
    WithTableIRWLock(result, 10677, 10678, [&] {
      for (auto& value : Values) value->BindToCursor(result.Cursor());
      UpdateAllAtOnce(result);
    });
    return;
  }
  // Inside the transaction the table is locked through it.
  AsOneTransaction(result.Cursor()->Session, [&] {
    WithTableIRWLock(result, 10677, 10678, [&] {
      for (auto& value : Values) value->BindToCursor(result.Cursor());
      UpdateRowByRow(result);
    });
  });
}

std::vector<host::TField*> TQBXSQLUpdate::FieldsOf(TQBXTable& result) const {
  std::vector<host::TField*> fields;
  for (const std::string& column : Columns) fields.push_back(result.FieldByName(column));
  return fields;
}

bool TQBXSQLUpdate::TakesBulkPath(TQBXTable& result) const {
  if (result.HasBeforeUpdateRecord() || result.HasAfterUpdateRecord()) return false;
  for (const auto& value : Values) {
    if (!value->IsConstant()) return false;
  }
  for (const std::string& column : Columns) {
    if (IsBlobAdvancedType(std::as_const(result).AdvFieldDefs().Find(column)->DataType)) return false;
  }
  return true;
}

void TQBXSQLUpdate::UpdateAllAtOnce(TQBXTable& result) {
  std::vector<std::unique_ptr<TQBXVariant>> copies;
  std::vector<const TQBXVariant*> values;
  for (auto& value : Values) {
    copies.push_back(std::make_unique<TQBXVariant>());
    copies.back()->Assign(value->Evaluate(true));
    values.push_back(copies.back().get());
  }
  const int count = result.RecordCount();
  if (!result.InMemory()) {
    // The file's engine takes the bulk change back whole when it fails.
    result.UpdateRecords(Columns, values);
    RowsAffected += count;
    return;
  }
  TQBXUpdateUndo undo(result, FieldsOf(result));
  for (result.First(); !result.Eof(); result.Next()) undo.Remember();
  try {
    result.UpdateRecords(Columns, values);
  } catch (...) {
    undo.Restore();
    throw;
  }
  RowsAffected += count;
}

void TQBXSQLUpdate::UpdateRowByRow(TQBXTable& result) {
  // The rows are gathered first: a changed row may leave the result or move
  // within its order, and each row must be changed exactly once.
  std::vector<host::TBookmark> rows;
  for (result.First(); !result.Eof(); result.Next()) rows.push_back(result.GetBookmark());
  const std::vector<host::TField*> fields = FieldsOf(result);
  TQBXUpdateUndo undo(result, fields);
  std::vector<TQBXVariant> row_values(Values.size());
  for (const host::TBookmark& row : rows) {
    result.GotoBookmark(row);
    undo.Remember();
    result.Edit();
    try {
      // The values read the record being edited (the cursor's buffer once
      // Edit has begun), all before the first assignment, so that
      // SET a = b, b = a sees the row as it was.
      for (std::size_t i = 0; i < Values.size(); ++i) {
        Values[i]->SetRecordBuffer(result.Cursor()->RecordBuffer);
        row_values[i].Assign(Values[i]->Evaluate(true));
      }
      for (std::size_t i = 0; i < Values.size(); ++i) AssignValueToField(&row_values[i], *fields[i]);
      result.Post();
    } catch (...) {
      result.Cancel();
      undo.Restore();
      throw;
    }
    ++RowsAffected;
  }
}

}  // namespace qbx
