// Whole-buffer bzip2 calls: one input buffer in, one heap buffer out that the
// call grows itself and shrinks to the exact size at the end.
#include "engine/storage/codecs/bzip2_codec.h"

#include <bzlib.h>

#include <cstdlib>
#include <limits>

#include "engine/storage/codecs/codec_errors.h"
#include "engine/storage/codecs/zlib_codec.h"

namespace qbx {
namespace {

constexpr std::size_t kCompressGrowth = 256;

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

// Points the stream at the whole input and at the start of the output buffer.
void AttachBuffers(bz_stream& strm, const std::uint8_t* input, std::size_t n, HeapBuffer& buffer,
                   std::size_t capacity) {
  strm.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(input));
  strm.avail_in = static_cast<unsigned>(n);
  strm.next_out = reinterpret_cast<char*>(buffer.get());
  strm.avail_out = static_cast<unsigned>(capacity);
}

// Grows the output by `growth` bytes and points the stream past what it has
// already written.
void GrowOutput(bz_stream& strm, HeapBuffer& buffer, std::size_t& capacity, std::size_t growth) {
  capacity += growth;
  ResizeHeapBuffer(buffer, capacity);
  strm.next_out = reinterpret_cast<char*>(buffer.get() + TotalOut(strm));
  strm.avail_out = static_cast<unsigned>(capacity - TotalOut(strm));
}

}  // namespace

void CompressBlockBzip2(const std::uint8_t* input, std::size_t n, HeapBuffer& out,
                        int blockSize100k, std::size_t& compressedSize) {
  out.reset();
  compressedSize = 0;
  if (n > std::numeric_limits<unsigned>::max()) throw EBZCompressionError(BZ_PARAM_ERROR);
  std::size_t capacity = InitialCompressBufferSize(n);
  HeapBuffer buffer = AllocateHeapBuffer(capacity, false);

  bz_stream strm = NewBzip2Stream();
  int rc = BZ2_bzCompressInit(&strm, blockSize100k, 0, 0);
  if (rc < 0) throw EBZCompressionError(rc);
  StreamEndGuard<BZ2_bzCompressEnd> guard{&strm};

  AttachBuffers(strm, input, n, buffer, capacity);
  for (;;) {
    rc = BZ2_bzCompress(&strm, BZ_FINISH);
    if (rc < 0) throw EBZCompressionError(rc);
    if (rc == BZ_STREAM_END) break;
    GrowOutput(strm, buffer, capacity, kCompressGrowth);
  }
  const std::size_t produced = TotalOut(strm);
  guard.active = false;
  rc = BZ2_bzCompressEnd(&strm);
  if (rc < 0) throw EBZCompressionError(rc);
  ResizeHeapBuffer(buffer, produced);
  out = std::move(buffer);
  compressedSize = produced;
}

void DecompressBlockBzip2(const std::uint8_t* input, std::size_t n, std::size_t estimate,
                          std::size_t& outSize, HeapBuffer& out) {
  out.reset();
  outSize = 0;
  if (n > std::numeric_limits<unsigned>::max() || estimate >= std::numeric_limits<unsigned>::max())
    throw EBZDecompressionError(BZ_PARAM_ERROR);
  const std::size_t increment = n ? (n + 255) / 256 * 256 : 256;
  // With a known size, one spare byte tells an exact fit from a stream that
  // would run past it.
  std::size_t capacity = estimate ? estimate + 1 : increment;
  HeapBuffer buffer = AllocateHeapBuffer(capacity, false);

  bz_stream strm = NewBzip2Stream();
  int rc = BZ2_bzDecompressInit(&strm, 0, 0);
  if (rc < 0) throw EBZDecompressionError(rc);
  StreamEndGuard<BZ2_bzDecompressEnd> guard{&strm};

  AttachBuffers(strm, input, n, buffer, capacity);
  for (;;) {
    const std::size_t inBefore = TotalIn(strm);
    const std::size_t outBefore = TotalOut(strm);
    rc = BZ2_bzDecompress(&strm);
    if (rc < 0) throw EBZDecompressionError(rc);
    if (estimate && TotalOut(strm) > estimate) throw EBZDecompressionError(BZ_OUTBUFF_FULL);
    if (rc == BZ_STREAM_END) break;
    if (TotalOut(strm) == 0) break;  // nothing at all from the first call: size 0
    // A call that moves nothing would be repeated for ever: the input ended early.
    if (TotalIn(strm) == inBefore && TotalOut(strm) == outBefore)
      throw EBZDecompressionError(BZ_UNEXPECTED_EOF);
    if (strm.avail_out == 0) {
      GrowOutput(strm, buffer, capacity, increment);
    }
  }
  const std::size_t produced = TotalOut(strm);
  guard.active = false;
  rc = BZ2_bzDecompressEnd(&strm);
  if (rc < 0) throw EBZDecompressionError(rc);
  ResizeHeapBuffer(buffer, produced);
  out = std::move(buffer);
  outSize = produced;
}

}  // namespace qbx
