// zlib and bzip2 whole-buffer calls: growth rules, error classes and texts,
// truncated input and output caps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/storage/codecs/bzip2_codec.h"
#include "engine/storage/codecs/codec_errors.h"
#include "engine/storage/codecs/compress_loop.h"
#include "engine/storage/codecs/zlib_codec.h"
#include "tests/engine/support/codec_test_data.h"

namespace qbx {
namespace {

using testing_data::RandomBytes;
using testing_data::TextBytes;

// Exercises the whole-buffer zlib and bzip2 calls directly, without the block dispatch. Each call
// fills a caller's buffer and reports the length through a reference. A nonzero estimate sets the
// output limit, while 0 means that the size is unknown. The two codecs differ on damaged input:
// truncated zlib data ends quietly with size 0, whereas bzip2 raises an exception with its own
// code.
TEST(CodecWrappers, CompressionStartsFromTheRoundedGrowthSize) {
  // The size is n + n / 10 + 12, rounded up to a multiple of 256: 1000 + 100 + 12 = 1112 becomes
  // 1280, and 0 gives 12 and so 256.
  EXPECT_EQ(InitialCompressBufferSize(1000), 1280u);
  EXPECT_EQ(InitialCompressBufferSize(0), 256u);
  EXPECT_EQ(InitialCompressBufferSize(2304), 2560u);  // 2304 + 230 + 12 = 2546
}

TEST(CodecWrappers, ZlibAndBzip2RoundTripWithAndWithoutEstimate) {
  const auto data = TextBytes(300000, 4);
  const auto random = RandomBytes(5000, 4);
  for (const auto* input : {&data, &random}) {
    HeapBuffer packed;
    std::size_t c = 0;
    CompressBlockZlib(input->data(), input->size(), packed, 6, c);
    // Runs once with the exact size and once with 0, where the output has to be sized without help
    // from the caller.
    for (std::size_t estimate : {input->size(), std::size_t{0}}) {
      HeapBuffer out;
      std::size_t size = 0;
      DecompressBlockZlib(packed.get(), c, estimate, size, out);
      ASSERT_EQ(size, input->size());
      EXPECT_EQ(0, std::memcmp(out.get(), input->data(), size));
    }
    // Reuses the buffer that still holds the zlib result, so compression has to replace earlier
    // content.
    CompressBlockBzip2(input->data(), input->size(), packed, 9, c);
    for (std::size_t estimate : {input->size(), std::size_t{0}}) {
      HeapBuffer out;
      std::size_t size = 0;
      DecompressBlockBzip2(packed.get(), c, estimate, size, out);
      ASSERT_EQ(size, input->size());
      EXPECT_EQ(0, std::memcmp(out.get(), input->data(), size));
    }
  }
}

TEST(CodecWrappers, TruncatedZlibGivesSizeZeroWithoutRaising) {
  const auto data = TextBytes(20000, 5);
  HeapBuffer packed;
  std::size_t c = 0;
  CompressBlockZlib(data.data(), data.size(), packed, 9, c);
  // Cutting one byte only damages the checksum at the end of the zlib stream, and three bytes
  // leave barely more than its header. Both count as failure, with no partial output.
  for (std::size_t cut : {c - 1, c / 2, std::size_t{3}}) {
    HeapBuffer out;
    std::size_t size = 99;
    DecompressBlockZlib(packed.get(), cut, 0, size, out);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(CodecWrappers, ZlibStreamLongerThanItsEstimateFails) {
  const auto data = TextBytes(20000, 5);
  HeapBuffer packed;
  std::size_t c = 0;
  CompressBlockZlib(data.data(), data.size(), packed, 9, c);
  HeapBuffer out;
  std::size_t size = 0;
  // One byte too few in the estimate is enough to fail: the output is not grown past it and no
  // shortened result is returned.
  DecompressBlockZlib(packed.get(), c, data.size() - 1, size, out);
  EXPECT_EQ(size, 0u);
}

TEST(CodecWrappers, TruncatedBzip2RaisesInsteadOfLooping) {
  const auto data = TextBytes(200000, 6);
  HeapBuffer packed;
  std::size_t c = 0;
  CompressBlockBzip2(data.data(), data.size(), packed, 9, c);
  for (std::size_t estimate : {data.size(), std::size_t{0}}) {
    HeapBuffer out;
    std::size_t size = 0;
    try {
      // Without its last ten bytes the stream never reaches its end mark. The decoder must notice
      // that no input is left, or it would wait for more forever.
      DecompressBlockBzip2(packed.get(), c - 10, estimate, size, out);
      EXPECT_EQ(size, 0u);  // nothing came out at all
    } catch (const EBZDecompressionError& e) {
      // bzip2's code for an unexpected end of input.
      EXPECT_EQ(e.Code(), -7);
      EXPECT_EQ(e.Message(), "error -7");
    }
    EXPECT_EQ(out, nullptr);
  }
}

TEST(CodecWrappers, Bzip2OutputIsCappedAtTheEstimate) {
  const auto data = TextBytes(50000, 6);
  HeapBuffer packed;
  std::size_t c = 0;
  CompressBlockBzip2(data.data(), data.size(), packed, 1, c);
  HeapBuffer out;
  std::size_t size = 0;
  try {
    // The stream holds 50000 bytes, so a limit of 1000 is hit early. bzip2 reports the full output
    // buffer as -8.
    DecompressBlockBzip2(packed.get(), c, 1000, size, out);
    FAIL() << "no error";
  } catch (const EBZDecompressionError& e) {
    EXPECT_EQ(e.Code(), -8);
  }
}

TEST(CodecWrappers, BadParametersRaiseTheCodecErrors) {
  const auto data = TextBytes(100, 1);
  HeapBuffer out;
  std::size_t c = 0;
  try {
    CompressBlockBzip2(data.data(), data.size(), out, 0, c);
    // FAIL returns from the test at once, so the null check at the end is reached only if both
    // calls raised.
    FAIL() << "no error";
  } catch (const EBZCompressionError& e) {
    EXPECT_EQ(e.Message(), "error -2");
  }
  try {
    CompressBlockZlib(data.data(), data.size(), out, 10, c);
    FAIL() << "no error";
  } catch (const ECompressionError& e) {
    EXPECT_EQ(e.Message(), "ZLib error -2: stream error");
  }
  EXPECT_EQ(out, nullptr);
}

// Sizes one call cannot take are refused before the input is read, so a tiny
// buffer stands in for the huge one.
TEST(CodecWrappers, BlocksBeyondOneCallRaiseTheCodecErrorOfEither) {
  // The largest value of the 32-bit counters that zlib and bzip2 use for one call. kLimit + 1
  // needs a wider size_t, as it would wrap to 0 in 32 bits.
  constexpr std::size_t kLimit = 0xFFFFFFFFu;
  const std::uint8_t byte = 0;
  const struct {
    std::size_t n;
    // An estimate equal to the limit is already refused, as the second row shows.
    std::size_t estimate;
  } sizes[] = {{kLimit + 1, 0}, {1, kLimit}, {1, kLimit + 7}};
  for (const auto& size : sizes) {
    const std::string detail = "block of " + std::to_string(size.n) + " bytes (" +
                               std::to_string(size.estimate) + " expected) is beyond the " +
                               std::to_string(kLimit) + " bytes one call takes";
    HeapBuffer out;
    std::size_t produced = 99;
    try {
      DecompressBlockZlib(&byte, size.n, size.estimate, produced, out);
      // ADD_FAILURE records the problem without leaving the test, so bzip2 and the remaining sizes
      // are still tried.
      ADD_FAILURE() << "zlib took " << size.n << " / " << size.estimate;
    } catch (const ECompressionError& e) {
      EXPECT_EQ(e.Code(), -5);
      EXPECT_EQ(e.Message(), "ZLib error -5: buffer error - " + detail);
    }
    // Preset to 99, so a 0 here shows that the length is cleared before the exception leaves the
    // call.
    EXPECT_EQ(produced, 0u);
    produced = 99;
    try {
      DecompressBlockBzip2(&byte, size.n, size.estimate, produced, out);
      ADD_FAILURE() << "bzip2 took " << size.n << " / " << size.estimate;
    } catch (const EBZDecompressionError& e) {
      EXPECT_EQ(e.Code(), -2);
      EXPECT_EQ(e.Message(), "error -2 - " + detail);
    }
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(CodecWrappers, ErrorTextsFollowZlibsTable) {
  const std::pair<int, const char*> texts[] = {
      {2, "need dictionary"}, {1, "stream end"},   {0, ""},
      {-1, "file error"},     {-2, "stream error"}, {-3, "data error"},
      {-4, "insufficient memory"}, {-5, "buffer error"}, {-6, "incompatible version"}};
  for (const auto& [code, text] : texts) EXPECT_EQ(ZlibErrorText(code), text) << code;
  // The general bzip2 error has a longer text than the compression and decompression errors above,
  // which say just "error" and the code.
  EXPECT_STREQ(EBZip2Error(1007).what(), "Compression Error 1007");
  EXPECT_STREQ(ECompressionError(-3).what(), "ZLib error -3: data error");
}

}  // namespace
}  // namespace qbx
