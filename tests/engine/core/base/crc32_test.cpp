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
  std::vector<unsigned char> data(5000);
  for (auto& b : data) b = static_cast<unsigned char>(random());
  for (std::uint32_t initial : {0u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
    for (std::size_t length : {1u, 7u, 256u, 5000u}) {
      const auto oracle = static_cast<std::uint32_t>(~crc32(~initial & 0xFFFFFFFFu, data.data(), length));
      EXPECT_EQ(CalcBlockCRC32(initial, data.data(), length), oracle) << initial << " " << length;
    }
  }
}

TEST(BlockCRC32, ChainsAcrossPieces) {
  const char* text = "compressed blob block";
  const std::uint32_t whole = CalcBlockCRC32(0, text, 21);
  EXPECT_EQ(CalcBlockCRC32(CalcBlockCRC32(0, text, 10), text + 10, 11), whole);
}

}  // namespace
}  // namespace qbx
