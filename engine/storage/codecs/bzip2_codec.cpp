// Whole-buffer bzip2 calls: one input buffer in, one heap buffer out that the
// shared loops grow and shrink to the exact size at the end.
#include "engine/storage/codecs/bzip2_codec.h"

#include <bzlib.h>

#include <cstdlib>
#include <limits>

#include "engine/storage/codecs/codec_errors.h"
#include "engine/storage/codecs/compress_loop.h"
#include "engine/storage/codecs/decompress_loop.h"

namespace qbx {
namespace {

void* Bzip2Alloc(void*, int items, int size) {
  if (items < 0 || size < 0) return nullptr;
  return std::malloc(static_cast<std::size_t>(items) * static_cast<std::size_t>(size));
}
void Bzip2Free(void*, void* address) { std::free(address); }

bz_stream NewBzip2Stream() {
  bz_stream strm{};
  strm.bzalloc = Bzip2Alloc;
  strm.bzfree = Bzip2Free;
  strm.opaque = nullptr;
  return strm;
}

std::size_t TotalOut(const bz_stream& strm) {
  return (static_cast<std::size_t>(strm.total_out_hi32) << 32) | strm.total_out_lo32;
}
std::size_t TotalIn(const bz_stream& strm) {
  return (static_cast<std::size_t>(strm.total_in_hi32) << 32) | strm.total_in_lo32;
}

// Ends the stream on the way out of an exception; the normal path ends it
// itself (and checks the result) after clearing `active`.
template <int (*End)(bz_stream*)>
struct StreamEndGuard {
  bz_stream* s;
  bool active = true;
  ~StreamEndGuard() {
    if (active) End(s);
  }
};

// Points the stream at the whole input.
void AttachInput(bz_stream& strm, const std::uint8_t* input, std::size_t n) {
  strm.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(input));
  strm.avail_in = static_cast<unsigned>(n);
}

// Points the stream's output at room bytes from at.
void PointBzip2Output(bz_stream& strm, std::uint8_t* at, std::size_t room) {
  strm.next_out = reinterpret_cast<char*>(at);
  strm.avail_out = static_cast<unsigned>(room);
}

// bzip2's compression as the growing loop drives it.
struct Bzip2CompressStream {
  bz_stream& strm;

  bool FinishStep() {
    const int rc = BZ2_bzCompress(&strm, BZ_FINISH);
    if (rc < 0) throw EBZCompressionError(rc);
    return rc == BZ_STREAM_END;
  }
  std::size_t TotalOut() const { return qbx::TotalOut(strm); }
  void PointOutput(std::uint8_t* at, std::size_t room) { PointBzip2Output(strm, at, room); }
};

// bzip2's decompression as the growing loop drives it.
struct Bzip2DecompressStream {
  // A first call that yields nothing stands for an empty stream.
  static constexpr bool kEmptyFirstCallEndsStream = true;
  bz_stream& strm;

  DecompressStep Step() {
    const int rc = BZ2_bzDecompress(&strm);
    if (rc < 0) Fail(DecompressFailure::kDamaged, rc);
    return rc == BZ_STREAM_END ? DecompressStep::kEnd : DecompressStep::kMore;
  }
  std::size_t TotalIn() const { return qbx::TotalIn(strm); }
  std::size_t TotalOut() const { return qbx::TotalOut(strm); }
  std::size_t AvailOut() const { return strm.avail_out; }
  void PointOutput(std::uint8_t* at, std::size_t room) { PointBzip2Output(strm, at, room); }
  [[noreturn]] void Fail(DecompressFailure failure, int library_result) {
    switch (failure) {
      case DecompressFailure::kDamaged: throw EBZDecompressionError(library_result);
      case DecompressFailure::kBeyondEstimate: throw EBZDecompressionError(BZ_OUTBUFF_FULL);
      case DecompressFailure::kTruncated: throw EBZDecompressionError(BZ_UNEXPECTED_EOF);
    }
    throw EBZDecompressionError(library_result);
  }
};

}  // namespace

void CompressBlockBzip2(const std::uint8_t* input, std::size_t n, HeapBuffer& out,
                        int blockSize100k, std::size_t& compressedSize) {
  out.reset();
  compressedSize = 0;
  if (n > std::numeric_limits<unsigned>::max()) throw EBZCompressionError(BZ_PARAM_ERROR);
  bz_stream strm = NewBzip2Stream();
  int rc = BZ2_bzCompressInit(&strm, blockSize100k, 0, 0);
  if (rc < 0) throw EBZCompressionError(rc);
  StreamEndGuard<BZ2_bzCompressEnd> guard{&strm};

  AttachInput(strm, input, n);
  Bzip2CompressStream stream{strm};
  HeapBuffer buffer;
  const std::size_t produced = CompressIntoGrowingBuffer(stream, n, buffer);
  guard.active = false;
  rc = BZ2_bzCompressEnd(&strm);
  if (rc < 0) throw EBZCompressionError(rc);
  out = std::move(buffer);
  compressedSize = produced;
}

void DecompressBlockBzip2(const std::uint8_t* input, std::size_t n, std::size_t estimate,
                          std::size_t& outSize, HeapBuffer& out) {
  out.reset();
  outSize = 0;
  if (IsOversizedCodecBlock(n, estimate)) {
    throw EBZDecompressionError(BZ_PARAM_ERROR, OversizedCodecBlockText(n, estimate));
  }
  bz_stream strm = NewBzip2Stream();
  int rc = BZ2_bzDecompressInit(&strm, 0, 0);
  if (rc < 0) throw EBZDecompressionError(rc);
  StreamEndGuard<BZ2_bzDecompressEnd> guard{&strm};
  AttachInput(strm, input, n);
  Bzip2DecompressStream stream{strm};
  HeapBuffer buffer;
  const std::size_t produced = DecompressIntoGrowingBuffer(stream, n, estimate, buffer);
  guard.active = false;
  rc = BZ2_bzDecompressEnd(&strm);
  if (rc < 0) throw EBZDecompressionError(rc);
  out = std::move(buffer);
  outSize = produced;
}

}  // namespace qbx
