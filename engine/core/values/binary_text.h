// Text codings of binary literals: base64 (RFC 2045 alphabet, "=" padding,
// no line breaks) and hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/base/memory_manager.h"

namespace qbx {

std::string EncodeBase64(const void* bytes, std::int32_t length);
// Decoded bytes in a new engine block of exactly their length (its size is
// GetMemSize); an empty block pointer when the text holds no bytes.
// Characters outside the base64 alphabet are skipped.
QBXMemPtr DecodeBase64(std::string_view text);
// Two hexadecimal digits per byte, high digit first, either case; a leading
// "0x" or "$" is dropped, other non-digits are skipped and a last lone digit
// is ignored.
QBXMemPtr DecodeHex(std::string_view text);

}  // namespace qbx
