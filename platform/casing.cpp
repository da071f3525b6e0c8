// Root-locale case mapping through ICU's UTF-8 and UTF-16 case mappers.
#include "platform/casing.h"

#include <unicode/ucasemap.h>
#include <unicode/ustring.h>

namespace platform {
namespace {

using Utf8Mapper = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t,
                               UErrorCode*);
using Utf16Mapper = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*,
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

std::u16string MapUtf16(std::u16string_view text, Utf16Mapper mapper) {
  if (text.empty()) return {};
  std::u16string out(text.size() + 4, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = mapper(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                       reinterpret_cast<const UChar*>(text.data()),
                       static_cast<int32_t>(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(status)) return std::u16string(text);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::u16string(text);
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
std::u16string UpperUtf16(std::u16string_view text) { return MapUtf16(text, u_strToUpper); }
std::u16string LowerUtf16(std::u16string_view text) { return MapUtf16(text, u_strToLower); }

}  // namespace platform
