// Stored integers: the byte order on disk at any alignment, and values that
// come back as they went in, sign included.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/storage/disk/little_endian.h"

namespace qbx {
namespace {

// Drives the load and store helpers through raw byte pointers that move one byte at a time, so
// aligned and misaligned addresses are both met. The first test pins the byte order against
// literal arrays in both directions. The second compares a load with the store just before it,
// which any consistent byte order would pass, so it relies on the first for the layout.
TEST(LittleEndianTest, BytesAreStoredLowFirstAtAnyOffset) {
  const std::array<std::uint8_t, 8> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8};
  for (std::size_t offset = 0; offset < 8; ++offset) {
    SCOPED_TRACE(offset);
    std::vector<std::uint8_t> buffer(offset + 8, 0xAA);
    std::copy(bytes.begin(), bytes.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    const std::uint8_t* at = buffer.data() + offset;
    EXPECT_EQ(LoadUInt16LE(at), 0x0201);
    EXPECT_EQ(LoadInt32LE(at), 0x04030201);
    // The top byte 0xF8 has its high bit set, so the expected value is negative.
    EXPECT_EQ(LoadInt64LE(at), static_cast<std::int64_t>(0xF807060504030201ULL));

    std::vector<std::uint8_t> written(offset + 10, 0xAA);
    std::uint8_t* to = written.data() + offset;
    StoreInt64LE(to, static_cast<std::int64_t>(0xF807060504030201ULL));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), to));
    // The narrower stores overlay the first six bytes of the 64-bit value. Bytes 6 and 7 must
    // still read 0x07 and 0xF8, so a store wider than its type would show here.
    StoreInt32LE(to, 0x14131211);
    StoreUInt16LE(to + 4, 0x2221);
    const std::array<std::uint8_t, 8> mixed = {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x07, 0xF8};
    EXPECT_TRUE(std::equal(mixed.begin(), mixed.end(), to));
    // Nothing is written past the value.
    EXPECT_EQ(written[offset + 8], 0xAA);
    if (offset > 0) { EXPECT_EQ(written[offset - 1], 0xAA); }
  }
}

TEST(LittleEndianTest, ValuesComeBackAsStored) {
  // Nine bytes are enough for the odd offsets used below: 1 + 8 = 9, 3 + 4 = 7 and 5 + 2 = 7.
  std::uint8_t buffer[9] = {};
  for (const std::int64_t value : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 40,
                                   std::numeric_limits<std::int64_t>::min(),
                                   std::numeric_limits<std::int64_t>::max()}) {
    StoreInt64LE(buffer + 1, value);
    EXPECT_EQ(LoadInt64LE(buffer + 1), value);
  }
  for (const std::int32_t value : {0, -1, -20, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()}) {
    StoreInt32LE(buffer + 3, value);
    EXPECT_EQ(LoadInt32LE(buffer + 3), value);
  }
  for (const std::uint16_t value : {std::uint16_t{0}, std::uint16_t{0xFFFF}, std::uint16_t{0x8001}}) {
    StoreUInt16LE(buffer + 5, value);
    EXPECT_EQ(LoadUInt16LE(buffer + 5), value);
  }
}

}  // namespace
}  // namespace qbx
