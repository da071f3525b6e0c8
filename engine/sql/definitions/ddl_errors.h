// The message formats the definition statements raise with, each written
// once, and the two ways they raise besides RaiseAtToken. Formats with one
// '%s' take the token's text, line and column.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "engine/core/base/exception.h"
#include "engine/core/expressions/sql_lexer.h"

namespace qbx::ddl_messages {

inline constexpr const char* kTokenExpected =
    "Token '%s' expected, but '%s' found at line %d, column %d";
inline constexpr const char* kTableNameExpected =
    "Table name expected, but '%s' found at line %d, column %d";
inline constexpr const char* kFieldNameExpected =
    "Field name expected, but '%s' found at line %d, column %d";
inline constexpr const char* kCloseOrCommaExpected =
    "')' or ',' symbol expected, but '%s' found at line %d, column %d";
inline constexpr const char* kLeftParenthesisExpected =
    "'(' symbol expected, but '%s' found at line %d, column %d";
inline constexpr const char* kUnexpectedToken = "Unexpected token '%s' found at line %d, column %d";
inline constexpr const char* kUnexpectedEnd =
    "Unexpected end of SQL command found at line %d, column %d";
inline constexpr const char* kIntegerExpected =
    "Integer expected, but '%s' found at line %d, column %d";
inline constexpr const char* kQuotedPasswordExpected =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d";
inline constexpr const char* kNotSupported = "'%s' is not supported here, found at line %d, column %d";
inline constexpr const char* kBlankCommand = "Blank SQL command";

// "Token 'expected' expected, but 'found' found at line, column".
[[noreturn]] inline void RaiseTokenExpected(std::int32_t code, const std::string& expected,
                                            const TToken& found) {
  throw EQBXException::CreateFmt(code, kTokenExpected,
                                 {expected, found.text, found.line, found.column});
}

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
