// Upper and lower casing of names and values with ICU's root locale, so the
// result never depends on the user's locale (no Turkish dotless-i surprises).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Full case mapping: the text may grow ("straße" -> "STRASSE").
std::string UpperUtf8(std::string_view text);
std::string LowerUtf8(std::string_view text);
// Each character mapped alone: the text keeps its length ("straße" ->
// "STRAßE"), as a wide value must keep its declared size.
std::u16string UpperUtf16(std::u16string_view text);
std::u16string LowerUtf16(std::u16string_view text);

}  // namespace platform
