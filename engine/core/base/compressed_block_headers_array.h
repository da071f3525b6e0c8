// The block directory of a compressed BLOB stream: one 20-byte block header
// and the absolute stream position of that header per block, grown by the
// step-growth rule (step_growth.h).
//
// Block header (little-endian):
//   offset  width  field
//   0       4      int32  compressed size c of the bytes after the header
//   4       4      int32  uncompressed size u of the block
//   8       4      uint32 CRC-32 of the u uncompressed bytes (CalcBlockCRC32, from 0)
//   12      8      int64  distance to the next header, 20 + c
#pragma once

#include <cstdint>

#include "engine/core/base/step_growth.h"

namespace qbx {

#pragma pack(push, 1)
struct TQBXCompressedStreamBlockHeader {
  std::int32_t CompressedSize = 0;
  std::int32_t UncompressedSize = 0;
  std::uint32_t CRC32 = 0;
  std::int64_t NextHeaderOffset = 0;
};
#pragma pack(pop)
static_assert(sizeof(TQBXCompressedStreamBlockHeader) == 20, "a block header is 20 bytes");

class TQBXCompressedStreamBlockHeadersArray {
 public:
  // Steps 10, maximum step 10000, empty.
  TQBXCompressedStreamBlockHeadersArray();
  TQBXCompressedStreamBlockHeadersArray(const TQBXCompressedStreamBlockHeadersArray&) = delete;
  TQBXCompressedStreamBlockHeadersArray& operator=(const TQBXCompressedStreamBlockHeadersArray&) = delete;
  ~TQBXCompressedStreamBlockHeadersArray();

  // Resizes the headers and start positions together; new entries are zero.
  void SetCount(std::int64_t n);
  std::int64_t Count() const { return count_; }
  std::int64_t Capacity() const { return growth_.capacity; }
  void AddBlock(const TQBXCompressedStreamBlockHeader& header, std::int64_t start_position);
  // Index of the last block starting at or before position, clamped to
  // 0 .. Count() - 1; 0 when empty.
  std::int64_t FindBlock(std::int64_t position) const;

  // REQUIRES: 0 <= n < Count().
  TQBXCompressedStreamBlockHeader& Header(std::int64_t n) { return headers_[n]; }
  const TQBXCompressedStreamBlockHeader& Header(std::int64_t n) const { return headers_[n]; }
  std::int64_t& StartPosition(std::int64_t n) { return starts_[n]; }
  std::int64_t StartPosition(std::int64_t n) const { return starts_[n]; }

 private:
  StepGrowth growth_;
  TQBXCompressedStreamBlockHeader* headers_ = nullptr;  // engine block, owned
  std::int64_t* starts_ = nullptr;                      // engine block, owned
  std::int64_t count_ = 0;
};

}  // namespace qbx
