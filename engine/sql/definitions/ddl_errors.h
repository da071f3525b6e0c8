// The message formats the definition statements raise with, each written
// once, and the two ways they raise besides RaiseAtToken. Formats with one
// '%s' take the token's text, line and column.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "engine/core/base/exception.h"
#include "engine/core/sql_text/sql_lexer.h"
#include "engine/sql/statements/sql_messages.h"

namespace qbx::ddl_messages {

using sql_messages::kCloseOrCommaExpected;
using sql_messages::kFieldNameExpected;
using sql_messages::kIntegerExpected;
using sql_messages::kLeftParenthesisExpected;
using sql_messages::kQuotedPasswordExpected;
using sql_messages::kTableNameExpected;
using sql_messages::kTokenExpected;
using sql_messages::kUnexpectedEnd;
using sql_messages::kUnexpectedToken;
inline constexpr const char* kNotSupported = "'%s' is not supported here, found at line %d, column %d";
inline constexpr const char* kBlankCommand = "Blank SQL command";

using sql_messages::RaiseTokenExpected;

// Runs action; whatever it raises is raised again as code with format
// (one '%s') filled with the caught message.
template <typename Action>
void RunWrapped(std::int32_t code, const char* format, Action&& action) {
  try {
    action();
  } catch (const std::exception& error) {
    throw EQBXException::CreateFmt(code, format, {error.what()});
  }
}

}  // namespace qbx::ddl_messages
