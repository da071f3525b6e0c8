// SQL LIKE matching on zero-terminated UTF-8 and UTF-16 texts.
//
// "%" matches any run of characters, the empty run included, and "_"
// exactly one character (a whole code point); there is no escape. The one
// exception: a pattern ending in two or more "%" needs at least one
// character for them, as if the first were "_" ("abc%%" does not match
// "abc", "%%" does not match ""), while a single trailing "%" matches the
// empty rest. Other characters compare one against one through the
// process's root collator, so case-insensitive matching ignores case the
// same way string comparison does.
//
// The walk keeps one backtrack point (the last "%" seen): on a mismatch it
// lets that "%" swallow one more character and retries. This is linear in
// practice and never worse than value length x pattern length.
#include "engine/core/values/like_match.h"

#include <string_view>
#include <type_traits>

#include "engine/core/values/field_types.h"
#include "platform/collation.h"

namespace qbx {
namespace {

// Length in units of the code point starting at s[at].
std::size_t CharLength(std::string_view s, std::size_t at) {
  auto lead = static_cast<unsigned char>(s[at]);
  std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A cut or malformed sequence counts its valid part only.
  std::size_t k = 1;
  while (k < n && at + k < s.size() &&
         (static_cast<unsigned char>(s[at + k]) & 0xC0) == 0x80) {
    ++k;
  }
  return k;
}

std::size_t CharLength(std::u16string_view s, std::size_t at) {
  char16_t c = s[at];
  if (c >= 0xD800 && c <= 0xDBFF && at + 1 < s.size() && s[at + 1] >= 0xDC00 &&
      s[at + 1] <= 0xDFFF) {
    return 2;
  }
  return 1;
}

char16_t AsciiLower(char16_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

template <typename View>
bool SameCharacter(View a, View b, bool case_insensitive) {
  if (a == b) return true;
  if (a.size() == 1 && b.size() == 1 && a[0] < 0x80 && b[0] < 0x80) {
    // Distinct ASCII characters are equal only as the two cases of a letter.
    return case_insensitive &&
           AsciiLower(static_cast<char16_t>(a[0])) == AsciiLower(static_cast<char16_t>(b[0]));
  }
  if constexpr (std::is_same_v<View, std::string_view>) {
    return platform::CollateUtf8(a, b, case_insensitive) == 0;
  } else {
    return platform::CollateUtf16(a, b, case_insensitive) == 0;
  }
}

// Where a pattern's trailing run of two or more "%" starts, or npos.
template <typename View>
std::size_t TrailingPercentRun(View pattern) {
  using Unit = typename View::value_type;
  std::size_t start = pattern.size();
  while (start > 0 && pattern[start - 1] == static_cast<Unit>('%')) --start;
  return pattern.size() - start >= 2 ? start : View::npos;
}

template <typename View>
bool Match(View value, View pattern, bool case_insensitive) {
  using Unit = typename View::value_type;
  constexpr Unit kAny = static_cast<Unit>('%');
  constexpr Unit kOne = static_cast<Unit>('_');
  // The first "%" of a trailing run of two or more stands for one character.
  const std::size_t one_more = TrailingPercentRun(pattern);
  std::size_t v = 0;
  std::size_t p = 0;
  std::size_t star_p = View::npos;  // pattern index just after the last "%"
  std::size_t star_v = 0;           // value index that "%" was tried from
  while (v < value.size()) {
    if (p < pattern.size() && pattern[p] == kAny && p != one_more) {
      ++p;
      star_p = p;
      star_v = v;
      continue;
    }
    if (p < pattern.size()) {
      std::size_t vn = CharLength(value, v);
      if (pattern[p] == kOne || p == one_more) {
        v += vn;
        ++p;
        continue;
      }
      std::size_t pn = CharLength(pattern, p);
      if (SameCharacter(value.substr(v, vn), pattern.substr(p, pn), case_insensitive)) {
        v += vn;
        p += pn;
        continue;
      }
    }
    if (star_p == View::npos) return false;
    star_v += CharLength(value, star_v);
    v = star_v;
    p = star_p;
  }
  while (p < pattern.size() && pattern[p] == kAny && p != one_more) ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchLike(const char* value, const char* pattern, bool caseInsensitive) {
  std::string_view v = value ? std::string_view(value) : std::string_view();
  std::string_view p = pattern ? std::string_view(pattern) : std::string_view();
  return Match(v, p, caseInsensitive);
}

bool MatchLikeWide(const char16_t* value, const char16_t* pattern, bool caseInsensitive) {
  std::u16string_view v = value ? std::u16string_view(value) : std::u16string_view();
  std::u16string_view p = pattern ? std::u16string_view(pattern) : std::u16string_view();
  return Match(v, p, caseInsensitive);
}

}  // namespace qbx
