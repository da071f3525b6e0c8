// The block CRC-32 through zlib's crc32, which computes the same reflected
// polynomial several bytes at a time; only the conventions differ (zlib
// inverts before and after, the blocks keep the raw register).
#include "engine/core/base/crc32.h"

#include <zlib.h>

namespace qbx {

std::uint32_t CalcBlockCRC32(std::uint32_t initial, const void* buffer, std::int64_t count) {
  if (buffer == nullptr || count <= 0) return initial;
  const uLong crc = crc32_z(~initial & 0xFFFFFFFFu, static_cast<const Bytef*>(buffer),
                            static_cast<z_size_t>(count));
  return ~static_cast<std::uint32_t>(crc);
}

}  // namespace qbx
