// Block dispatch by algorithm: what counts as compressed, and how codec
// failures come back as plain false.
#include "engine/storage/codecs/block_codec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/support/codec_test_data.h"

namespace qbx {
namespace {

// Compresses and decompresses single blocks through one entry point that picks the codec from an
// algorithm number. The compressed length travels in the block header, while the decompressed
// length goes in as the expected size and comes back as the real one. Bad settings or bad data
// give false here, where direct codec calls may raise.
TEST(BlockCodec, EachAlgorithmRoundTripsABlock) {
  const auto data = testing_data::TextBytes(30000, 51);
  const std::pair<std::uint8_t, std::uint8_t> codecs[] = {{caZLIB, 6}, {caBZIP, 2}, {caPPM, 4}};
  for (auto [algorithm, mode] : codecs) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    TQBXCompressedStreamBlockHeader header;
    HeapBuffer packed;
    ASSERT_TRUE(CompressBlock(algorithm, mode, data.data(), header, packed, data.size()));
    // Unary plus hands the check a temporary copy of the value, so it does not bind a reference to
    // the header field.
    ASSERT_GT(+header.CompressedSize, 0);
    std::size_t size = data.size();
    HeapBuffer out;
    ASSERT_TRUE(DecompressBlock(algorithm, packed.get(), static_cast<std::size_t>(header.CompressedSize), size, out));
    ASSERT_EQ(size, data.size());
    EXPECT_EQ(0, std::memcmp(out.get(), data.data(), size));
  }
}

TEST(BlockCodec, NothingToDoOrUnknownSettingsGiveFalse) {
  const auto data = testing_data::TextBytes(100, 52);
  TQBXCompressedStreamBlockHeader header;
  // A leftover value shows that even a call with nothing to compress resets the field to 0.
  header.CompressedSize = 77;
  HeapBuffer packed;
  EXPECT_FALSE(CompressBlock(caNone, 0, data.data(), header, packed, data.size()));
  EXPECT_EQ(+header.CompressedSize, 0);
  EXPECT_FALSE(CompressBlock(caZLIB, 6, data.data(), header, packed, 0));
  EXPECT_FALSE(CompressBlock(caZLIB, 10, data.data(), header, packed, data.size()));  // zlib refuses level 10
  EXPECT_FALSE(CompressBlock(caBZIP, 0, data.data(), header, packed, data.size()));   // bzip2 refuses 0
  EXPECT_FALSE(CompressBlock(caPPM, 0, data.data(), header, packed, data.size()));
  EXPECT_FALSE(CompressBlock(caPPM, 10, data.data(), header, packed, data.size()));
  EXPECT_FALSE(CompressBlock(9, 1, data.data(), header, packed, data.size()));
  // None of the refused calls may leave a buffer behind.
  EXPECT_EQ(packed, nullptr);

  std::size_t size = 100;
  HeapBuffer out;
  EXPECT_FALSE(DecompressBlock(caNone, data.data(), data.size(), size, out));
  EXPECT_FALSE(DecompressBlock(caZLIB, data.data(), 0, size, out));
  // The size is both input and output, so it is set again before the next call. A failed decode
  // then has to bring it down to 0.
  size = 100;
  EXPECT_FALSE(DecompressBlock(caBZIP, data.data(), data.size(), size, out));  // not bzip2 data
  EXPECT_EQ(size, 0u);
  size = 0;
  EXPECT_FALSE(DecompressBlock(caPPM, data.data(), data.size(), size, out));  // PPM needs the size
}

TEST(BlockCodec, IncompressibleBlocksAreStillStored) {
  const auto data = testing_data::RandomBytes(50000, 53);
  for (std::uint8_t algorithm : {caZLIB, caBZIP, caPPM}) {
    TQBXCompressedStreamBlockHeader header;
    HeapBuffer packed;
    EXPECT_TRUE(CompressBlock(algorithm, 1, data.data(), header, packed, data.size()));
    // Random data hardly shrinks: the result is at least 49500 of 50000 bytes, yet the call still
    // succeeds. Success therefore does not mean that the block became smaller.
    EXPECT_GE(static_cast<std::size_t>(header.CompressedSize), data.size() * 99 / 100);
  }
}

}  // namespace
}  // namespace qbx
