// Turns any text into a string literal of the SQL and filter syntax.
//
// Callers that build filters or statements from outside text (player names,
// chat words) quote it here, so that no text can end the literal early or
// change the meaning of the surrounding expression.
#pragma once

#include <string>
#include <string_view>

namespace qbx {

// The text between single quotes, each single quote doubled. Inside such a
// literal the lexer takes every other character (";", "--", "/*", line feeds,
// backslashes, non-ASCII bytes) as it stands.
std::string QuoteSQLString(std::string_view text);

}  // namespace qbx
