// Stored BLOB descriptors that do not fit their data: each is refused with
// the stream's own code before anything is allocated or written, and a value
// never hands out bytes beyond its size.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/support/blob_stream_support.h"
#include "tests/engine/support/codec_test_data.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using blob_testing::MakeDescriptor;
using blob_testing::ReadValue;
using blob_testing::StoredValue;
using blob_testing::WriteValue;

TEST(CompressedBLOBDescriptor, DescriptorsThatDoNotFitTheirDataAreRefused) {
  struct Case {
    const char* what;
    std::uint8_t algorithm;
    std::function<void(TQBXCompressedBLOBDescriptor&)> damage;
    std::int32_t code;
  };
  // The damage is applied to the descriptor of a value that was stored correctly, so the stored
  // bytes themselves are sound. A code of 0 means that nothing may be raised; those two rows prove
  // that the open, seek and append below work when the descriptor is right.
  const Case cases[] = {
      {"undamaged, compressed", caZLIB, [](TQBXCompressedBLOBDescriptor&) {}, 0},
      {"undamaged, plain", caNone, [](TQBXCompressedBLOBDescriptor&) {}, 0},
      {"start far beyond the data, no blocks", caZLIB,
       [](TQBXCompressedBLOBDescriptor& d) { d.StartPosition = 0x50030000; d.BlockCount = 0; }, 10103},
      {"start far beyond the data, plain", caNone,
       [](TQBXCompressedBLOBDescriptor& d) { d.StartPosition = 0x50030000; }, 10103},
      {"negative start", caZLIB, [](TQBXCompressedBLOBDescriptor& d) { d.StartPosition = -1; }, 10103},
      {"negative start, plain", caNone, [](TQBXCompressedBLOBDescriptor& d) { d.StartPosition = -20; }, 10103},
      {"negative block count", caZLIB, [](TQBXCompressedBLOBDescriptor& d) { d.BlockCount = -1; }, 10080},
      {"more blocks than stored", caZLIB, [](TQBXCompressedBLOBDescriptor& d) { d.BlockCount = 1LL << 40; }, 10082},
      {"zero block size", caZLIB, [](TQBXCompressedBLOBDescriptor& d) { d.BlockSize = 0; }, 10080},
      {"plain, longer than its data", caNone,
       [](TQBXCompressedBLOBDescriptor& d) { d.UncompressedSize = 1LL << 40; }, 10081},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 2500 bytes at 1000 a block make three stored blocks; for caNone the bytes are kept plain.
    StoredValue value =
        WriteValue(testing_data::TextBytes(2500, 7), MakeDescriptor(c.algorithm, 6, 1000));
    c.damage(value.descriptor);
    // Taken before the stream is opened, as the baseline for the growth check.
    const std::int64_t data_size = value.data->GetSize();
    EXPECT_EQ(testing_support::RaisedCode([&] {
                TQBXCompressedBLOBStream s(*value.data, false, false, value.descriptor);
                // Opening, seeking and appending all happen inside the guarded call, so a
                // descriptor that slipped past the constructor would still have to survive a write
                // at its supposed end.
                s.Seek(0, SeekOrigin::kEnd);
                s.Write("more", 4);  // an append must stay within reach of the data
              }),
              c.code);
    // The undamaged rows really append four bytes, so some growth is allowed. A write at a start
    // such as 0x50030000 would go far beyond this margin.
    EXPECT_LE(value.data->GetSize(), data_size + 1024);
  }
}

TEST(CompressedBLOBDescriptor, APlainValueStopsAtItsSize) {
  // A value of 4 bytes stored before 12 bytes of another value.
  TQBXMemoryStream data;
  data.Write("abcdEFGHIJKLMNOP", 16);
  // A plain value is accepted with a block size of 0, which for a stored compressed value is
  // refused with 10080.
  TQBXCompressedBLOBDescriptor d = MakeDescriptor(caNone, 0, 0, 0);
  d.UncompressedSize = 4;
  TQBXCompressedBLOBStream s(data, false, false, d);
  char out[16] = {};
  // Sixteen bytes are there, but the value's size of 4 limits the read, so "EFGH" and what follows
  // stay hidden. From offset 2 only 2 bytes remain.
  EXPECT_EQ(s.Read(out, 16), 4);
  EXPECT_EQ(std::string(out, 4), "abcd");
  EXPECT_EQ(s.Read(out, 16), 0);
  s.Seek(2, SeekOrigin::kBeginning);
  EXPECT_EQ(s.Read(out, 16), 2);
}

TEST(CompressedBLOBDescriptor, AValueToComeMayStartAtTheEndOfItsData) {
  TQBXMemoryStream data;
  data.Write("stored", 6);
  // The start of 6 equals the length of the data, so nothing lies behind it yet. That is valid for
  // a new value, whose first write goes there.
  TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(caZLIB, 6, 1000, 6));
  EXPECT_EQ(s.Write("new value", 9), 9);
  StoredValue kept;
  // The whole data stream is copied, prefix included, because the descriptor's start position
  // still counts from its beginning.
  kept.data->Write(data.Memory(), static_cast<std::int32_t>(data.GetSize()));
  kept.descriptor = s.Descriptor();
  const std::vector<std::uint8_t> bytes = ReadValue(kept);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new value");
}

}  // namespace
}  // namespace qbx
