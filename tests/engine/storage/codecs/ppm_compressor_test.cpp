// PPM compressor: round trips over orders and data kinds, the header word,
// model restarts when memory runs out, and damaged or foreign streams.
#include "engine/storage/codecs/ppm_compressor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/storage/codecs/ppm_model.h"
#include "tests/engine/support/codec_test_data.h"

namespace qbx {
namespace {

using testing_data::RandomBytes;
using testing_data::RepetitiveBytes;
using testing_data::TextBytes;

// Packs data with the PPM compressor, unpacks it and compares the result, over many orders, memory
// sizes and kinds of input. This helper covers the usual path, while another one further down
// drives the model and range coder directly to count model restarts. Order and memory are stored
// in the stream's first four bytes, so decompression takes neither as an argument. Failures show
// up as a length of 0.
std::vector<std::uint8_t> RoundTrip(const std::vector<std::uint8_t>& data, int order, int memoryMB,
                                    std::size_t* compressedSize = nullptr) {
  std::vector<std::uint8_t> packed;
  const std::size_t c = PPMCompress(data.data(), data.size(), packed, order, memoryMB);
  // The header word alone takes four bytes, so a real stream has to be longer.
  EXPECT_GT(c, 4u);
  EXPECT_EQ(c, packed.size());
  if (compressedSize) *compressedSize = c;
  std::vector<std::uint8_t> out(data.size() + 1);
  const std::size_t d = PPMDecompress(packed.data(), packed.size(), out.data(), data.size());
  // Trimming to the decoded length makes a short or failed decode differ from the input in size,
  // so the caller's comparison catches it.
  out.resize(d);
  return out;
}

TEST(PPMCompressor, ModeTableGivesOrderAndMemory) {
  // One {order, megabytes} pair per mode, starting with mode 1 at index 0. Modes 7 to 9 raise the
  // order, and 8 and 9 share the same memory size.
  const int expected[9][2] = {{2, 2},  {3, 3},  {4, 7},   {5, 16},  {7, 30},
                              {8, 30}, {10, 45}, {13, 100}, {16, 100}};
  for (int mode = 1; mode <= 9; ++mode) {
    PPMModeSettings s{};
    ASSERT_TRUE(PPMSettingsForMode(mode, s));
    EXPECT_EQ(s.maxOrder, expected[mode - 1][0]);
    EXPECT_EQ(s.memoryMB, expected[mode - 1][1]);
  }
  PPMModeSettings s{};
  EXPECT_FALSE(PPMSettingsForMode(0, s));
  EXPECT_FALSE(PPMSettingsForMode(10, s));
}

TEST(PPMCompressor, HeaderWordCarriesOrderMemoryAndVariant) {
  const std::vector<std::uint8_t> data = {'x'};
  std::vector<std::uint8_t> packed;
  ASSERT_GT(PPMCompress(data.data(), 1, packed, 16, 100), 0u);
  const std::uint32_t w = packed[0] | packed[1] << 8 | packed[2] << 16 | packed[3] << 24;
  // Order minus 1 fills bits 0 to 3, megabytes minus 1 bits 4 to 11, and the variant the top four.
  // Order 16 with 100 MB gives 15 + 1584 + 0x6000 = 0x663F, stored low byte first.
  EXPECT_EQ(w, 15u | (99u << 4) | 0x6000u);
}

struct RoundTripCase {
  const char* name;
  std::vector<std::uint8_t> data;
};

class PPMRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(PPMRoundTrip, EveryDataKindDecodesToItself) {
  PPMModeSettings s{};
  ASSERT_TRUE(PPMSettingsForMode(GetParam(), s));
  const RoundTripCase cases[] = {
      {"one byte", {0x41}},
      {"two bytes", {0x00, 0xFF}},
      {"random", RandomBytes(40000, 7)},
      {"repetitive", RepetitiveBytes(60000)},
      {"text", TextBytes(120000, 3)},
      {"all zero", std::vector<std::uint8_t>(30000, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RoundTrip(c.data, s.maxOrder, s.memoryMB), c.data);
  }
}

// The upper end of Range is excluded, so this runs modes 1 to 9.
INSTANTIATE_TEST_SUITE_P(Modes, PPMRoundTrip, ::testing::Range(1, 10));

TEST(PPMCompressor, OrdersOutsideTheModeTableRoundTrip) {
  const auto data = TextBytes(50000, 11);
  // These are the orders from 1 to 16 that no mode selects, each run with just 1 MB of model.
  for (int order : {1, 6, 9, 11, 12, 14, 15}) {
    SCOPED_TRACE(order);
    EXPECT_EQ(RoundTrip(data, order, 1), data);
  }
}

TEST(PPMCompressor, TextCompressesAndRandomStaysNearItsSize) {
  std::size_t c = 0;
  const auto text = TextBytes(200000, 5);
  RoundTrip(text, 5, 16, &c);
  EXPECT_LT(c, text.size() / 3);
  const auto random = RandomBytes(200000, 5);
  RoundTrip(random, 5, 16, &c);
  // Random data may grow a little, to below 210050 bytes for 200000.
  EXPECT_LT(c, random.size() + random.size() / 20 + 50);
}

// Codes data with a model of its own and decodes it again, checking that the
// decoder restarted its model exactly as often as the encoder.
std::uint32_t RestartsOfRoundTrip(const std::vector<std::uint8_t>& data, int order, int memoryMB) {
  std::vector<std::uint8_t> packed;
  ppm::Model encoder;
  EXPECT_TRUE(encoder.Start(order, memoryMB));
  {
    ppm::RangeEncoder rc(packed);
    for (std::uint8_t b : data) encoder.EncodeSymbol(rc, b);
    // The symbol -1 marks the end of the data. The decoder sees it as a negative value and stops
    // there.
    encoder.EncodeSymbol(rc, -1);
    // The range coder still holds back its last bytes, and without the flush the stream would lack
    // its end.
    rc.Flush();
  }
  ppm::Model decoder;
  EXPECT_TRUE(decoder.Start(order, memoryMB));
  ppm::RangeDecoder rd(packed.data(), packed.size());
  std::vector<std::uint8_t> out;
  // Decoding comes before the size check, so after the last byte the end mark is still read. The
  // size limit stops a decoder that has lost its way and never meets the mark.
  for (int s; (s = decoder.DecodeSymbol(rd)) >= 0 && out.size() <= data.size();)
    out.push_back(static_cast<std::uint8_t>(s));
  // Both sides must restart at the same symbol, since from then on their predictions would differ
  // and the remaining data would decode wrongly.
  EXPECT_EQ(decoder.RestartCount(), encoder.RestartCount());
  EXPECT_TRUE(out == data);
  return encoder.RestartCount();
}

TEST(PPMCompressor, ModelRestartsWhenMemoryRunsOutAndStillRoundTrips) {
  // Mode 1 keeps 2 MB of model: megabytes of mixed data exhaust it.
  std::vector<std::uint8_t> data = TextBytes(2500000, 21);
  const auto random = RandomBytes(300000, 22);
  // Random bytes after the text bring in many contexts not seen before, which uses up model memory
  // faster.
  data.insert(data.end(), random.begin(), random.end());
  EXPECT_GT(RestartsOfRoundTrip(data, 2, 2), 0u);
}

TEST(PPMCompressor, HighOrderModelInOneMegabyteRestartsOftenAndRoundTrips) {
  EXPECT_GT(RestartsOfRoundTrip(TextBytes(700000, 31), 12, 1), 3u);
}

TEST(PPMCompressor, StreamOfAnotherVariantDecodesToNothing) {
  const auto data = TextBytes(1000, 1);
  std::vector<std::uint8_t> packed;
  ASSERT_GT(PPMCompress(data.data(), data.size(), packed, 4, 7), 0u);
  std::vector<std::uint8_t> out(data.size());
  // Keeps the low half of the byte, which belongs to the memory size, and changes only the variant
  // in the high half.
  packed[1] = static_cast<std::uint8_t>((packed[1] & 0x0F) | 0x70);  // variant 7
  EXPECT_EQ(PPMDecompress(packed.data(), packed.size(), out.data(), out.size()), 0u);
  // Three bytes cannot hold the header word.
  EXPECT_EQ(PPMDecompress(packed.data(), 3, out.data(), out.size()), 0u);
}

TEST(PPMCompressor, StreamLongerThanTheOutputFails) {
  const auto data = TextBytes(1000, 2);
  std::vector<std::uint8_t> packed;
  ASSERT_GT(PPMCompress(data.data(), data.size(), packed, 4, 7), 0u);
  std::vector<std::uint8_t> out(data.size());
  // With room for 999 of 1000 bytes the result is 0, not a shortened block. The same stream
  // decodes once the exact size is given.
  EXPECT_EQ(PPMDecompress(packed.data(), packed.size(), out.data(), data.size() - 1), 0u);
  EXPECT_EQ(PPMDecompress(packed.data(), packed.size(), out.data(), data.size()), data.size());
}

TEST(PPMCompressor, InvalidOrderOrMemoryFails) {
  const std::vector<std::uint8_t> data(10, 1);
  std::vector<std::uint8_t> packed;
  // Accepted orders end at 16 and memory at 256 MB. Stored minus 1, these are the largest values
  // that fit the four and eight bits of the header.
  EXPECT_EQ(PPMCompress(data.data(), data.size(), packed, 0, 2), 0u);
  EXPECT_EQ(PPMCompress(data.data(), data.size(), packed, 17, 2), 0u);
  EXPECT_EQ(PPMCompress(data.data(), data.size(), packed, 2, 0), 0u);
  EXPECT_EQ(PPMCompress(data.data(), data.size(), packed, 2, 257), 0u);
}

TEST(PPMCompressor, DamagedStreamsNeverOverrunOrHang) {
  const auto data = TextBytes(4000, 9);
  std::vector<std::uint8_t> packed;
  ASSERT_GT(PPMCompress(data.data(), data.size(), packed, 5, 16), 0u);
  std::mt19937 rng(99);
  std::vector<std::uint8_t> out(data.size());
  for (int trial = 0; trial < 40; ++trial) {
    auto damaged = packed;
    // Positions start at 4, so the header stays intact and the damage reaches the coded data.
    const std::size_t at = 4 + rng() % (damaged.size() - 4);
    // The XOR value lies between 1 and 255 and never is 0, so the chosen byte really changes.
    damaged[at] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    const std::size_t d = PPMDecompress(damaged.data(), damaged.size(), out.data(), out.size());
    // Damaged data may decode to wrong bytes or fail with 0. Only the limit on the length is
    // certain, so nothing else is checked.
    EXPECT_LE(d, out.size());
  }
  // Truncated: the missing bytes read as all ones.
  const std::size_t d = PPMDecompress(packed.data(), packed.size() / 2, out.data(), out.size());
  EXPECT_LE(d, out.size());
}

}  // namespace
}  // namespace qbx
