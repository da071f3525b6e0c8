// The value of a VALUES list or a SET assignment.
#pragma once

#include <memory>

#include "engine/core/expressions/expression.h"

namespace qbx {

// Parses a value into expression (made in the statement's expression
// context) from the lexer's current token. Raises 30357 "Error parsing
// parameter" at that token when no value stands there.
std::unique_ptr<TQBXExpression> ParseValue(TQBXLexer& lexer,
                                           std::unique_ptr<TQBXExpression> expression);

}  // namespace qbx
