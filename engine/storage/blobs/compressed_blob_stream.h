// A BLOB value read and written as a stream of its uncompressed bytes over a
// data stream that holds the stored bytes.
//
// Algorithm 0: the stream is a plain window on the data stream from the start
// position. Otherwise the value is cut into blocks of BlockSize uncompressed
// bytes (the last may be shorter), each compressed on its own and stored
// behind a 20-byte header, one after the other from the start position:
//
//   offset  width  field
//   0       int32  compressed size c of the bytes after the header
//   4       int32  uncompressed size u (the block size, or less for the last block)
//   8       uint32 CRC-32 of the u uncompressed bytes (CalcBlockCRC32 from 0, not inverted)
//   12      int64  distance to the next header, 20 + c
//   20      c      compressed bytes
//
// Descriptor the table engine hands over and reads back (32 bytes):
//
//   offset  width  field
//   0       int32  block size (0 for a new value: the default of the mode)
//   4       int64  block count
//   12      int64  uncompressed size
//   20      int64  start position in the data stream
//   28      uint8  compression algorithm (TCompressionAlgorithm)
//   29      uint8  compression mode
//   30      2      not used
//
// A compressed value grows only at its end; each block is decompressed anew
// whenever it is touched and verified by length and CRC before any of its
// bytes are handed out.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/base/compressed_block_headers_array.h"
#include "engine/core/base/stream.h"
#include "engine/storage/codecs/block_codec.h"
#include "engine/storage/codecs/heap_buffer.h"

namespace qbx {

#pragma pack(push, 1)
struct TQBXCompressedBLOBDescriptor {
  std::int32_t BlockSize = 0;
  std::int64_t BlockCount = 0;
  std::int64_t UncompressedSize = 0;
  std::int64_t StartPosition = 0;
  std::uint8_t CompressionAlgorithm = caNone;
  std::uint8_t CompressionMode = 0;
  std::uint8_t Reserved[2] = {0, 0};
};
#pragma pack(pop)
static_assert(sizeof(TQBXCompressedBLOBDescriptor) == 32, "a BLOB descriptor is 32 bytes");

class TQBXCompressedBLOBStream : public TQBXStream {
 public:
  static constexpr std::int32_t kBlockHeaderSize = 20;

  // Binds to data (borrowed; it must outlive this stream) at the descriptor's
  // start position and, for an existing compressed value, loads its block
  // headers. allowShort accepts a stored value shorter than the descriptor
  // says. Raises 10103 when the data stream cannot be positioned, 10079 and
  // 10081 (not compressed), 10080, 10082, 10083 (block headers missing or
  // damaged). A start position outside the data (a new value may start at
  // its end) raises 10103, a negative block count 10080.
  TQBXCompressedBLOBStream(TQBXStream& data, bool allowShort, bool newValue,
                           const TQBXCompressedBLOBDescriptor& descriptor);
  ~TQBXCompressedBLOBStream() override = default;

  // Default uncompressed bytes per block for a compression mode.
  static std::int32_t BlockSizeForMode(std::uint8_t mode);

  std::int64_t GetSize() override { return uncompressed_size_; }
  // Grows with zero bytes or cuts the value. Raises 10093-10098 and the block errors.
  void SetSize(std::int64_t size) override;
  // Reads from the position, never beyond the value's size; raises
  // 10086-10090 for a block that cannot be read back intact.
  std::int32_t Read(void* buffer, std::int32_t count) override;
  // Writes at the position. A compressed value takes bytes only at its end
  // (a gap before the position is filled with zeros); writing below the end
  // raises 10084. Raises 10085 and 10099-10102 when a block cannot be stored.
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;

  // The descriptor, kept current: block count and size follow every change.
  const TQBXCompressedBLOBDescriptor& Descriptor() const { return descriptor_; }
  bool Compressed() const { return algorithm_ != caNone; }
  std::int32_t BlockSize() const { return block_size_; }
  std::int64_t BlockCount() const { return headers_ ? headers_->Count() : 0; }
  std::int64_t CompressedSize() const { return compressed_size_; }
  double CompressionRatio() const { return ratio_; }
  // Header and data-stream position of block n. REQUIRES: 0 <= n < BlockCount().
  const TQBXCompressedStreamBlockHeader& BlockHeader(std::int64_t n) const { return headers_->Header(n); }
  std::int64_t BlockStart(std::int64_t n) const { return headers_->StartPosition(n); }

 private:
  void LoadBlockHeaders();
  // Raises 10083 for a damaged header; false when it is a partial block that
  // must end the value although more blocks are described (the value is short).
  bool ValidateBlockHeader(const TQBXCompressedStreamBlockHeader& header, std::int64_t index,
                           std::int64_t at, std::int64_t dataSize) const;
  HeapBuffer PackBlock(const std::uint8_t* data, std::int32_t n, TQBXCompressedStreamBlockHeader& header);
  HeapBuffer ReadBlock(std::int64_t index);
  void WriteBlock(const std::uint8_t* data, std::int32_t n);
  void FillToPosition();
  void PrepareAppend(bool partialRewritten, std::int64_t remaining);
  void Grow(std::int64_t newSize);
  void Truncate(std::int64_t newSize);
  void UpdateRatio();
  std::int32_t WriteCompressed(const std::uint8_t* buffer, std::int32_t count);

  TQBXStream& data_;                  // stored bytes of the value; borrowed
  bool allow_short_;                  // accept fewer stored blocks or bytes than described
  std::unique_ptr<TQBXCompressedStreamBlockHeadersArray> headers_;  // compressed values only
  std::int64_t uncompressed_size_ = 0;
  std::int64_t compressed_size_ = 0;  // sum of the c fields; the size when not compressed
  std::int64_t start_position_ = 0;   // of the value in the data stream
  std::int64_t current_block_ = 0;
  std::int64_t position_ = 0;         // in uncompressed bytes
  std::int32_t block_size_ = 0;
  std::uint8_t algorithm_ = caNone;
  std::uint8_t mode_ = 0;
  double ratio_ = 0;                  // percent saved
  TQBXCompressedBLOBDescriptor descriptor_;
};

}  // namespace qbx
