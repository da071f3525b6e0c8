// Generated names of a table's sequences and constraints: a candidate is
// tested against the names already in a definition list (without regard to
// case) and, while taken, replaced by a base followed by a fresh decimal
// pseudo-random number. Retries never accumulate digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

class TQBXMetaObjectDefs;

// Random suffixes of retried names are below this.
inline constexpr std::int64_t kNameSuffixLimit = 65535;
// Random numbers of foreign-key names and of retried action names are below this.
inline constexpr std::int64_t kLargeNameSuffixLimit = 2147483647;

// A pseudo-random number 0 .. limit-1 from the process's generator.
std::int64_t NameRandomNumber(std::int64_t limit);

// first when no definition of the list has that name, else retry_base +
// a random number below limit, drawn again while taken. Every candidate is
// kept to 255 bytes, cut on a character boundary before its digits.
std::string UniqueDefinitionName(const TQBXMetaObjectDefs& list, std::string_view first,
                                 std::string_view retry_base, std::int64_t limit);
// UniqueDefinitionName with the base itself as the first candidate.
inline std::string UniqueDefinitionName(const TQBXMetaObjectDefs& list, std::string_view base,
                                        std::int64_t limit) {
  return UniqueDefinitionName(list, base, base, limit);
}

// The name cut to 255 bytes on a character boundary.
std::string CutDefinitionName(std::string_view name);

}  // namespace qbx
