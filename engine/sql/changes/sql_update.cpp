#include "engine/sql/changes/sql_update.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/session.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/managers/field_manager.h"
#include "engine/core/values/sql_keyword_ids.h"
#include "engine/dataset/cursor_dataset/scope_exit.h"
#include "engine/sql/changes/change_messages.h"
#include "engine/sql/changes/field_assignment.h"
#include "engine/sql/changes/live_result.h"
#include "engine/sql/changes/row_values.h"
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

// Raised by a row's value that an edit of the row would convert through its
// field: the bulk update is taken back and the rows are edited one by one.
// An engine error, so that every step of the bulk update unwinds as for one.
class NeedsEditOfEachRow : public EQBXException {
 public:
  NeedsEditOfEachRow()
      : EQBXException(EQBXException::Create(0, "A value needs the conversion of its field")) {}
};

// Whether value goes into a field of type unchanged, as an edit of the row
// would store it: NULL, a value of the field's own type, or a whole number
// within the range of a whole-number field.
bool StoredAsItIs(const TQBXVariant& value, BaseFieldType type) {
  if (value.IsNull() || value.DataType() == type) return true;
  return IsIntegerBaseType(value.DataType()) && IsIntegerBaseType(type) &&
         WholeNumberFits(type, value.GetAsLargeInt());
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
  for (auto& value : Values) value->BindToCursor(result.Cursor());
  if (TakesBulkPath(result)) {
    bool done = false;
    WithTableIRWLock(result, 10677, 10678, [&] { done = UpdateAllAtOnce(result); });
    if (done) return;
  }
  // Inside the transaction the table is locked through it.
  AsOneTransaction(result.Cursor()->Session, [&] {
    WithTableIRWLock(result, 10677, 10678, [&] { UpdateRowByRow(result); });
  });
}

std::vector<host::TField*> TQBXSQLUpdate::FieldsOf(TQBXTable& result) const {
  std::vector<host::TField*> fields;
  for (const std::string& column : Columns) fields.push_back(result.FieldByName(column));
  return fields;
}

std::vector<BaseFieldType> TQBXSQLUpdate::BaseTypesOf(TQBXTable& result) const {
  std::vector<BaseFieldType> types;
  for (const std::string& column : Columns) {
    const AdvancedFieldType type = std::as_const(result).AdvFieldDefs().Find(column)->DataType;
    types.push_back(AdvancedToBaseType(type));
  }
  return types;
}

bool TQBXSQLUpdate::AllConstant() const {
  return std::all_of(Values.begin(), Values.end(),
                     [](const auto& value) { return value->IsConstant(); });
}

bool TQBXSQLUpdate::TakenBackWhole(TQBXTable& result) {
  TQBXBaseSession* session = result.Cursor()->Session;
  return !result.InMemory() && (session == nullptr || !session->InTransaction());
}

bool TQBXSQLUpdate::TakesBulkPath(TQBXTable& result) const {
  if (result.HasBeforeUpdateRecord() || result.HasAfterUpdateRecord()) return false;
  if (!FieldsOfRowOnlyValues(Values)) return false;
  const std::vector<BaseFieldType> types = BaseTypesOf(result);
  // Values from each row go in bulk only where a failed bulk update is
  // taken back by the file's engine: a memory table or an open transaction
  // keeps each row's change.
  if (!AllConstant() && !TakenBackWhole(result)) return false;
  for (std::size_t i = 0; i < Values.size(); ++i) {
    if (IsBlobBaseType(types[i])) return false;
    // An edit converts a value through the field; the bulk update stores
    // it as the table's own. They agree when a number is stored as its
    // own type, which each row's values are checked for.
    if (!Values[i]->IsConstant() && !IsBinaryNumberBaseType(types[i])) return false;
  }
  return true;
}

TQBXBulkUpdateValues TQBXSQLUpdate::BulkValues(std::vector<TQBXVariant>& held,
                                               std::vector<BaseFieldType> types) const {
  TQBXBulkUpdateValues::Values values;
  for (TQBXVariant& value : held) values.push_back(&value);
  if (AllConstant()) {
    for (std::size_t i = 0; i < Values.size(); ++i) held[i].Assign(Values[i]->Evaluate(true));
    return TQBXBulkUpdateValues(std::move(values));
  }
  // Each row's values, all read before the first is set, so that
  // SET a = b, b = a sees the row as it was. Which values are constant is
  // settled once, not asked again for every row.
  std::vector<std::uint8_t> from_row(Values.size());
  for (std::size_t i = 0; i < Values.size(); ++i) from_row[i] = Values[i]->IsConstant() ? 0 : 1;
  // The table hands every row in the same buffer: the values are pointed
  // at it once.
  auto per_row = [this, &held, values, types = std::move(types), from_row = std::move(from_row),
                  bound = static_cast<const std::uint8_t*>(nullptr)](
                     const std::uint8_t* record) mutable -> const TQBXBulkUpdateValues::Values& {
    if (record != bound) {
      for (const auto& value : Values) value->SetRecordBuffer(record);
      bound = record;
    }
    for (std::size_t i = 0; i < Values.size(); ++i) {
      held[i].Assign(Values[i]->Evaluate(true));
      if (from_row[i] != 0 && !StoredAsItIs(held[i], types[i])) throw NeedsEditOfEachRow();
    }
    return values;
  };
  return TQBXBulkUpdateValues(Values.size(), std::move(per_row), FieldsOfRowOnlyValues(Values));
}

bool TQBXSQLUpdate::UpdateAllAtOnce(TQBXTable& result) {
  std::vector<TQBXVariant> held(Values.size());
  const TQBXBulkUpdateValues values = BulkValues(held, BaseTypesOf(result));
  const int count = result.RecordCount();
  if (TakenBackWhole(result)) {
    try {
      result.UpdateRecords(Columns, values);
    } catch (const NeedsEditOfEachRow&) {
      return false;
    }
    RowsAffected += count;
    return true;
  }
  // A memory table, or an open transaction, keeps each row's change: the
  // rows are put back by hand.
  TQBXUpdateUndo undo(result, FieldsOf(result));
  for (result.First(); !result.Eof(); result.Next()) undo.Remember();
  try {
    result.UpdateRecords(Columns, values);
  } catch (...) {
    undo.Restore();
    throw;
  }
  RowsAffected += count;
  return true;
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
