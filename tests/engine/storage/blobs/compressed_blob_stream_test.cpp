// Compressed BLOB streams: round trips per algorithm and mode, block layout,
// appends, growth and truncation, damage detection.
#include "engine/storage/blobs/compressed_blob_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/base/crc32.h"
#include "tests/engine/support/blob_stream_support.h"
#include "tests/engine/support/codec_test_data.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using blob_testing::MakeDescriptor;
using blob_testing::ReadAll;
using blob_testing::ReadValue;
using blob_testing::StoredValue;
using blob_testing::WriteValue;
using testing_data::RandomBytes;
using testing_data::RepetitiveBytes;
using testing_data::TextBytes;
using testing_support::ExpectRaises;
using testing_support::RaisedCode;

struct Codec {
  const char* name;
  std::uint8_t algorithm;
  std::uint8_t mode;
};

// The rows cover both ends of the modes used for each codec; the names become test names further
// down.
const Codec kCodecs[] = {
    {"none", caNone, 0}, {"zlib 1", caZLIB, 1}, {"zlib 9", caZLIB, 9}, {"bzip2 1", caBZIP, 1},
    {"bzip2 9", caBZIP, 9}, {"ppm 1", caPPM, 1}, {"ppm 5", caPPM, 5}, {"ppm 9", caPPM, 9},
};

TEST(CompressedBLOBStream, BlockSizeForModeFollowsTheTable) {
  // Tries both ends of each step: 1 to 3, 4 to 6, and 7 upwards. Mode 0 has a size of its own, and
  // 255 shows that modes above 9 stay on the last step instead of being refused.
  const std::pair<int, int> table[] = {{0, 102400},   {1, 524288},   {3, 524288}, {4, 1048576},
                                       {6, 1048576}, {7, 1572864}, {9, 1572864}, {255, 1572864}};
  for (auto [mode, size] : table)
    EXPECT_EQ(TQBXCompressedBLOBStream::BlockSizeForMode(static_cast<std::uint8_t>(mode)), size) << mode;
}

class BLOBRoundTrip : public ::testing::TestWithParam<Codec> {};

TEST_P(BLOBRoundTrip, EdgeSizesReadBackUnchanged) {
  const Codec codec = GetParam();
  constexpr std::int32_t kBlock = 16384;
  // Sizes sit around the block limit: no block, a block with one byte, a full one, and one that
  // spills a single byte into the next. Random and repetitive data give the codecs the two
  // extremes.
  const std::pair<const char*, std::vector<std::uint8_t>> inputs[] = {
      {"empty", {}},
      {"one byte", {0x5A}},
      {"exactly one block", TextBytes(kBlock, 1)},
      {"one byte over", TextBytes(kBlock + 1, 2)},
      {"random", RandomBytes(3 * kBlock + 77, 3)},
      {"repetitive", RepetitiveBytes(5 * kBlock)},
  };
  for (const auto& [what, bytes] : inputs) {
    SCOPED_TRACE(what);
    for (std::size_t chunk : {std::size_t{0}, std::size_t{5000}}) {
      StoredValue v = WriteValue(bytes, MakeDescriptor(codec.algorithm, codec.mode, kBlock), chunk);
      EXPECT_EQ(+v.descriptor.UncompressedSize, static_cast<std::int64_t>(bytes.size()));
      // The block count is checked only for compressed values, since plain bytes are stored
      // without blocks.
      if (codec.algorithm != caNone) {
        // Rounds up: 16385 bytes give 32768 / 16384 = 2 blocks, and an empty value gives 0.
        EXPECT_EQ(+v.descriptor.BlockCount, static_cast<std::int64_t>((bytes.size() + kBlock - 1) / kBlock));
      }
      EXPECT_TRUE(ReadValue(v) == bytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, BLOBRoundTrip, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // Test names may hold only letters, digits and underscores, so "zlib 1"
                           // becomes "zlib_1".
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

class BLOBLargeRoundTrip : public ::testing::TestWithParam<Codec> {};

TEST_P(BLOBLargeRoundTrip, SeveralMegabytesReadBackAtTheDefaultBlockSize) {
  const Codec codec = GetParam();
  std::vector<std::uint8_t> bytes = TextBytes(2000000, 8);
  // Random bytes follow the text, so one value holds both well and badly compressible blocks.
  const auto random = RandomBytes(600000, 9);
  bytes.insert(bytes.end(), random.begin(), random.end());
  // A block size of 0 asks for the mode's default. The 2600000 bytes fill several blocks either
  // way: three of 1048576 for mode 5, five of 524288 for modes 1 and 2.
  StoredValue v = WriteValue(bytes, MakeDescriptor(codec.algorithm, codec.mode, 0), 700000);
  EXPECT_EQ(+v.descriptor.BlockSize, TQBXCompressedBLOBStream::BlockSizeForMode(codec.mode));
  EXPECT_TRUE(ReadValue(v) == bytes);
}

INSTANTIATE_TEST_SUITE_P(Codecs, BLOBLargeRoundTrip,
                         ::testing::Values(Codec{"zlib_5", caZLIB, 5}, Codec{"bzip2_2", caBZIP, 2},
                                           Codec{"ppm_1", caPPM, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompressedBLOBStream, NewValueWithoutBlockSizeTakesTheModesDefault) {
  TQBXMemoryStream data;
  TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(caZLIB, 5, 0));
  EXPECT_EQ(s.BlockSize(), 1048576);
  // The chosen size is also written back to the descriptor. It has to be kept there, because
  // reopening a stored value whose block size is 0 is refused.
  EXPECT_EQ(+s.Descriptor().BlockSize, 1048576);
  EXPECT_EQ(+s.Descriptor().BlockCount, 0);
}

TEST(CompressedBLOBStream, OneByteOverAMegabyteMakesTwoBlocksBackToBack) {
  // Exactly 1048576 + 1 bytes, so the second block holds a single byte.
  const auto bytes = TextBytes(1048577, 10);
  TQBXMemoryStream data;
  TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(caZLIB, 5, 0));
  ASSERT_EQ(s.Write(bytes.data(), static_cast<std::int32_t>(bytes.size())), 1048577);
  ASSERT_EQ(s.BlockCount(), 2);
  EXPECT_EQ(+s.BlockHeader(0).UncompressedSize, 1048576);
  EXPECT_EQ(+s.BlockHeader(1).UncompressedSize, 1);
  EXPECT_EQ(s.BlockStart(0), 0);
  // A block occupies its 20-byte header plus its compressed bytes, and the next one follows
  // without a gap.
  EXPECT_EQ(s.BlockStart(1), 20 + s.BlockHeader(0).CompressedSize);
  // A distance counted from the block's own start, header included, not an absolute position.
  EXPECT_EQ(+s.BlockHeader(0).NextHeaderOffset, 20 + s.BlockHeader(0).CompressedSize);
  EXPECT_EQ(data.GetSize(), 40 + s.BlockHeader(0).CompressedSize + s.BlockHeader(1).CompressedSize);
  // The checksum is taken over the block's uncompressed bytes alone, starting from 0.
  EXPECT_EQ(+s.BlockHeader(1).CRC32, CalcBlockCRC32(0, bytes.data() + 1048576, 1));
  EXPECT_GT(s.CompressionRatio(), 50.0);
}

TEST(CompressedBLOBStream, AppendingToAPartialBlockRewritesItInPlace) {
  const auto bytes = TextBytes(2500, 11);
  TQBXMemoryStream data;
  TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(caZLIB, 6, 1000));
  s.Write(bytes.data(), 2490);
  ASSERT_EQ(s.BlockCount(), 3);
  // The third block holds 490 bytes at this point. Its start is kept to show that the append
  // replaces that block where it stands.
  const std::int64_t lastStart = s.BlockStart(2);
  s.Write(bytes.data() + 2490, 10);
  EXPECT_EQ(s.BlockCount(), 3);
  EXPECT_EQ(s.BlockStart(2), lastStart);
  // 490 + 10 bytes fit the block of 1000, so the block is compressed again with both parts and no
  // fourth one is added.
  EXPECT_EQ(+s.BlockHeader(2).UncompressedSize, 500);
  EXPECT_EQ(+s.Descriptor().UncompressedSize, 2500);
  EXPECT_TRUE(ReadAll(s) == bytes);
}

TEST(CompressedBLOBStream, ReadsCrossBlockBoundariesAndStopAtTheEnd) {
  const auto bytes = TextBytes(3000, 12);
  StoredValue v = WriteValue(bytes, MakeDescriptor(caBZIP, 1, 1000));
  TQBXCompressedBLOBStream s(*v.data, false, false, v.descriptor);
  std::vector<std::uint8_t> out(1200);
  s.Seek(900, SeekOrigin::kBeginning);
  // Bytes 900 to 2099 touch all three blocks: 100 from the first, 1000 from the second and 100
  // from the third.
  ASSERT_EQ(s.Read(out.data(), 1200), 1200);
  EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + 900, 1200));
  s.Seek(-10, SeekOrigin::kEnd);
  EXPECT_EQ(s.Read(out.data(), 100), 10);
  EXPECT_EQ(s.Read(out.data(), 100), 0);
  // Seeking beyond the end is allowed and a read there gives nothing; a seek below 0 stops at 0.
  s.Seek(5000, SeekOrigin::kBeginning);
  EXPECT_EQ(s.Read(out.data(), 100), 0);
  EXPECT_EQ(s.Seek(-50, SeekOrigin::kBeginning), 0);
}

TEST(CompressedBLOBStream, WritingBelowTheEndRaisesAndChangesNothing) {
  const auto bytes = TextBytes(2500, 13);
  StoredValue v = WriteValue(bytes, MakeDescriptor(caZLIB, 6, 1000));
  // A copy, since the stream works directly on the same memory and a pointer would show any change
  // on both sides.
  const std::vector<std::uint8_t> before(v.data->Memory(), v.data->Memory() + v.data->GetSize());
  TQBXCompressedBLOBStream s(*v.data, false, false, v.descriptor);
  s.Seek(100, SeekOrigin::kBeginning);
  ExpectRaises(10084, [&] { s.Write("xyz", 3); });
  EXPECT_EQ(s.GetSize(), 2500);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), v.data->Memory()));
  EXPECT_TRUE(ReadAll(s) == bytes);
}

TEST(CompressedBLOBStream, WritingPastTheEndFillsTheGapWithZeros) {
  TQBXMemoryStream data;
  TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(caPPM, 2, 1000));
  s.Write("head", 4);
  // The seek alone stores nothing. The following write first fills bytes 4 to 2599 with zeros, and
  // the 2604 bytes then make blocks of 1000, 1000 and 604.
  s.Seek(2600, SeekOrigin::kBeginning);
  s.Write("tail", 4);
  std::vector<std::uint8_t> expected(2604, 0);
  std::memcpy(expected.data(), "head", 4);
  std::memcpy(expected.data() + 2600, "tail", 4);
  EXPECT_TRUE(ReadAll(s) == expected);
  EXPECT_EQ(s.BlockCount(), 3);
}

TEST(CompressedBLOBStream, ShrinkingToWholeBlocksKeepsTheDataStreamLength) {
  const auto bytes = TextBytes(3500, 14);
  TQBXMemoryStream data;
  TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(caZLIB, 6, 1000));
  s.Write(bytes.data(), 3500);
  const std::int64_t length = data.GetSize();
  // 2000 falls on a block boundary, so no block has to be compressed again. Only the counts
  // change, and the bytes of the dropped blocks stay behind the value.
  s.SetSize(2000);
  EXPECT_EQ(data.GetSize(), length);
  EXPECT_EQ(s.BlockCount(), 2);
  EXPECT_EQ(+s.Descriptor().BlockCount, 2);
  EXPECT_EQ(+s.Descriptor().UncompressedSize, 2000);
  EXPECT_TRUE(ReadAll(s) == std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 2000));
}

TEST(CompressedBLOBStream, ShrinkingInsideABlockRecompressesItAndCutsTheStream) {
  const auto bytes = TextBytes(3500, 15);
  TQBXMemoryStream data;
  TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(caBZIP, 3, 1000));
  s.Write(bytes.data(), 3500);
  // 1234 lies in the second block, which is compressed again with its first 234 bytes. Here the
  // data stream does end right after that block, unlike a cut on a boundary.
  s.SetSize(1234);
  ASSERT_EQ(s.BlockCount(), 2);
  EXPECT_EQ(+s.BlockHeader(1).UncompressedSize, 234);
  EXPECT_EQ(data.GetSize(), s.BlockStart(1) + 20 + s.BlockHeader(1).CompressedSize);
  EXPECT_EQ(s.GetPosition(), 1234);  // the position was past the new end
  const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + 1234);
  EXPECT_TRUE(ReadAll(s) == head);
  TQBXCompressedBLOBDescriptor d = s.Descriptor();
  StoredValue reopened;
  // Reading from a separate copy shows that the bytes and the descriptor are enough, without
  // anything the shrinking stream keeps in memory.
  reopened.data->Write(data.Memory(), static_cast<std::int32_t>(data.GetSize()));
  reopened.descriptor = d;
  EXPECT_TRUE(ReadValue(reopened) == head);
}

TEST(CompressedBLOBStream, GrowingAppendsZeros) {
  TQBXMemoryStream data;
  TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(caPPM, 1, 1000));
  s.Write("abc", 3);
  // Adds 2500 zeros after "abc"; the first block is filled up before new ones begin, giving 1000,
  // 1000 and 503.
  s.SetSize(2503);
  std::vector<std::uint8_t> expected(2503, 0);
  std::memcpy(expected.data(), "abc", 3);
  EXPECT_TRUE(ReadAll(s) == expected);
  EXPECT_EQ(+s.Descriptor().BlockCount, 3);
}

TEST(CompressedBLOBStream, UncompressedValueIsAWindowOnTheDataStream) {
  TQBXMemoryStream data;
  const std::vector<std::uint8_t> prefix(100, 0xEE);
  data.Write(prefix.data(), 100);
  // The value starts at byte 100 of the data, and its own positions count from there.
  TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(caNone, 0, 1000, 100));
  s.Write("hello world", 11);
  // 100 + 11: a plain value has no block header.
  EXPECT_EQ(data.GetSize(), 111);
  EXPECT_EQ(0, std::memcmp(data.Memory() + 100, "hello world", 11));
  s.Seek(6, SeekOrigin::kBeginning);
  // Overwriting in the middle works here, while a compressed value refuses it with 10084.
  s.Write("WORLD", 5);
  EXPECT_EQ(0, std::memcmp(data.Memory() + 100, "hello WORLD", 11));
  char out[5];
  s.Seek(0, SeekOrigin::kBeginning);
  EXPECT_EQ(s.Read(out, 5), 5);
  EXPECT_EQ(0, std::memcmp(out, "hello", 5));
  s.SetSize(5);
  // Shrinking cuts the data stream right after the value, 100 + 5 bytes.
  EXPECT_EQ(data.GetSize(), 105);
  EXPECT_EQ(s.CompressionRatio(), 0.0);
}

TEST(CompressedBLOBStream, UncompressedValueLongerThanItsDataIsRefusedUnlessShortIsAllowed) {
  TQBXMemoryStream data;
  data.Write("abcdef", 6);
  // The value starts at byte 2 of 6, so only 4 bytes exist although the size set next claims 10.
  TQBXCompressedBLOBDescriptor d = MakeDescriptor(caNone, 0, 1000, 2);
  d.UncompressedSize = 10;
  ExpectRaises(10081, [&] { TQBXCompressedBLOBStream s(data, false, false, d); });
  // The second argument allows a short value: the size is reduced to what is there instead of
  // raising 10081.
  TQBXCompressedBLOBStream s(data, true, false, d);
  EXPECT_EQ(s.GetSize(), 4);
  EXPECT_TRUE(ReadAll(s) == (std::vector<std::uint8_t>{'c', 'd', 'e', 'f'}));
}

// A three-block value for the damage tests.
StoredValue ThreeBlocks(std::uint8_t algorithm, std::uint8_t mode) {
  // Gives blocks of 1000, 1000 and 500 bytes. Tests that compare contents build the same bytes
  // again from the arguments 2500 and 16, so those have to change together.
  return WriteValue(TextBytes(2500, 16), MakeDescriptor(algorithm, mode, 1000));
}

// Opens a stream just to learn where a block's header begins. Opening checks the headers, so this
// has to be called before they are damaged.
std::int64_t BlockStartOf(StoredValue& v, int block) {
  TQBXCompressedBLOBStream s(*v.data, false, false, v.descriptor);
  return s.BlockStart(block);
}

TEST(CompressedBLOBStream, AFlippedByteInABlockIsDetectedWhenThatBlockIsRead) {
  const auto bytes = TextBytes(2500, 16);
  for (const Codec& codec : {Codec{"zlib", caZLIB, 6}, Codec{"bzip2", caBZIP, 1}, Codec{"ppm", caPPM, 3}}) {
    StoredValue clean = ThreeBlocks(codec.algorithm, codec.mode);
    const std::int64_t start = BlockStartOf(clean, 1);
    std::int32_t c;
    // The first four bytes of a header are the compressed size, copied because the address need
    // not be aligned for an integer.
    std::memcpy(&c, clean.data->Memory() + start, 4);
    // Flips roughly seven places spread over the block. The max keeps the step at 1 when c is
    // below 7, where c / 7 would be 0 and the loop would not end.
    for (std::int32_t offset = 0; offset < c; offset += std::max(1, c / 7)) {
      SCOPED_TRACE(std::string(codec.name) + " offset " + std::to_string(offset));
      // A new value for each offset, so the flips do not pile up.
      StoredValue v = ThreeBlocks(codec.algorithm, codec.mode);
      v.data->Memory()[start + 20 + offset] ^= 0x5A;
      TQBXCompressedBLOBStream s(*v.data, false, false, v.descriptor);
      std::vector<std::uint8_t> out(1000);
      s.Seek(1000, SeekOrigin::kBeginning);
      const std::int32_t code = RaisedCode([&] { s.Read(out.data(), 10); });
      // Which check notices the flip depends on where it falls: the codec may stop, the length may
      // be wrong (10088), or only the checksum may differ (10089).
      EXPECT_TRUE(code == 10087 || code == 10088 || code == 10089) << code;
      // The blocks on both sides must still read correctly through the same stream, so a failed
      // read may neither spoil its state nor leave the bad block behind as valid.
      s.Seek(0, SeekOrigin::kBeginning);
      ASSERT_EQ(s.Read(out.data(), 1000), 1000);
      EXPECT_EQ(0, std::memcmp(out.data(), bytes.data(), 1000));
      s.Seek(2000, SeekOrigin::kBeginning);
      ASSERT_EQ(s.Read(out.data(), 500), 500);
      EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + 2000, 500));
    }
  }
}

TEST(CompressedBLOBStream, AWrongChecksumRaises10089) {
  StoredValue v = ThreeBlocks(caZLIB, 6);
  // The checksum is at offset 8 of the header. Changing one bit there leaves the compressed data
  // intact, so only the comparison can fail.
  v.data->Memory()[BlockStartOf(v, 2) + 8] ^= 1;
  TQBXCompressedBLOBStream s(*v.data, false, false, v.descriptor);
  s.Seek(2100, SeekOrigin::kBeginning);
  char b;
  ExpectRaises(10089, [&] { s.Read(&b, 1); });
}

TEST(CompressedBLOBStream, AWrongUncompressedSizeRaises10088) {
  StoredValue v = ThreeBlocks(caBZIP, 1);
  std::uint8_t* u = v.data->Memory() + BlockStartOf(v, 2) + 4;  // last block: 500 -> 501
  // 500 is 0x01F4, so adding 1 to the low byte gives 0x01F5 without a carry.
  u[0] = static_cast<std::uint8_t>(u[0] + 1);
  // Keeps the total in step with the headers, 1000 + 1000 + 501, so the stream opens and the error
  // comes from decoding the block.
  v.descriptor.UncompressedSize = 2501;
  TQBXCompressedBLOBStream s(*v.data, false, false, v.descriptor);
  s.Seek(2100, SeekOrigin::kBeginning);
  char b;
  ExpectRaises(10088, [&] { s.Read(&b, 1); });
}

TEST(CompressedBLOBStream, DamagedHeadersAreRefusedWhenLoaded) {
  // An inner block that claims more than the block size.
  StoredValue v = ThreeBlocks(caZLIB, 6);
  // Byte 4 is the low byte of the uncompressed size: 1000 is 0x03E8, and 0x03FF makes it 1023,
  // above the block size of 1000.
  v.data->Memory()[4] = 0xFF;
  ExpectRaises(10083, [&] { TQBXCompressedBLOBStream s(*v.data, false, false, v.descriptor); });
  // A distance that points back inside the block's own bytes.
  StoredValue w = ThreeBlocks(caZLIB, 6);
  // Bytes 12 to 19 hold the distance to the next header. Zero would lead back to this same block.
  std::memset(w.data->Memory() + 12, 0, 8);
  ExpectRaises(10083, [&] { TQBXCompressedBLOBStream s(*w.data, false, false, w.descriptor); });
  // A negative compressed size.
  StoredValue x = ThreeBlocks(caBZIP, 1);
  // Byte 3 is the top byte of the compressed size, and 0x80 sets its sign bit.
  x.data->Memory()[3] = 0x80;
  ExpectRaises(10083, [&] { TQBXCompressedBLOBStream s(*x.data, false, false, x.descriptor); });
  // A distance far past the end of the data stream.
  StoredValue z = ThreeBlocks(caZLIB, 6);
  // Together with the next line this makes the largest positive 64-bit distance. It does not point
  // backwards, so the code is 10082 for missing data and not 10083.
  std::memset(z.data->Memory() + 12, 0xFF, 7);
  z.data->Memory()[19] = 0x7F;
  ExpectRaises(10082, [&] { TQBXCompressedBLOBStream s(*z.data, false, false, z.descriptor); });
  // An existing compressed value without a block size.
  StoredValue y = ThreeBlocks(caZLIB, 6);
  y.descriptor.BlockSize = 0;
  ExpectRaises(10080, [&] { TQBXCompressedBLOBStream s(*y.data, false, false, y.descriptor); });
}

TEST(CompressedBLOBStream, AShortDataStreamRaises10082UnlessShortIsAllowed) {
  const auto bytes = TextBytes(2500, 16);
  StoredValue v = ThreeBlocks(caZLIB, 6);
  // Takes 5 bytes off the last block, whose header stays whole.
  v.data->SetSize(v.data->GetSize() - 5);
  ExpectRaises(10082, [&] { TQBXCompressedBLOBStream s(*v.data, false, false, v.descriptor); });
  TQBXCompressedBLOBStream s(*v.data, true, false, v.descriptor);
  // With short data allowed, the incomplete block is dropped as a whole, leaving 2 blocks and 2000
  // bytes; the descriptor is corrected to match.
  EXPECT_EQ(+s.Descriptor().BlockCount, 2);
  EXPECT_EQ(s.GetSize(), 2000);
  EXPECT_TRUE(ReadAll(s) == std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 2000));

  StoredValue w = ThreeBlocks(caZLIB, 6);
  w.descriptor.BlockCount = 5;  // more blocks than stored
  ExpectRaises(10082, [&] { TQBXCompressedBLOBStream t(*w.data, false, false, w.descriptor); });
  TQBXCompressedBLOBStream t(*w.data, true, false, w.descriptor);
  // The three blocks that exist are kept in full, and the two claimed beyond them are ignored.
  EXPECT_EQ(t.GetSize(), 2500);
}

TEST(CompressedBLOBStream, PPMBlocksDecodeWithTheSettingsOfTheirOwnHeader) {
  const auto bytes = TextBytes(5000, 17);
  StoredValue v = WriteValue(bytes, MakeDescriptor(caPPM, 9, 2000));
  // Reading with the settings of mode 1 would not decode blocks written with mode 9, so each block
  // has to carry its own.
  v.descriptor.CompressionMode = 1;  // the field's mode has changed since
  EXPECT_TRUE(ReadValue(v) == bytes);
}

TEST(CompressedBLOBStream, AnUnknownAlgorithmCannotStoreABlock) {
  TQBXMemoryStream data;
  // Opening does not raise for an algorithm that does not exist; the error comes with the first
  // block to be stored. A PPM mode of 10 is refused at the same point with the same code.
  TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(7, 1, 1000));
  ExpectRaises(10085, [&] { s.Write("abc", 3); });
  TQBXCompressedBLOBStream p(data, false, true, MakeDescriptor(caPPM, 10, 1000));
  ExpectRaises(10085, [&] { p.Write("abc", 3); });
}

}  // namespace
}  // namespace qbx
