// Block directory, block reads and writes, appends, growth and truncation of
// compressed BLOB values (layouts in compressed_blob_stream.h).
#include "engine/storage/blobs/compressed_blob_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/base/crc32.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/stream_io.h"

namespace qbx {
namespace {

constexpr std::string_view kStreamSizeTooSmall = "Stream size = %d too small. Should be at least = %d";
constexpr std::string_view kInvalidStreamSize = "Invalid stream size = %d. Should be = %d";

// Reads position and size at the moment of the error, so the message shows where the data stream
// really stood beside the place that was asked for.
[[noreturn]] void RaisePositionError(std::int32_t code, std::int64_t requested, TQBXStream& stream) {
  throw EQBXException::CreateFmt(code, kStreamPositionErrorFormat,
                                 {requested, stream.GetPosition(), stream.GetSize()});
}

// Writes the lowest byte first whatever the host's byte order, so stored headers can move between
// machines. Example: 102400 is 0x19000 and becomes the bytes 00 90 01 00 at width 4.
void PutLE(std::uint8_t* p, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t GetLE(const std::uint8_t* p, int width) {
  std::uint64_t v = 0;
  // Starts at the highest byte, so each shift makes room for the next lower one.
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The fields lie at offsets 0, 4, 8 and 12 and fill 20 bytes with no padding. DecodeHeader reads
// the same offsets, so the two have to change together, and a change makes stored values
// unreadable.
void EncodeHeader(const TQBXCompressedStreamBlockHeader& h, std::uint8_t* out) {
  PutLE(out, static_cast<std::uint32_t>(h.CompressedSize), 4);
  PutLE(out + 4, static_cast<std::uint32_t>(h.UncompressedSize), 4);
  PutLE(out + 8, h.CRC32, 4);
  PutLE(out + 12, static_cast<std::uint64_t>(h.NextHeaderOffset), 8);
}

TQBXCompressedStreamBlockHeader DecodeHeader(const std::uint8_t* in) {
  TQBXCompressedStreamBlockHeader h;
  // A stored size with its top bit set comes back negative, which the tests for sizes above 0 in
  // ValidateBlockHeader reject.
  h.CompressedSize = static_cast<std::int32_t>(GetLE(in, 4));
  h.UncompressedSize = static_cast<std::int32_t>(GetLE(in + 4, 4));
  h.CRC32 = static_cast<std::uint32_t>(GetLE(in + 8, 4));
  h.NextHeaderOffset = static_cast<std::int64_t>(GetLE(in + 12, 8));
  return h;
}

}  // namespace

// Gives larger blocks to higher modes: mode 0 gets 102400 bytes, 1 to 3 get 524288, 4 to 6 get
// 1048576, the rest 1572864. The constructor asks only for new values without a block size;
// existing values keep the size in their descriptor.
std::int32_t TQBXCompressedBLOBStream::BlockSizeForMode(std::uint8_t mode) {
  if (mode == 0) return 102400;
  if (mode <= 3) return 524288;
  if (mode <= 6) return 1048576;
  return 1572864;
}

// Opens a value in one of two ways. A compressed value gets a block directory, empty when new and
// otherwise read from the data; an uncompressed value is just a range of the data that begins at
// the start position. Both ways end at position 0 with the descriptor's size brought in line with
// what was found.
TQBXCompressedBLOBStream::TQBXCompressedBLOBStream(TQBXStream& data, bool allowShort, bool newValue,
                                                   const TQBXCompressedBLOBDescriptor& descriptor)
    : data_(data), allow_short_(allowShort), descriptor_(descriptor) {
  // A value starts inside its data or right at its end (a value to come):
  // a start beyond would make the first write grow the data to reach it.
  const std::int64_t start = descriptor_.StartPosition;
  if (start < 0 || start > data_.GetSize()) RaisePositionError(10103, start, data_);
  if (!newValue && descriptor_.BlockCount < 0) RaisePositionError(10080, start, data_);
  SetStreamPosition(data_, 10103, start);
  block_size_ = descriptor_.BlockSize;
  start_position_ = descriptor_.StartPosition;
  algorithm_ = descriptor_.CompressionAlgorithm;
  mode_ = descriptor_.CompressionMode;

  if (algorithm_ != caNone) {
    // Exists for compressed values only, so the other methods test algorithm_ before they touch
    // the directory.
    headers_ = std::make_unique<TQBXCompressedStreamBlockHeadersArray>();
    if (newValue) {
      // The chosen size goes back into the descriptor, because the value can only be read later
      // with the block size it was written with.
      if (block_size_ == 0) block_size_ = BlockSizeForMode(mode_);
      descriptor_.BlockSize = block_size_;
      descriptor_.BlockCount = 0;
    }
    // Every position maps to block position div block size: without a size
    // no value can be cut into blocks or read back.
    if (block_size_ <= 0)
      throw EQBXException::Create(10080, "Stream block size = 0 is not allowed");
    SetCopyBlockSize(block_size_);
    uncompressed_size_ = 0;
    compressed_size_ = 0;
    // Needs block_size_ already set, for checking the headers, and the data stream still at the
    // start position.
    if (!newValue) LoadBlockHeaders();
    // The size comes from the sum over the block headers and replaces the one the descriptor was
    // given.
    descriptor_.UncompressedSize = uncompressed_size_;
    current_block_ = 0;
    position_ = 0;
    UpdateRatio();
    return;
  }

  if (data_.GetPosition() != start_position_) RaisePositionError(10079, start_position_, data_);
  if (block_size_ > 0) SetCopyBlockSize(block_size_);
  const std::int64_t described = descriptor_.UncompressedSize;  // copied: the descriptor is packed
  uncompressed_size_ = newValue ? 0 : std::max<std::int64_t>(described, 0);
  // Example: with the start at 100, a described size of 500 and 400 bytes of data, 300 are
  // available. That raises 10081 with 400 and 600, or cuts the value to 300 when short values are
  // allowed.
  const std::int64_t available = std::max<std::int64_t>(data_.GetSize() - start_position_, 0);
  if (uncompressed_size_ > available) {
    if (!allow_short_)
      throw EQBXException::CreateFmt(10081, kStreamSizeTooSmall,
                                     {data_.GetSize(), start_position_ + uncompressed_size_});
    uncompressed_size_ = available;
  }
  descriptor_.UncompressedSize = uncompressed_size_;
  position_ = 0;
  UpdateRatio();
}

// Tells whether another block may follow this one. A full block and the last described one give
// true; a partial block that is tolerated earlier gives false, which makes LoadBlockHeaders stop
// after it. Impossible sizes raise 10083 even when short values are allowed.
bool TQBXCompressedBLOBStream::ValidateBlockHeader(const TQBXCompressedStreamBlockHeader& h,
                                                   std::int64_t index, std::int64_t at,
                                                   std::int64_t dataSize) const {
  // Every block but the last holds exactly the block size: reads map a
  // position to its block by division, so a header that breaks this, or that
  // overlaps its own bytes, would hand out wrong bytes.
  const bool sizesOk = h.CompressedSize > 0 && h.UncompressedSize > 0 &&
                       h.UncompressedSize <= block_size_ &&
                       h.NextHeaderOffset >= kBlockHeaderSize + static_cast<std::int64_t>(h.CompressedSize);
  const bool full = h.UncompressedSize == block_size_;
  const bool last = index == descriptor_.BlockCount - 1;
  // A partial block before the described end with nothing stored after it is
  // a value cut short, not a damaged header.
  const bool endsStream = h.NextHeaderOffset > dataSize - at - kBlockHeaderSize;
  if (sizesOk && (full || last || allow_short_ || endsStream)) return full || last;
  // The offset comes from stored bytes and may be huge, so it is compared by subtraction and
  // replaced by dataSize + 1 rather than added, which could overflow.
  const std::int64_t next = h.NextHeaderOffset > dataSize - at ? dataSize + 1 : at + h.NextHeaderOffset;
  throw EQBXException::CreateFmt(10083, kStreamPositionErrorFormat, {next, at, dataSize});
}

// Walks the chain of headers from the start position, each giving the distance to the next, and
// records every block whose bytes are completely there. Stopping early is an error unless short
// values are allowed; then the value simply ends at the last complete block.
void TQBXCompressedBLOBStream::LoadBlockHeaders() {
  uncompressed_size_ = 0;
  compressed_size_ = 0;
  if (data_.GetPosition() != start_position_) RaisePositionError(10080, start_position_, data_);
  headers_->SetCount(0);
  const std::int64_t dataSize = data_.GetSize();
  std::int64_t at = start_position_;
  std::int64_t shortOf = -1;  // bytes the stream should hold at least, when it stopped short
  for (std::int64_t i = 0; i < descriptor_.BlockCount; ++i) {
    if (dataSize - at < kBlockHeaderSize) {
      shortOf = at + kBlockHeaderSize;
      break;
    }
    std::uint8_t raw[kBlockHeaderSize];
    ReadStreamBuffer(raw, kBlockHeaderSize, data_, 10082);
    const TQBXCompressedStreamBlockHeader header = DecodeHeader(raw);
    // Checked before the test for missing bytes, so that a damaged header is reported as such and
    // not taken for a short stream.
    const bool mayContinue = ValidateBlockHeader(header, i, at, dataSize);
    if (header.NextHeaderOffset > dataSize - at) {  // the block's bytes are cut off
      // The size to report is held at the largest 64-bit value when the sum would overflow.
      shortOf = header.NextHeaderOffset > std::numeric_limits<std::int64_t>::max() - at
                    ? std::numeric_limits<std::int64_t>::max()
                    : at + header.NextHeaderOffset;
      break;
    }
    // Reached only for complete blocks, so the totals agree with the entries in the directory.
    uncompressed_size_ += header.UncompressedSize;
    compressed_size_ += header.CompressedSize;
    headers_->AddBlock(header, at);
    SetStreamPosition(data_, 10083, at + header.NextHeaderOffset);
    at += header.NextHeaderOffset;
    if (!mayContinue) {  // a partial block ends what is there
      shortOf = at + kBlockHeaderSize;
      break;
    }
  }
  if (shortOf >= 0) {
    if (!allow_short_) throw EQBXException::CreateFmt(10082, kStreamSizeTooSmall, {dataSize, shortOf});
    // Brings the count down to the blocks that were loaded, so the descriptor does not promise
    // blocks that cannot be read.
    descriptor_.BlockCount = headers_->Count();
  }
}

// Compresses n bytes and fills the header's sizes and checksum. NextHeaderOffset is left to the
// caller, since it depends on the compressed size known only afterwards.
HeapBuffer TQBXCompressedBLOBStream::PackBlock(const std::uint8_t* data, std::int32_t n,
                                               TQBXCompressedStreamBlockHeader& header) {
  header.UncompressedSize = n;
  // Taken over the uncompressed bytes, so ReadBlock can check the result of decompression and not
  // just the stored bytes.
  header.CRC32 = CalcBlockCRC32(0, data, n);
  HeapBuffer out;
  if (!CompressBlock(algorithm_, mode_, data, header, out, static_cast<std::size_t>(n))) {
    out.reset();
    throw EQBXException::CreateFmt(
        10085, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
        {static_cast<int>(algorithm_), static_cast<int>(mode_), n, header.CompressedSize});
  }
  return out;
}

// Returns the whole uncompressed block; there is no way to unpack a part of it. The result is
// handed out only after its length and its checksum match the header. It moves the data stream, so
// callers set the position again before they write.
HeapBuffer TQBXCompressedBLOBStream::ReadBlock(std::int64_t index) {
  const TQBXCompressedStreamBlockHeader& header = headers_->Header(index);
  const std::int32_t c = header.CompressedSize;
  // A size that is not positive becomes 0, which skips decompression and ends in error 10087.
  std::size_t size = header.UncompressedSize > 0 ? static_cast<std::size_t>(header.UncompressedSize) : 0;
  HeapBuffer out;
  bool ok = false;
  if (c > 0) {
    QBXMemPtr packed = MakeQBXMem(static_cast<std::size_t>(c));
    SetStreamPosition(data_, 10086, headers_->StartPosition(index) + kBlockHeaderSize);
    ReadStreamBuffer(packed.get(), c, data_, 10086);
    ok = size > 0 && DecompressBlock(algorithm_, packed.get(), static_cast<std::size_t>(c), size, out);
  }
  if (!ok)
    throw EQBXException::CreateFmt(10087, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                                   {static_cast<int>(algorithm_), c, static_cast<std::int64_t>(size)});
  if (size != static_cast<std::size_t>(header.UncompressedSize))
    throw EQBXException::CreateFmt(10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
                                   {static_cast<std::int64_t>(size), header.UncompressedSize});
  const std::uint32_t crc = CalcBlockCRC32(0, out.get(), static_cast<std::int64_t>(size));
  if (crc != header.CRC32)
    throw EQBXException::CreateFmt(10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d",
                                   {crc, header.CRC32});
  return out;
}

// Packs the data and writes header and bytes at the start position recorded for current_block_, so
// that entry has to exist and hold its position beforehand. The data stream is left right behind
// the block, where the next one begins.
void TQBXCompressedBLOBStream::WriteBlock(const std::uint8_t* data, std::int32_t n) {
  TQBXCompressedStreamBlockHeader& header = headers_->Header(current_block_);
  HeapBuffer packed = PackBlock(data, n, header);
  header.NextHeaderOffset = kBlockHeaderSize + static_cast<std::int64_t>(header.CompressedSize);
  SetStreamPosition(data_, 10099, headers_->StartPosition(current_block_));
  std::uint8_t raw[kBlockHeaderSize];
  EncodeHeader(header, raw);
  WriteStreamBuffer(raw, kBlockHeaderSize, data_, 10100);
  WriteStreamBuffer(packed.get(), header.CompressedSize, data_, 10101);
}

std::int32_t TQBXCompressedBLOBStream::Read(void* buffer, std::int32_t count) {
  if (algorithm_ == caNone) {
    // The value ends at its size; what the data holds after it is not its own.
    if (count <= 0 || position_ >= uncompressed_size_) return 0;
    // The limit is at most the old count, so the cast back to 32 bits loses nothing.
    count = static_cast<std::int32_t>(std::min<std::int64_t>(count, uncompressed_size_ - position_));
    SetStreamPosition(data_, 10079, start_position_ + position_);
    const std::int32_t got = data_.Read(buffer, count);
    // Taken from the data stream, so a short read moves the position only by what was really read.
    position_ = data_.GetPosition() - start_position_;
    return got;
  }
  if (count <= 0 || position_ >= uncompressed_size_) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  // Example: with blocks of 102400 bytes, position 250000 lies in block 2 at offset 45200, and at
  // most 57200 bytes can be copied before block 3 is needed.
  current_block_ = position_ / block_size_;
  std::int32_t done = 0;
  while (position_ < uncompressed_size_ && done < count) {
    if (current_block_ >= headers_->Count())
      throw EQBXException::CreateFmt(10090, "Cannot read from stream. ReadSize = %d", {count - done});
    HeapBuffer block = ReadBlock(current_block_);
    const std::int64_t offset = position_ % block_size_;
    // The piece ends at whichever comes first: the block's end, the caller's count or the end of
    // the value.
    std::int64_t k = block_size_ - offset;
    k = std::min<std::int64_t>(k, count - done);
    k = std::min<std::int64_t>(k, uncompressed_size_ - position_);
    // Guards the copy below: the piece has to lie within the bytes this block really holds.
    if (k <= 0 || offset + k > headers_->Header(current_block_).UncompressedSize)
      throw EQBXException::CreateFmt(10090, "Cannot read from stream. ReadSize = %d", {k});
    std::memcpy(out + done, block.get() + offset, static_cast<std::size_t>(k));
    position_ += k;
    done += static_cast<std::int32_t>(k);
    if (done < count) ++current_block_;
  }
  return done;
}

// Closes the gap left by seeking past the end of a compressed value by growing it with zero bytes
// up to the position. Growing writes at the end of the value, where no gap exists, so the call
// made from WriteCompressed does not repeat itself.
void TQBXCompressedBLOBStream::FillToPosition() {
  // Copied because growing moves position_; afterwards both position and size have to equal this
  // target.
  const std::int64_t target = position_;
  SetSize(target);
  if (position_ != target)
    throw EQBXException::CreateFmt(10091, kStreamPositionErrorFormat, {target, position_, uncompressed_size_});
  if (uncompressed_size_ != target)
    throw EQBXException::CreateFmt(10092, kInvalidStreamSize, {uncompressed_size_, target});
}

// Adds directory entries for the bytes still to be written and moves the data stream to where the
// first new block goes.
void TQBXCompressedBLOBStream::PrepareAppend(bool partialRewritten, std::int64_t remaining) {
  if (partialRewritten) --current_block_;
  const std::int64_t count = headers_->Count();
  // Computed before the directory grows, while count - 1 is still the last stored block. After a
  // rewrite its header already holds the new length.
  const std::int64_t next = count == 0 ? start_position_
                                       : headers_->StartPosition(count - 1) +
                                             headers_->Header(count - 1).NextHeaderOffset;
  current_block_ = count;
  // Rounds up to whole blocks: 250000 bytes in blocks of 102400 need 3 entries.
  headers_->SetCount(count + (remaining + block_size_ - 1) / block_size_);
  SetStreamPosition(data_, 10102, next);
}

// Appends to a compressed value in two steps: a partly filled last block is unpacked, topped up
// and packed again, then the rest is cut into new blocks. Example with blocks of 102400: appending
// 100000 bytes to 250000 puts 57200 into block 2 and the other 42800 into a new block 3.
std::int32_t TQBXCompressedBLOBStream::WriteCompressed(const std::uint8_t* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  // A block is rewritten only when it is the last one: bytes below the end
  // cannot be changed in place, and silently dropping them would lose data.
  if (position_ < uncompressed_size_)
    throw EQBXException::CreateFmt(10084, "Cannot write inside a compressed stream. Position = %d, Size = %d",
                                   {position_, uncompressed_size_});
  if (position_ > uncompressed_size_) FillToPosition();

  const std::int64_t blocks = headers_->Count();
  current_block_ = blocks == 0 ? 0 : blocks - 1;
  std::int64_t remaining = count;
  const std::uint8_t* src = buffer;
  bool partialRewritten = false;
  // Zero means the last block is full and can stay as it is.
  const std::int64_t r = uncompressed_size_ % block_size_;
  if (r > 0 && blocks > 0) {
    HeapBuffer last = ReadBlock(current_block_);
    QBXMemPtr joined = MakeQBXMem(static_cast<std::size_t>(block_size_));
    std::memcpy(joined.get(), last.get(), static_cast<std::size_t>(r));
    const std::int64_t take = std::min<std::int64_t>(remaining, block_size_ - r);
    std::memcpy(joined.get() + r, src, static_cast<std::size_t>(take));
    // Goes to the block's old start, because current_block_ still names the last block.
    WriteBlock(joined.get(), static_cast<std::int32_t>(r + take));
    src += take;
    remaining -= take;
    ++current_block_;
    partialRewritten = true;
  }
  if (remaining > 0) {
    PrepareAppend(partialRewritten, remaining);
    while (remaining > 0) {
      const std::int32_t piece = static_cast<std::int32_t>(std::min<std::int64_t>(remaining, block_size_));
      // WriteBlock seeks to this recorded position, so it has to be set first; the stream stands
      // at the end of the block before.
      headers_->StartPosition(current_block_) = data_.GetPosition();
      WriteBlock(src, piece);
      src += piece;
      remaining -= piece;
      ++current_block_;
    }
  }
  // Size and position advance together, after the last block has been written.
  uncompressed_size_ += count;
  position_ += count;
  descriptor_.BlockCount = headers_->Count();
  descriptor_.UncompressedSize = uncompressed_size_;
  UpdateRatio();
  return count;
}

std::int32_t TQBXCompressedBLOBStream::Write(const void* buffer, std::int32_t count) {
  if (algorithm_ != caNone) return WriteCompressed(static_cast<const std::uint8_t*>(buffer), count);
  if (count <= 0) return 0;
  SetStreamPosition(data_, 10079, start_position_ + position_);
  const std::int32_t written = data_.Write(buffer, count);
  uncompressed_size_ = data_.GetSize() - start_position_;
  // Read back from the data stream, so a partial write counts only what was stored.
  position_ = data_.GetPosition() - start_position_;
  descriptor_.UncompressedSize = uncompressed_size_;
  UpdateRatio();
  return written;
}

// Lengthens a compressed value by appending zero bytes through Write, which keeps directory, size
// and descriptor up to date. It leaves the position at the new end.
void TQBXCompressedBLOBStream::Grow(std::int64_t newSize) {
  // Write refuses a position below the end of a compressed value, so the position moves there
  // first.
  Seek(0, SeekOrigin::kEnd);
  const std::int64_t extension = newSize - uncompressed_size_;
  if (extension <= 0)
    throw EQBXException::CreateFmt(
        10098, "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d",
        {newSize, uncompressed_size_, extension});
  // One block of zeros is enough, as it is written again for each piece.
  QBXMemPtr zeros = MakeQBXMem(static_cast<std::size_t>(block_size_), true);
  for (std::int64_t left = extension; left > 0;) {
    const std::int32_t piece = static_cast<std::int32_t>(std::min<std::int64_t>(left, block_size_));
    const std::int64_t before = position_;
    const std::int32_t written = Write(zeros.get(), piece);
    if (written != piece) RaiseStreamWriteError(10097, before, uncompressed_size_, piece, written);
    left -= piece;
  }
}

// Shortens a compressed value to newSize. Example with blocks of 102400: for 250000, blocks 0 and
// 1 stay and block 2 is packed again with its first 45200 bytes; for 204800 no block needs
// rewriting and two entries remain.
void TQBXCompressedBLOBStream::Truncate(std::int64_t newSize) {
  const std::int64_t k = newSize / block_size_;
  const std::int64_t r = newSize % block_size_;
  if (r > 0) {
    // Has to be read before the data is cut at the block's start, since the cut removes its stored
    // bytes.
    HeapBuffer block = ReadBlock(k);
    // A copy, so the directory's entry changes only after the new header and bytes are written.
    TQBXCompressedStreamBlockHeader header = headers_->Header(k);
    HeapBuffer packed = PackBlock(block.get(), static_cast<std::int32_t>(r), header);
    const std::int64_t blockStart = headers_->StartPosition(k);
    data_.SetSize(blockStart);
    if (data_.GetSize() != blockStart)
      throw EQBXException::CreateFmt(10093, kInvalidStreamSize, {data_.GetSize(), blockStart});
    if (data_.Seek(0, SeekOrigin::kEnd) != blockStart) RaisePositionError(10094, blockStart, data_);
    header.NextHeaderOffset = kBlockHeaderSize + static_cast<std::int64_t>(header.CompressedSize);
    std::uint8_t raw[kBlockHeaderSize];
    EncodeHeader(header, raw);
    if (data_.Write(raw, kBlockHeaderSize) != kBlockHeaderSize)
      throw EQBXException::Create(10095, "Error writing to stream");
    if (data_.Write(packed.get(), header.CompressedSize) != header.CompressedSize)
      throw EQBXException::Create(10096, "Error writing to stream");
    headers_->Header(k) = header;
  }
  headers_->SetCount(k + (r > 0 ? 1 : 0));
}

// Sets the length of the value; a negative size counts as 0. Growing leaves a compressed value's
// position at the new end, while shrinking only pulls back a position that would lie beyond it.
void TQBXCompressedBLOBStream::SetSize(std::int64_t size) {
  const std::int64_t n = std::max<std::int64_t>(size, 0);
  if (algorithm_ != caNone) {
    if (n > uncompressed_size_) {
      Grow(n);
    } else if (n < uncompressed_size_) {
      Truncate(n);
    }
    descriptor_.BlockCount = headers_->Count();
  } else {
    data_.SetSize(start_position_ + n);
  }
  // Truncate leaves the size untouched because it still needs no more than the directory; the new
  // size is recorded here for each path.
  uncompressed_size_ = n;
  descriptor_.UncompressedSize = n;
  UpdateRatio();
  if (position_ > n) position_ = n;
}

std::int64_t TQBXCompressedBLOBStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t target = offset;
  if (origin == SeekOrigin::kCurrent) target += position_;
  if (origin == SeekOrigin::kEnd) target += uncompressed_size_;
  if (algorithm_ != caNone) {
    // There is no upper limit: past the end a read returns 0 bytes and a write first fills the gap
    // with zeros.
    position_ = std::max<std::int64_t>(target, 0);
    return position_;
  }
  data_.Seek(start_position_ + target, SeekOrigin::kBeginning);
  // Taken from where the data stream ended up, which need not be the target asked for.
  position_ = data_.GetPosition() - start_position_;
  return position_;
}

// Computes the space saved in percent: 1000 bytes packed into 250 give 75, and a value that grew
// gives a negative number. The block headers are not counted. An empty or uncompressed value gets
// ratio 0.
void TQBXCompressedBLOBStream::UpdateRatio() {
  if (algorithm_ != caNone && uncompressed_size_ > 0) {
    // Summed again from the directory each time, because a rewritten last block changes its
    // compressed size.
    compressed_size_ = 0;
    for (std::int64_t i = 0; i < headers_->Count(); ++i) compressed_size_ += headers_->Header(i).CompressedSize;
    ratio_ = (1.0 - static_cast<double>(compressed_size_) / static_cast<double>(uncompressed_size_)) * 100.0;
  } else {
    compressed_size_ = uncompressed_size_;
    ratio_ = 0;
  }
}

}  // namespace qbx
