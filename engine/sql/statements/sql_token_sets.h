// Sets of token types the statements' parse helpers accept, by name.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/sql_text/sql_lexer.h"

namespace qbx {

// A set of token types held as one bit per type in a 16-bit mask, so sets can be built and
// combined at compile time.
class TQBXTokenSet {
 public:
  constexpr TQBXTokenSet(std::initializer_list<TTokenType> types) {
    for (TTokenType type : types) mask_ |= Bit(type);
  }
  // Works on a copy, so kNameTokens stays unchanged when larger sets are derived from it.
  constexpr TQBXTokenSet With(std::initializer_list<TTokenType> types) const {
    TQBXTokenSet set = *this;
    for (TTokenType type : types) set.mask_ |= Bit(type);
    return set;
  }
  // An empty set asks only that a token be there.
  constexpr bool Empty() const { return mask_ == 0; }
  constexpr bool Contains(TTokenType type) const {
    // The range test comes first because Bit keeps only the low four bits: type 18 would otherwise
    // look like type 2.
    return type < kTypeCount && (mask_ & Bit(type)) != 0;
  }

 private:
  static constexpr int kTypeCount = 16;  // types above 15 belong to no set
  static constexpr std::uint16_t Bit(TTokenType type) {
    return static_cast<std::uint16_t>(1u << (type & 15u));
  }

  std::uint16_t mask_ = 0;
};

inline constexpr TQBXTokenSet kNameTokens = {tktString, tktQuotedString, tktBracketedString};
inline constexpr TQBXTokenSet kTableNameTokens = kNameTokens.With({tktReservedWord});
inline constexpr TQBXTokenSet kTypeNameTokens = {tktString, tktBracketedString, tktReservedWord};
inline constexpr TQBXTokenSet kSortTokens = kTableNameTokens.With({tktInt});
inline constexpr TQBXTokenSet kFromItemTokens = kTableNameTokens.With({tktLeftParenthesis});
inline constexpr TQBXTokenSet kColumnEndTokens =
    kTableNameTokens.With({tktRightParenthesis, tktComma});
inline constexpr TQBXTokenSet kCloseOrCommaTokens = {tktRightParenthesis, tktComma};
// Contains is false for each type here, so a caller has to ask Empty first, as ExpectNextToken
// does.
inline constexpr TQBXTokenSet kAnyToken = {};

}  // namespace qbx
