// The parse and run errors INSERT, UPDATE and DELETE share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/expressions/sql_lexer.h"

namespace qbx {

inline constexpr const char* kTableNameExpected =
    "Table name expected, but '%s' found at line %d, column %d";
inline constexpr const char* kFieldNameExpected =
    "Field name expected, but '%s' found at line %d, column %d";
inline constexpr const char* kQuotedPasswordExpected =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d";
inline constexpr const char* kCloseOrCommaExpected =
    "')' or ',' symbol expected, but '%s' found at line %d, column %d";

// "Unexpected end of SQL command" at the place of last, the last token read.
[[noreturn]] void RaiseEndAfter(std::int32_t code, const TToken& last);
// "Token 'expected' expected, but '<found>' found" at found's place.
[[noreturn]] void RaiseTokenExpected(std::int32_t code, const char* expected, const TToken& found);
// 30215: a column list (or target) of `columns` names against `values` values.
[[noreturn]] void RaiseCountMismatch(std::size_t columns, std::size_t values);

}  // namespace qbx
