// Whole-buffer zlib calls: one input buffer in, one heap buffer out that the
// call grows itself (256 bytes at a time while compressing, by the rounded
// input size while inflating) and shrinks to the exact size at the end.
#include "engine/storage/codecs/zlib_codec.h"

#include <zlib.h>

#include <cstdlib>
#include <limits>

#include "engine/storage/codecs/codec_errors.h"

namespace qbx {
namespace {

// The version text our callers have always handed to zlib; zlib checks only
// that its major number matches.
constexpr char kZlibVersion[] = "1.1.4";
constexpr std::size_t kCompressGrowth = 256;

voidpf ZlibAlloc(voidpf, uInt items, uInt size) { return std::calloc(items, size); }
void ZlibFree(voidpf, voidpf address) { std::free(address); }

std::size_t RoundUp256(std::size_t n) { return (n + 255) / 256 * 256; }

z_stream NewZlibStream() {
  z_stream strm{};
  strm.zalloc = ZlibAlloc;
  strm.zfree = ZlibFree;
  strm.opaque = nullptr;
  return strm;
}

}  // namespace

std::size_t InitialCompressBufferSize(std::size_t n) { return RoundUp256(n + n / 10 + 12); }

void CompressBlockZlib(const std::uint8_t* input, std::size_t n, HeapBuffer& out, int level,
                       std::size_t& compressedSize) {
  out.reset();
  compressedSize = 0;
  if (n > std::numeric_limits<uInt>::max()) throw ECompressionError(Z_BUF_ERROR);
  std::size_t capacity = InitialCompressBufferSize(n);
  HeapBuffer buffer = AllocateHeapBuffer(capacity, true);

  z_stream strm = NewZlibStream();
  int rc = deflateInit_(&strm, level, kZlibVersion, static_cast<int>(sizeof(z_stream)));
  if (rc < 0) throw ECompressionError(rc);
  struct DeflateGuard {
    z_stream* s;
    bool active = true;
    ~DeflateGuard() {
      if (active) deflateEnd(s);
    }
  } guard{&strm};

  strm.next_in = const_cast<Bytef*>(input);
  strm.avail_in = static_cast<uInt>(n);
  strm.next_out = buffer.get();
  strm.avail_out = static_cast<uInt>(capacity);
  for (;;) {
    rc = deflate(&strm, Z_FINISH);
    if (rc < 0) throw ECompressionError(rc);
    if (rc == Z_STREAM_END) break;
    capacity += kCompressGrowth;
    ResizeHeapBuffer(buffer, capacity);
    strm.next_out = buffer.get() + strm.total_out;
    strm.avail_out = static_cast<uInt>(capacity - strm.total_out);
  }
  const std::size_t produced = strm.total_out;
  guard.active = false;
  rc = deflateEnd(&strm);
  if (rc < 0) throw ECompressionError(rc);
  ResizeHeapBuffer(buffer, produced);
  out = std::move(buffer);
  compressedSize = produced;
}

void DecompressBlockZlib(const std::uint8_t* input, std::size_t n, std::size_t estimate,
                         std::size_t& outSize, HeapBuffer& out) {
  out.reset();
  outSize = 0;
  if (n > std::numeric_limits<uInt>::max() || estimate >= std::numeric_limits<uInt>::max()) return;
  const std::size_t increment = n ? RoundUp256(n) : 256;
  // With a known size, one spare byte tells an exact fit from a stream that
  // would run past it.
  std::size_t capacity = estimate ? estimate + 1 : increment;
  HeapBuffer buffer;
  try {
    buffer = AllocateHeapBuffer(capacity, false);
  } catch (const std::bad_alloc&) {
    return;
  }

  z_stream strm = NewZlibStream();
  if (inflateInit_(&strm, kZlibVersion, static_cast<int>(sizeof(z_stream))) < 0) return;
  strm.next_in = const_cast<Bytef*>(input);
  strm.avail_in = static_cast<uInt>(n);
  strm.next_out = buffer.get();
  strm.avail_out = static_cast<uInt>(capacity);
  bool ok = false;
  for (;;) {
    const uLong inBefore = strm.total_in;
    const uLong outBefore = strm.total_out;
    const int rc = inflate(&strm, Z_NO_FLUSH);
    if (rc < 0 || rc == Z_NEED_DICT) break;
    if (estimate && strm.total_out > estimate) break;
    if (rc == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (strm.total_in == inBefore && strm.total_out == outBefore) break;  // no progress: truncated
    if (strm.avail_out == 0) {
      capacity += increment;
      try {
        ResizeHeapBuffer(buffer, capacity);
      } catch (const std::bad_alloc&) {
        break;
      }
      strm.next_out = buffer.get() + strm.total_out;
      strm.avail_out = static_cast<uInt>(capacity - strm.total_out);
    }
  }
  const std::size_t produced = strm.total_out;
  if (inflateEnd(&strm) < 0) ok = false;
  if (!ok) return;
  try {
    ResizeHeapBuffer(buffer, produced);
  } catch (const std::bad_alloc&) {
    return;
  }
  out = std::move(buffer);
  outSize = produced;
}

}  // namespace qbx
