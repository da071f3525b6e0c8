// The stored form of a variable-length byte string: a little-endian 16-bit
// length, then the bytes, all within the field's declared size (the host
// dataset's own layout, which the record keeps as it is).
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

// The bytes the length counts; a length beyond what the stored data holds
// is cut to it, so a damaged length never reads past the value.
std::vector<std::uint8_t> VarBytesContent(const std::uint8_t* stored, std::int32_t size);

}  // namespace qbx
