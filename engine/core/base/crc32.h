// The engine's block CRC-32: reflected polynomial 0xEDB88320,
// with no inversion before or after. A caller wanting the usual CRC-32 passes
// 0xFFFFFFFF and inverts the result; the BLOB streams pass 0 and store the raw
// result. In zlib's terms, CalcBlockCRC32(c, buf, n) == ~crc32(~c, buf, n).
#pragma once

#include <cstdint>

namespace qbx {

// CRC of count bytes from initial; a nil buffer or count <= 0 returns initial.
std::uint32_t CalcBlockCRC32(std::uint32_t initial, const void* buffer, std::int64_t count);

}  // namespace qbx
