// Locale-aware text comparison for the engine: one ICU collator of the root
// locale, built once and pinned for the whole process, so string order is the
// same in every process that shares a database file. Tertiary strength is the
// case-sensitive order, secondary strength the case-insensitive one.
//
// Thread safety: the collators are created once (thread-safe static
// initialisation) and only read afterwards; any thread may compare.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Three-way comparison of two UTF-8 texts: < 0, 0 or > 0.
int CollateUtf8(std::string_view a, std::string_view b, bool case_insensitive);
// Three-way comparison of two UTF-16 texts: < 0, 0 or > 0.
int CollateUtf16(std::u16string_view a, std::u16string_view b, bool case_insensitive);

// The leading units of text, at most max_units of them, cut back to a
// code-point boundary so that no character is split.
std::string_view Utf8Prefix(std::string_view text, std::size_t max_units);
std::u16string_view Utf16Prefix(std::u16string_view text, std::size_t max_units);

}  // namespace platform
