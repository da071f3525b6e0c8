// Root-locale case mapping: UTF-8 through ICU's case mapper, UTF-16 one
// character at a time.
#include "platform/casing.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf16.h>
#include <unicode/ustring.h>

namespace platform {
namespace {

using Utf8Mapper = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t,
                               UErrorCode*);

// A case map of the root locale, opened once; ICU allows concurrent use of
// a const case map.
const UCaseMap* RootCaseMap() {
  struct Holder {
    UCaseMap* map = nullptr;
    Holder() {
      UErrorCode status = U_ZERO_ERROR;
      map = ucasemap_open("", 0, &status);
    }
    ~Holder() = default;  // pinned: used until the process ends
  };
  static const Holder holder;
  return holder.map;
}

std::string MapUtf8(std::string_view text, Utf8Mapper mapper) {
  if (text.empty()) return {};
  const UCaseMap* map = RootCaseMap();
  std::string out(text.size() + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = mapper(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                       static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status) || map == nullptr) return std::string(text);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::string(text);
}

// Maps each code point alone (the simple case mapping), so the text keeps
// its length: "ß" stays "ß" where the full mapping would make it "SS". A
// lone surrogate is kept as it is.
std::u16string MapEachCharacter(std::u16string_view text, UChar32 (*mapper)(UChar32)) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = text[i];
    std::size_t units = 1;
    if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
      c = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(c, text[i + 1]));
      units = 2;
    }
    const auto mapped = static_cast<char32_t>(units == 1 && U16_IS_SURROGATE(c) ? c : mapper(c));
    if (mapped > 0xFFFF) {
      out += static_cast<char16_t>(U16_LEAD(mapped));
      out += static_cast<char16_t>(U16_TRAIL(mapped));
    } else {
      out += static_cast<char16_t>(mapped);
    }
    i += units;
  }
  return out;
}

// Names looked up per row (FieldByName) are plain ASCII, where the root
// locale maps exactly the 26 letters: no need to go through ICU.
bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Flips the case of the letters first..last.
std::string MapAscii(std::string_view text, char first, char last) {
  std::string out(text);
  for (char& c : out) {
    if (c >= first && c <= last) c = static_cast<char>(c ^ 0x20);
  }
  return out;
}

}  // namespace

std::string UpperUtf8(std::string_view text) {
  if (IsAscii(text)) return MapAscii(text, 'a', 'z');
  return MapUtf8(text, ucasemap_utf8ToUpper);
}
std::string LowerUtf8(std::string_view text) {
  if (IsAscii(text)) return MapAscii(text, 'A', 'Z');
  return MapUtf8(text, ucasemap_utf8ToLower);
}
std::u16string UpperUtf16(std::u16string_view text) { return MapEachCharacter(text, u_toupper); }
std::u16string LowerUtf16(std::u16string_view text) { return MapEachCharacter(text, u_tolower); }

}  // namespace platform
