// The internal-file header.
#include "engine/storage/disk/files/internal_file_layout.h"

#include <cstring>

#include "engine/storage/disk/little_endian.h"

namespace qbx {

void StoreInternalFileHeader(std::uint8_t* data, std::int32_t size) {
  std::memcpy(data, kInternalFileSignature, 4);
  StoreInt32LE(data + kInternalFileSizeOffset, size);
  // One call clears 12 - 8 = 4 bytes: the flag at offset 8 and the reserved bytes at 9 to 11.
  std::memset(data + kInternalFileFlagOffset, 0, kInternalFileHeaderSize - kInternalFileFlagOffset);
}

}  // namespace qbx
