/*
 * Raises the parse errors shared by the statements, filling each format from the token that gives
 * the error its place.
 */
#include "engine/sql/statements/sql_messages.h"

#include "engine/core/base/exception.h"

namespace qbx::sql_messages {

void RaiseTokenExpected(std::int32_t code, const std::string& expected, const TToken& found) {
  throw EQBXException::CreateFmt(code, kTokenExpected, {expected, found.text, found.line, found.column});
}

void RaiseEndAfter(std::int32_t code, const TToken& last) {
  throw EQBXException::CreateFmt(code, kUnexpectedEnd, {last.line, last.column});
}

// Returns quietly only when the lexer has no current token; it does not move the lexer.
void RejectTextAfterStatement(const TQBXLexer& lexer) {
  TToken leftover;
  if (!lexer.GetCurrentToken(leftover)) return;
  throw EQBXException::CreateFmt(30155, kUnexpectedToken, {leftover.text, leftover.line, leftover.column});
}

}  // namespace qbx::sql_messages
