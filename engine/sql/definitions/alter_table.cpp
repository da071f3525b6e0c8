// ALTER TABLE and RENAME TABLE. Column changes of one statement go into the
// table's restructure definitions and are applied by one restructure; the
// other actions are single table operations.
#include <string>

#include "engine/core/values/sql_keyword_ids.h"
#include "engine/core/values/sql_keywords.h"
#include "engine/dataset/restructure/table_restructure.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/definitions/ddl_errors.h"
#include "engine/sql/definitions/table_statements.h"

namespace qbx {

using namespace ddl_messages;

namespace {

// Serves two codes: 30253 when the token after the table name is no reserved word, 30252 when it
// is one that starts no action.
constexpr const char* kActionExpected =
    "ADD, DROP or ALTER keyword expected, but '%s' found at line %d, column %d";

// These are the actions ApplyColumnChanges has a case for, and the two lists must agree: an action
// named only there is silently skipped by Execute, and one named only here restructures the table
// with nothing changed.
bool ChangesColumns(TQBXAlterAction action) {
  return action == TQBXAlterAction::kAddColumns || action == TQBXAlterAction::kDropColumns ||
         action == TQBXAlterAction::kModifyColumns || action == TQBXAlterAction::kAddPrimaryKey;
}

}  // namespace

// Each branch has to leave Token on the first token after its action, because CheckStatementEnd
// raises 30246 for whatever still stands there.
void TQBXDDLAlterTable::Parse() {
  if (!ReadNextToken()) throw EQBXException::Create(30261, kBlankCommand);
  ParseTableName();
  if (Token.type != tktReservedWord) RaiseAtToken(30253, kActionExpected);
  switch (Token.keyword_id) {
    case kw::kAdd:
      ParseAddAction();
      break;
    case kw::kDrop:
      ParseDropAction();
      break;
    case kw::kAlter:
    case kw::kModify:
      Action = TQBXAlterAction::kModifyColumns;
      ReadNextToken();
      if (IsTokenKeyword(Token, kw::kColumn)) ReadNextToken();
      ParseColumnDefinitions(TQBXColumnListUse::kModifyColumns);
      // ParseColumnDefinitions stops on the closing parenthesis, which has to be passed before the
      // end check.
      ReadNextToken();
      break;
    case kw::kRename:
      ParseRenameAction();
      break;
    default:
      RaiseAtToken(30252, kActionExpected);
  }
  CheckStatementEnd();
}

// COLUMN is optional, and PRIMARY and FOREIGN are tested after it; whatever starts no key is read
// as a column list, which must open with a parenthesis.
void TQBXDDLAlterTable::ParseAddAction() {
  ReadNextToken();
  if (IsTokenKeyword(Token, kw::kColumn)) ReadNextToken();
  if (IsTokenKeyword(Token, kw::kPrimary)) {
    Action = TQBXAlterAction::kAddPrimaryKey;
    ParsePrimaryKey();
  } else if (IsTokenKeyword(Token, kw::kForeign)) {
    Action = TQBXAlterAction::kAddForeignKey;
    ParseForeignKey();
  } else {
    Action = TQBXAlterAction::kAddColumns;
    ParseColumnDefinitions(TQBXColumnListUse::kAddColumns);
    ReadNextToken();
  }
}

void TQBXDDLAlterTable::ParseDropAction() {
  ReadNextToken();
  if (IsTokenKeyword(Token, kw::kConstraint)) {
    Action = TQBXAlterAction::kDropConstraint;
    ExpectNextToken(kNameTokens, 11495,
                    "Constraint name expected, but '%s' found at line %d, column %d");
    ConstraintName = Token.text;
    // The statement may end after the constraint's name. That and RESTRICT both leave Cascade as
    // it was; any other word raises 11496.
    if (ReadNextToken()) {
      if (IsTokenKeyword(Token, kw::kCascade)) {
        Cascade = 1;
      } else if (!IsTokenKeyword(Token, kw::kRestrict)) {
        RaiseTokenExpected(11496,
                           std::string(KeywordText(kw::kCascade)) + " or " +
                               std::string(KeywordText(kw::kRestrict)),
                           Token);
      }
      ReadNextToken();
    }
    return;
  }
  Action = TQBXAlterAction::kDropColumns;
  if (IsTokenKeyword(Token, kw::kColumn)) ReadNextToken();
  // Both DROP a, b and DROP (a, b) are taken. In the first form a stray closing parenthesis is
  // left for the end check in Parse.
  if (Token.type != tktLeftParenthesis) {
    ParseNameList(DropColumns);
    return;
  }
  ReadNextToken();
  ParseNameList(DropColumns);
  if (Token.type != tktRightParenthesis) RaiseAtToken(30229, kCloseOrCommaExpected);
  ReadNextToken();
}

void TQBXDDLAlterTable::ParseRenameAction() {
  ReadNextToken();
  // TO directly after RENAME means the table itself: RENAME TO b renames the table, while RENAME a
  // TO b and RENAME COLUMN a TO b rename a column.
  if (IsTokenKeyword(Token, kw::kTo)) {
    Action = TQBXAlterAction::kRenameTable;
    NewTableName = ParseNewName(30230, kTableNameExpected);
    return;
  }
  Action = TQBXAlterAction::kRenameColumn;
  if (IsTokenKeyword(Token, kw::kColumn)) ReadNextToken();
  if (Token.type == tktNone) {
    throw EQBXException::CreateFmt(30161, kUnexpectedEnd, {Token.line, Token.column});
  }
  if (!kTableNameTokens.Contains(Token.type)) RaiseAtToken(30227, kFieldNameExpected);
  RenameFrom.push_back(Token.text);
  ExpectNextToken(kAnyToken, 30352, kTokenExpected);
  if (!IsTokenKeyword(Token, kw::kTo)) RaiseTokenExpected(30352, "TO", Token);
  RenameTo.push_back(ParseNewName(30227, kFieldNameExpected));
}

// Expects Token on TO, and leaves it on the token after the new name, where the end check looks.
std::string TQBXDDLAlterTable::ParseNewName(std::int32_t code, const char* message) {
  // A statement ending at TO must not rename anything to "".
  ExpectNextToken(kTableNameTokens, code, message);
  std::string name = Token.text;
  ReadNextToken();
  return name;
}

void TQBXDDLAlterTable::ApplyColumnChanges(TQBXTable& table) {
  TQBXAdvFieldDefs& fields = table.RestructureFields();
  switch (Action) {
    case TQBXAlterAction::kAddColumns:
      for (std::int32_t i = 0; i < Columns.Count(); ++i) {
        // Columns added earlier in this loop are searched too, so ADD (a INTEGER, a INTEGER) fails
        // at the second a.
        if (fields.Find(Columns[i].Name) != nullptr) {
          throw EQBXException::CreateFmt(30351, "Field by name '%s' already exists",
                                         {Columns[i].Name});
        }
        CopyFieldDef(fields.Add(), Columns[i]);
      }
      // Has to follow the loop: the index definitions are built against RestructureFields, which
      // must already hold the new columns.
      AddUniqueIndexes(table, TQBXIndexTarget::kRestructure);
      break;
    case TQBXAlterAction::kDropColumns:
      for (const std::string& name : DropColumns) fields.Delete(name);
      break;
    case TQBXAlterAction::kModifyColumns:
      for (std::int32_t i = 0; i < Columns.Count(); ++i) {
        TQBXAdvFieldDef* field = fields.Find(Columns[i].Name);
        if (field == nullptr) {
          throw EQBXException::CreateFmt(30259, "Field '%s' not found", {Columns[i].Name});
        }
        // Overwrites only the attributes the statement gave; the others keep what the opened table
        // had.
        CopyFieldDef(*field, Columns[i]);
      }
      break;
    case TQBXAlterAction::kAddPrimaryKey:
      AddPrimaryIndex(table, TQBXIndexTarget::kRestructure);
      break;
    default:
      break;
  }
}

void TQBXDDLAlterTable::Execute(const TQBXSQLContext& query, TQBXStatementRun&) {
  RunWrapped(30265, "Error altering teble: '%s'", [&] {
    std::unique_ptr<TQBXTable> table = BuildTableComponent(query);
    // BuildTableComponent put the parsed columns here. They are only the statement's changes, not
    // the table's own fields, so they must be gone before the table is opened.
    table->AdvFieldDefs().Clear();
    table->Exclusive = true;
    // Opening reads the table's definitions into the restructure copies and
    // shows that no other session holds the table.
    table->Open();
    // FreeIndexName checks its candidates against these definitions, so they are brought up to
    // date before a key or unique index is named.
    table->IndexDefs().Update();
    table->Close();
    switch (Action) {
      case TQBXAlterAction::kRenameColumn:
        table->RenameField(RenameFrom.front(), RenameTo.front());
        return;
      case TQBXAlterAction::kRenameTable:
        table->RenameTable(NewTableName);
        return;
      case TQBXAlterAction::kDropConstraint:
        table->DeleteConstraint(ConstraintName, Cascade != 0);
        return;
      case TQBXAlterAction::kAddForeignKey:
        for (std::int32_t i = 0; i < ForeignKeys->GetCount(); ++i) {
          table->AddForeignKey(*ForeignKeys->GetItem(i));
        }
        return;
      default:
        break;
    }
    if (!ChangesColumns(Action)) return;
    ApplyColumnChanges(*table);
    std::string log;
    // Failure comes back as false with the reason in log. The 30347 raised for it is caught by
    // RunWrapped and reaches the caller as 30265 with this text inside.
    if (!RestructureTable(*table, log)) {
      throw EQBXException::CreateFmt(30347, "Restructure table error: '%s'", {log});
    }
  });
}

// Unlike ALTER TABLE this starts from the current token without reading one, so the caller must
// already stand on the table's name. It ends with the same Action and NewTableName as ALTER TABLE
// ... RENAME TO.
void TQBXDDLRenameTable::Parse() {
  if (Token.type == tktNone) throw EQBXException::Create(30354, kBlankCommand);
  Action = TQBXAlterAction::kRenameTable;
  ParseTableName();
  if (!IsTokenKeyword(Token, kw::kTo)) RaiseTokenExpected(30355, "TO", Token);
  NewTableName = ParseNewName(30230, kTableNameExpected);
  CheckStatementEnd();
}

}  // namespace qbx
