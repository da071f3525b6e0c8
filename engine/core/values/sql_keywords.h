// The table of the 272 reserved words of the SQL dialect and filter syntax.
//
// A reserved word's id is its position in the table, counted from 0. The ids
// are a contract with every parser that tests tokens by id, so the order is
// fixed and never sorted. Id 272 is not an entry: it stands for "any reserved
// word" when a token is tested, and for "no reserved word" in a token.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qbx {

inline constexpr std::uint16_t kSQLKeywordCount = 272;
// Keyword id of a token that is no reserved word; also "any" in IsTokenKeyword.
inline constexpr std::uint16_t kNoKeyword = 272;

// The reserved words in upper case, in id order.
extern const std::array<std::string_view, kSQLKeywordCount> SQLKeywords;

// Id of the reserved word equal to word (ASCII letters compared without case),
// or kNoKeyword when the word is none.
std::uint16_t FindSQLKeyword(std::string_view word);

// Text of SQL keyword n (0..271); raises the host range error above.
std::string_view KeywordText(int n);

}  // namespace qbx
