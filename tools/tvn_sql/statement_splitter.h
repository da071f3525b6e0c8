// Cuts SQL text into its statements with the engine's own lexer, so that
// a ";" inside a quoted text, a bracketed name or a comment ends nothing.
#pragma once

#include <string>
#include <vector>

namespace tvn_sql {

// Each statement that holds a token, from its first token to just before
// the next statement's first token (its ";" and any comment after it
// included). Places in an error of a statement count from its first token. Raises the lexer's error when any of the text cannot be read,
// so that no part of an unreadable script runs.
std::vector<std::string> SplitStatements(const std::string& text);

}  // namespace tvn_sql
