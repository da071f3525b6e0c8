/*
 * Parses one value expression from the lexer and hands its ownership back, refusing an empty one.
 */
#include "engine/sql/changes/value_expression.h"

#include "engine/core/base/exception.h"

namespace qbx {

std::unique_ptr<TQBXExpression> ParseValue(TQBXLexer& lexer,
                                           std::unique_ptr<TQBXExpression> expression) {
  // Copied before parsing moves the lexer on, so that 30357 names where the value began.
  TToken start;
  lexer.GetCurrentToken(start);
  expression->ParseValueExpression(lexer);
  if (expression->IsEmpty()) {
    throw EQBXException::CreateFmt(30357, "Error parsing parameter '%s' at line %d, column %d",
                                   {start.text, start.line, start.column});
  }
  return expression;
}

}  // namespace qbx
