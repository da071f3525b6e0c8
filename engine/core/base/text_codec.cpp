// UTF-8 <-> UTF-16 through ICU's converters with substitution.
#include "engine/core/base/text_codec.h"

#include <unicode/ustring.h>

namespace qbx {

// Converts texts between UTF-8 and UTF-16 by sizing the output for the worst case, letting ICU
// fill it in one call and trimming it to the length ICU reports. Ill-formed sequences become
// U+FFFD; an ICU failure gives an empty text.
std::u16string Utf8ToUtf16(std::string_view text) {
  if (text.empty()) return {};
  std::u16string out(text.size(), u'\0');  // never more units than bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                       &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  // A surrogate pair takes four bytes for its two units, within the 2 * 3 = 6 reserved, and U+FFFD
  // takes three.
  std::string out(text.size() * 3, '\0');  // at most three bytes per unit
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                     reinterpret_cast<const UChar*>(text.data()),
                     static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace qbx
