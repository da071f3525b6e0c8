// The block CRC-32 (crc32.h) of long buffers through carry-less
// multiplication: the buffer is folded 64 bytes at a time into 128-bit
// remainders with the same value modulo the polynomial, so the result is
// exactly the byte-wise CRC, at a small fraction of its cost per byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qbx {

// Whether this processor multiplies without carries (PCLMULQDQ).
bool CarrylessFoldingAvailable();

// Folds whole 64-byte blocks of buffer into 16 bytes whose CRC from register
// 0 equals the CRC of the folded bytes from register crc; answers the bytes
// folded (a multiple of 16, count rounded down, 0 below 64 bytes), the rest
// is left to the caller. REQUIRES: CarrylessFoldingAvailable().
std::size_t FoldBlockCRC32(std::uint32_t crc, const std::uint8_t* buffer, std::size_t count,
                           std::uint8_t remainder[16]);

}  // namespace qbx
