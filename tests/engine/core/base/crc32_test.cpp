// The block CRC against zlib's CRC-32: CalcBlockCRC32(c, b, n) == ~crc32(~c, b, n).
#include "engine/core/base/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace qbx {
namespace {

TEST(BlockCRC32, StandardCheckValue) {
  const char* digits = "123456789";
  EXPECT_EQ(~CalcBlockCRC32(0xFFFFFFFFu, digits, 9), 0xCBF43926u);
}

TEST(BlockCRC32, NilBufferOrEmptyCountReturnsInitialValue) {
  EXPECT_EQ(CalcBlockCRC32(0x1234u, nullptr, 10), 0x1234u);
  EXPECT_EQ(CalcBlockCRC32(0x1234u, "x", 0), 0x1234u);
  EXPECT_EQ(CalcBlockCRC32(0x1234u, "x", -1), 0x1234u);
}

TEST(BlockCRC32, MatchesZlibThroughTheInversionIdentity) {
  std::mt19937 random(7);
  std::vector<unsigned char> data(70'000);
  for (auto& b : data) b = static_cast<unsigned char>(random());
  // Odd lengths and offsets reach the unaligned head and tail of a word-at-a-time loop;
  // lengths about 64 and 16 bytes apart meet the edges of the folding of long blocks
  // (four lanes of 16 bytes, then single lanes, then the bytes left).
  const std::size_t lengths[] = {0,  1,  2,  3,  7,   8,   15,  16,   31,   33,   63,   64,     65,
                                 79, 80, 81, 127, 128, 143, 255, 256, 257, 1023, 4096, 4116, 5000, 65'537};
  const std::size_t offsets[] = {0, 1, 3};
  for (std::uint32_t initial : {0u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
    for (std::size_t offset : offsets) {
      for (std::size_t length : lengths) {
        const unsigned char* block = data.data() + offset;
        const auto oracle = static_cast<std::uint32_t>(
            ~crc32(~initial & 0xFFFFFFFFu, block, static_cast<uInt>(length)));
        EXPECT_EQ(CalcBlockCRC32(initial, block, static_cast<std::int64_t>(length)), oracle)
            << initial << " " << offset << " " << length;
      }
    }
  }
}

TEST(BlockCRC32, MatchesZlibOnRandomBlocks) {
  std::mt19937 random(13);
  std::uniform_int_distribution<std::size_t> length_of(0, 9000);
  for (int block = 0; block < 200; ++block) {
    std::vector<unsigned char> data(length_of(random));
    for (auto& b : data) b = static_cast<unsigned char>(random());
    const std::uint32_t initial = static_cast<std::uint32_t>(random());
    const auto oracle = static_cast<std::uint32_t>(
        ~crc32(~initial & 0xFFFFFFFFu, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(CalcBlockCRC32(initial, data.data(), static_cast<std::int64_t>(data.size())), oracle)
        << "length " << data.size();
  }
}

TEST(BlockCRC32, ChainsAcrossPieces) {
  const char* text = "compressed blob block";
  const std::uint32_t whole = CalcBlockCRC32(0, text, 21);
  EXPECT_EQ(CalcBlockCRC32(CalcBlockCRC32(0, text, 10), text + 10, 11), whole);
}

}  // namespace
}  // namespace qbx
