/*
 * Supplies the parse helpers that the statement classes build on. They share one state: the
 * lexer's current token and the copy of it in Token, and each decision is made on the copy. A
 * helper that moves the lexer therefore has to refresh Token before the next test, and the list
 * helpers stop on the first token after their list. Errors carry the text and place held in a
 * token copy.
 */
#include "engine/sql/statements/sql_command.h"

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expression.h"
#include "engine/sql/statements/sql_messages.h"

namespace qbx {

namespace {

using sql_messages::kFieldNameExpected;
using sql_messages::kUnexpectedEnd;
using sql_messages::kUnexpectedToken;

}  // namespace

void TQBXSQLCommand::Parse() { ReadNextToken(); }

bool TQBXSQLCommand::ReadCurrentToken() { return Lexer.GetCurrentToken(Token); }

bool TQBXSQLCommand::ReadNextToken() { return Lexer.GetNextToken(Token); }

bool TQBXSQLCommand::ExpectNextToken(const TQBXTokenSet& allowed, std::int32_t code,
                                     const char* message) {
  const bool read = ReadNextToken();
  if (code == -1) return read;
  // Token keeps the line and column of the last token after a failed read, so the error points at
  // where the text stopped.
  if (!read) throw EQBXException::CreateFmt(30161, kUnexpectedEnd, {Token.line, Token.column});
  if (!allowed.Empty() && !allowed.Contains(Token.type)) RaiseAtToken(code, message);
  return true;
}

void TQBXSQLCommand::RaiseAtToken(std::int32_t code, const char* message) const {
  throw EQBXException::CreateFmt(code, message, {Token.text, Token.line, Token.column});
}

void TQBXSQLCommand::ParseNameList(std::vector<std::string>& list) {
  if (!kNameTokens.Contains(Token.type)) RaiseAtToken(10408, kFieldNameExpected);
  list.push_back(Token.text);
  ReadNextToken();
  // At the end of the text Token has type tktNone, which ends the loop like a token that is no
  // comma.
  while (Token.type == tktComma) {
    ExpectNextToken(kNameTokens, 10406, kUnexpectedToken);
    list.push_back(Token.text);
    ReadNextToken();
  }
}

void TQBXSQLCommand::ParseColumnList(TQBXFields& fields) {
  for (;;) {
    // Kept because the expression parse moves the lexer; the error must name the item's first
    // token.
    const TToken item = Token;
    std::unique_ptr<TQBXExpression> column = NewExpression();
    column->ParseValueExpression(Lexer);
    if (column->IsEmpty() || !column->IsFieldReference()) {
      throw EQBXException::CreateFmt(10409, kFieldNameExpected,
                                     {item.text, item.line, item.column});
    }
    auto [table_name, field_name] = column->GetFieldName();
    fields.Add(TQBXFieldRef{std::move(table_name), std::move(field_name)});
    // The expression parse moved the lexer without touching Token, so the copy is refreshed before
    // the comma test.
    ReadCurrentToken();
    if (Token.type != tktComma) return;
    ExpectNextToken(kTableNameTokens, 10410, kUnexpectedToken);
  }
}

std::unique_ptr<TQBXExpression> TQBXSQLCommand::NewExpression() const {
  auto expression = std::make_unique<TQBXExpression>();
  expression->Params = Query.Params;
  expression->InMemory = Query.InMemory;
  expression->DatabaseName = Query.DatabaseName;
  expression->SessionName = Query.SessionName;
  expression->AutoIncTableFactory = Query.AutoIncTables;
  expression->DistinctSpillFactory = Query.DistinctSpills;
  return expression;
}

}  // namespace qbx
