// A shared mapping of a few bytes of a file follows writes made through
// other descriptors, wherever in the file the bytes lie.
#include "platform/mapped_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/temporary_folder.h"

namespace platform {
namespace {

TEST(MappedBytesTest, ReadsWhatAnotherDescriptorWritesAtAnyOffset) {
  tvn::test_support::TemporaryFolder folder{"qbx_map"};
  const std::string path = folder.File("data.bin");
  FileHandle writer;
  ASSERT_TRUE(writer.Open(path, FileOpenMode::kCreateTruncate));
  ASSERT_EQ(writer.WriteAt(0, std::vector<std::uint8_t>(3 * 4096, 0).data(), 3 * 4096), 3 * 4096);
  FileHandle reader;
  ASSERT_TRUE(reader.Open(path, FileOpenMode::kReadOnly));
  // At the start, inside a page, and across a page boundary.
  for (const std::int64_t offset : {std::int64_t{0}, std::int64_t{298 + 22}, std::int64_t{4094}}) {
    MappedBytes bytes;
    ASSERT_TRUE(bytes.Map(reader.fd(), offset, 4)) << offset;
    EXPECT_EQ(bytes.LoadUInt32LE(0), 0u) << offset;
    const std::uint8_t value[4] = {0x04, 0x03, 0x02, 0x01};
    ASSERT_EQ(writer.WriteAt(offset, value, 4), 4);
    EXPECT_EQ(bytes.LoadUInt32LE(0), 0x01020304u) << offset;
    ASSERT_EQ(writer.WriteAt(offset, std::vector<std::uint8_t>(4, 0).data(), 4), 4);
  }
  MappedBytes refused;
  FileError error;
  EXPECT_FALSE(refused.Map(-1, 0, 4, &error));
  EXPECT_FALSE(refused.IsMapped());
  EXPECT_NE(error.code, 0);
}

}  // namespace
}  // namespace platform
