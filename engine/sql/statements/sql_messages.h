// The message formats the statements' parsers share, each written once.
// Formats with one '%s' take the token's text, line and column.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/sql_text/sql_lexer.h"

namespace qbx::sql_messages {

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
inline constexpr const char* kIntegerExpected =
    "Integer expected, but '%s' found at line %d, column %d";
inline constexpr const char* kSQLTokenExpected =
    "SQL token expected, but '%s' found at line %d, column %d";
inline constexpr const char* kQuotedPasswordExpected =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d";
inline constexpr const char* kUnexpectedToken = "Unexpected token '%s' found at line %d, column %d";
// Takes only the line and column.
inline constexpr const char* kUnexpectedEnd =
    "Unexpected end of SQL command found at line %d, column %d";

// "Token 'expected' expected, but '<found>' found" at found's place.
[[noreturn]] void RaiseTokenExpected(std::int32_t code, const std::string& expected,
                                     const TToken& found);
// "Unexpected end of SQL command" at the place of last, the last token read.
[[noreturn]] void RaiseEndAfter(std::int32_t code, const TToken& last);
// 30155 "Unexpected token" when the lexer holds a token after a complete
// statement: text that is part of no statement is never ignored.
void RejectTextAfterStatement(const TQBXLexer& lexer);

}  // namespace qbx::sql_messages
