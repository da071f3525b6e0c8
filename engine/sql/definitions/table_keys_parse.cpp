// The table-level keys of the table definition statements: PRIMARY KEY and
// FOREIGN KEY clauses.
#include <string>

#include "engine/core/base/exception.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/values/sql_keyword_ids.h"
#include "engine/core/values/sql_keywords.h"
#include "engine/sql/definitions/ddl_errors.h"
#include "engine/sql/definitions/ddl_table_manipulation.h"

namespace qbx {

using namespace ddl_messages;

namespace {

// Names a foreign key's columns and referenced table may take.
constexpr TQBXTokenSet kKeyNameTokens = {tktString, tktBracketedString};
// Unlike the foreign key names above, these include reserved words, so a primary key column may be
// named like a keyword.
constexpr TQBXTokenSet kPrimaryColumnTokens = {tktString, tktBracketedString, tktReservedWord};

// The keyword texts of ids joined by " or ", as the errors name the choices.
std::string Alternatives(std::initializer_list<std::uint16_t> ids) {
  std::string text;
  for (std::uint16_t id : ids) {
    if (!text.empty()) text += " or ";
    text += KeywordText(id);
  }
  return text;
}

}  // namespace

// Entered with PRIMARY current. "PRIMARY KEY pk (a DESC, b)" sets PrimaryKeyName to pk and adds a,
// descending, and b to PrimaryKeyColumns, whose order is that of the text.
void TQBXDDLTableManipulation::ParsePrimaryKey() {
  ReadNextToken();
  if (IsTokenKeyword(Token, kw::kKey)) ReadNextToken();
  // Whatever stands before "(" is taken as the key's name. The end of the text is excepted, so
  // that it reaches the 30327 check below.
  if (Token.type != tktLeftParenthesis && Token.type != tktNone) {
    PrimaryKeyName = Token.text;
    ReadNextToken();
  }
  if (Token.type != tktLeftParenthesis) RaiseAtToken(30327, kLeftParenthesisExpected);
  for (;;) {
    ExpectNextToken(kPrimaryColumnTokens, 30244, kFieldNameExpected);
    TQBXIndexField field;
    field.Name = Token.text;
    ReadNextToken();
    // Fills the flags of field and stops at the first token that is no such word, which must then
    // be "," or ")".
    ParseIndexColumnWords(field, 30245);
    PrimaryKeyColumns.push_back(field);
    if (Token.type == tktRightParenthesis) break;
    if (Token.type != tktComma) RaiseAtToken(30245, kCloseOrCommaExpected);
  }
  ReadNextToken();
}

// Entered with FOREIGN current. The clause is written straight into a new definition in
// ForeignKeys, so several clauses in one statement add up there in order.
void TQBXDDLTableManipulation::ParseForeignKey() {
  if (!ForeignKeys) ForeignKeys = std::make_unique<TQBXForeignKeyDefs>();
  TQBXForeignKeyDef& key = ForeignKeys->Add();
  ExpectNextToken(kAnyToken, 11467, kTokenExpected);
  if (!IsTokenKeyword(Token, kw::kKey)) RaiseTokenExpected(11467, "KEY", Token);
  ExpectNextToken(kAnyToken, 11468, kLeftParenthesisExpected);
  if (Token.type != tktLeftParenthesis) {
    key.Name = Token.text;
    ExpectNextToken(kAnyToken, 11468, kLeftParenthesisExpected);
  }
  if (Token.type != tktLeftParenthesis) RaiseAtToken(11468, kLeftParenthesisExpected);
  for (;;) {
    ExpectNextToken(kKeyNameTokens, 11469, kFieldNameExpected);
    // The columns are kept as one ";" list: "(a, b)" becomes "a;b".
    if (!key.FieldNames.empty()) key.FieldNames += ";";
    key.FieldNames += Token.text;
    ExpectNextToken(kAnyToken, 11470, kCloseOrCommaExpected);
    if (Token.type == tktRightParenthesis) break;
    if (Token.type != tktComma) RaiseAtToken(11470, kCloseOrCommaExpected);
  }
  ExpectNextToken(kAnyToken, 11477, kTokenExpected);
  if (!IsTokenKeyword(Token, kw::kReferences)) {
    RaiseTokenExpected(11477, std::string(KeywordText(kw::kReferences)), Token);
  }
  ExpectNextToken(kKeyNameTokens, 11478, kTableNameExpected);
  key.ReferencedTableName = Token.text;
  // No column list is read for the referenced table; a "(" here is left current for the caller.
  // Without MATCH, MatchType keeps the value the definition was made with.
  ReadNextToken();
  if (IsTokenKeyword(Token, kw::kMatch)) {
    ExpectNextToken(kAnyToken, 11471, kTokenExpected);
    if (IsTokenKeyword(Token, kw::kFull)) {
      key.MatchType = kMatchFull;
    } else if (IsTokenKeyword(Token, kw::kPartial)) {
      key.MatchType = kMatchPartial;
    } else {
      RaiseTokenExpected(11471, Alternatives({kw::kFull, kw::kPartial}), Token);
    }
    ReadNextToken();
  }
  // ON UPDATE and ON DELETE, in either order, each once.
  bool update_given = false;
  bool delete_given = false;
  // At most two passes, the first ON reporting 11472 and the second 11473. In "ON DELETE CASCADE
  // ON DELETE SET NULL" the second DELETE finds delete_given set and raises 11473. A third ON is
  // left current.
  for (std::int32_t code : {11472, 11473}) {
    if (!IsTokenKeyword(Token, kw::kOn)) break;
    ExpectNextToken(kAnyToken, code, kTokenExpected);
    const bool is_update = IsTokenKeyword(Token, kw::kUpdate) && !update_given;
    const bool is_delete = IsTokenKeyword(Token, kw::kDelete) && !delete_given;
    if (!is_update && !is_delete) {
      RaiseTokenExpected(code, Alternatives({kw::kUpdate, kw::kDelete}), Token);
    }
    (is_update ? update_given : delete_given) = true;
    (is_update ? key.OnUpdateRule : key.OnDeleteRule) = ParseReferentialAction();
  }
}

// Entered with UPDATE or DELETE current. SET and NO are only half an action, so each needs a
// second word, with its own error code, before a rule is chosen.
std::uint8_t TQBXDDLTableManipulation::ParseReferentialAction() {
  ExpectNextToken(kAnyToken, 11476, kTokenExpected);
  std::uint8_t rule = 0;
  if (IsTokenKeyword(Token, kw::kCascade)) {
    rule = kRuleCascade;
  } else if (IsTokenKeyword(Token, kw::kSet)) {
    ExpectNextToken(kAnyToken, 11474, kTokenExpected);
    if (IsTokenKeyword(Token, kw::kNull)) {
      rule = kRuleSetNull;
    } else if (IsTokenKeyword(Token, kw::kDefault)) {
      rule = kRuleSetDefault;
    } else {
      RaiseTokenExpected(11474, Alternatives({kw::kNull, kw::kDefault}), Token);
    }
  } else if (IsTokenKeyword(Token, kw::kNo)) {
    ExpectNextToken(kAnyToken, 11475, kTokenExpected);
    if (!IsTokenKeyword(Token, kw::kAction)) {
      RaiseTokenExpected(11475, std::string(KeywordText(kw::kAction)), Token);
    }
    rule = kRuleNoAction;
  } else {
    RaiseTokenExpected(11476, Alternatives({kw::kCascade, kw::kSet, kw::kNo}), Token);
  }
  // Needed by the loop in ParseForeignKey, which looks for the next ON in the current token.
  ReadNextToken();
  return rule;
}

}  // namespace qbx
