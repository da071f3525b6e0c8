// The block CRC-32: long buffers are folded by carry-less multiplication
// where the processor has it (crc32_folding.h); what is left, and every
// buffer on other processors, goes through zlib's crc32, which computes the
// same reflected polynomial several bytes at a time. Only the conventions
// differ (zlib inverts before and after, the blocks keep the raw register).
#include "engine/core/base/crc32.h"

#include <zlib.h>

#include "engine/core/base/crc32_folding.h"

namespace qbx {
namespace {

std::uint32_t ZlibBlockCRC32(std::uint32_t initial, const std::uint8_t* bytes, std::size_t count) {
  const uLong crc = crc32_z(~initial & 0xFFFFFFFFu, bytes, static_cast<z_size_t>(count));
  return ~static_cast<std::uint32_t>(crc);
}

}  // namespace

std::uint32_t CalcBlockCRC32(std::uint32_t initial, const void* buffer, std::int64_t count) {
  if (buffer == nullptr || count <= 0) return initial;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  auto left = static_cast<std::size_t>(count);
  std::uint32_t crc = initial;
  if (CarrylessFoldingAvailable()) {
    std::uint8_t remainder[16];
    const std::size_t folded = FoldBlockCRC32(crc, bytes, left, remainder);
    if (folded > 0) {
      crc = ZlibBlockCRC32(0, remainder, sizeof remainder);
      bytes += folded;
      left -= folded;
    }
  }
  return ZlibBlockCRC32(crc, bytes, left);
}

}  // namespace qbx
