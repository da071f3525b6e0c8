// Conversion between the engine's single-byte texts (UTF-8) and its wide
// texts (UTF-16). Ill-formed input is carried over with U+FFFD in place of
// each bad sequence, never rejected.
#pragma once

#include <string>
#include <string_view>

namespace qbx {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace qbx
