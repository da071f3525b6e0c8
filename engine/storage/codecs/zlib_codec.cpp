// Whole-buffer zlib calls: one input buffer in, one heap buffer out that the
// shared loops grow and shrink to the exact size at the end.
#include "engine/storage/codecs/zlib_codec.h"

#include <zlib.h>

#include <cstdlib>
#include <limits>
#include <new>

#include "engine/storage/codecs/codec_errors.h"
#include "engine/storage/codecs/compress_loop.h"
#include "engine/storage/codecs/decompress_loop.h"

namespace qbx {
namespace {

// The version text our callers have always handed to zlib; zlib checks only
// that its major number matches.
constexpr char kZlibVersion[] = "1.1.4";

voidpf ZlibAlloc(voidpf, uInt items, uInt size) { return std::calloc(items, size); }
void ZlibFree(voidpf, voidpf address) { std::free(address); }

// Bad data is no error to our callers: the loop's failures end the call with
// an empty result instead.
struct InflateFailed {};

// zlib's deflate as the growing loop drives it.
struct DeflateStream {
  z_stream& strm;

  bool FinishStep() {
    const int rc = deflate(&strm, Z_FINISH);
    if (rc < 0) throw ECompressionError(rc);
    return rc == Z_STREAM_END;
  }
  std::size_t TotalOut() const { return strm.total_out; }
  void PointOutput(std::uint8_t* at, std::size_t room) {
    strm.next_out = at;
    strm.avail_out = static_cast<uInt>(room);
  }
};

// zlib's inflate as the growing loop drives it.
struct InflateStream {
  static constexpr bool kEmptyFirstCallEndsStream = false;
  z_stream& strm;

  DecompressStep Step() {
    const int rc = inflate(&strm, Z_NO_FLUSH);
    if (rc < 0 || rc == Z_NEED_DICT) Fail(DecompressFailure::kDamaged, rc);
    return rc == Z_STREAM_END ? DecompressStep::kEnd : DecompressStep::kMore;
  }
  std::size_t TotalIn() const { return strm.total_in; }
  std::size_t TotalOut() const { return strm.total_out; }
  std::size_t AvailOut() const { return strm.avail_out; }
  void PointOutput(std::uint8_t* at, std::size_t room) {
    strm.next_out = at;
    strm.avail_out = static_cast<uInt>(room);
  }
  [[noreturn]] void Fail(DecompressFailure, int) { throw InflateFailed{}; }
};

z_stream NewZlibStream() {
  z_stream strm{};
  strm.zalloc = ZlibAlloc;
  strm.zfree = ZlibFree;
  strm.opaque = nullptr;
  return strm;
}

}  // namespace

void CompressBlockZlib(const std::uint8_t* input, std::size_t n, HeapBuffer& out, int level,
                       std::size_t& compressedSize) {
  out.reset();
  compressedSize = 0;
  if (n > std::numeric_limits<uInt>::max()) throw ECompressionError(Z_BUF_ERROR);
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
  DeflateStream stream{strm};
  HeapBuffer buffer;
  const std::size_t produced = CompressIntoGrowingBuffer(stream, n, buffer);
  guard.active = false;
  rc = deflateEnd(&strm);
  if (rc < 0) throw ECompressionError(rc);
  out = std::move(buffer);
  compressedSize = produced;
}

void DecompressBlockZlib(const std::uint8_t* input, std::size_t n, std::size_t estimate,
                         std::size_t& outSize, HeapBuffer& out) {
  out.reset();
  outSize = 0;
  if (IsOversizedCodecBlock(n, estimate)) {
    throw ECompressionError(Z_BUF_ERROR, OversizedCodecBlockText(n, estimate));
  }
  z_stream strm = NewZlibStream();
  if (inflateInit_(&strm, kZlibVersion, static_cast<int>(sizeof(z_stream))) < 0) return;
  strm.next_in = const_cast<Bytef*>(input);
  strm.avail_in = static_cast<uInt>(n);
  InflateStream stream{strm};
  HeapBuffer buffer;
  std::size_t produced = 0;
  bool ok = true;
  try {
    produced = DecompressIntoGrowingBuffer(stream, n, estimate, buffer);
  } catch (const InflateFailed&) {
    ok = false;
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (inflateEnd(&strm) < 0) ok = false;
  if (!ok) return;
  out = std::move(buffer);
  outSize = produced;
}

}  // namespace qbx
