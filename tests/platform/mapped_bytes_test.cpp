// A shared mapping of a few bytes of a file follows writes made through
// other descriptors, wherever in the file the bytes lie.
#include "platform/mapped_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/temporary_folder.h"

namespace platform {
namespace {

// Three pages of zeroes, open for writing and, through another descriptor,
// for reading.
class MappedBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = folder.File("data.bin");
    ASSERT_TRUE(writer.Open(path, FileOpenMode::kCreateTruncate));
    ASSERT_EQ(writer.WriteAt(0, std::vector<std::uint8_t>(3 * 4096, 0).data(), 3 * 4096),
              3 * 4096);
    ASSERT_TRUE(reader.Open(path, FileOpenMode::kReadOnly));
  }

  tvn::test_support::TemporaryFolder folder{"qbx_map"};
  FileHandle writer;
  FileHandle reader;
};

TEST_F(MappedBytesTest, ReadsWhatAnotherDescriptorWritesAtAnyOffset) {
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

// A copy out of the mapping returns what a read of the file returns, for
// spans that start and end anywhere, across a page boundary too, and again
// after each write through another descriptor.
TEST_F(MappedBytesTest, CopyOutMatchesAFileReadAfterEachWrite) {
  struct Span {
    std::int64_t offset;
    std::size_t count;
  };
  for (const Span span : {Span{0, 1}, Span{0, 298}, Span{3, 5}, Span{4090, 13}, Span{4095, 4097},
                          Span{8191, 1}}) {
    MappedBytes bytes;
    ASSERT_TRUE(bytes.Map(reader.fd(), span.offset, span.count)) << span.offset;
    for (std::uint8_t round = 1; round <= 3; ++round) {
      std::vector<std::uint8_t> written(span.count);
      for (std::size_t i = 0; i < written.size(); ++i) {
        written[i] = static_cast<std::uint8_t>(round * 37 + i * 11);
      }
      ASSERT_EQ(writer.WriteAt(span.offset, written.data(), written.size()),
                static_cast<std::int64_t>(written.size()));
      std::vector<std::uint8_t> read(span.count);
      ASSERT_EQ(reader.ReadAt(span.offset, read.data(), read.size()),
                static_cast<std::int64_t>(read.size()));
      std::vector<std::uint8_t> copied(span.count, 0xEE);
      bytes.CopyOut(0, copied.data(), copied.size());
      EXPECT_EQ(copied, read) << span.offset << "+" << span.count << " round " << int{round};
      EXPECT_EQ(copied, written) << span.offset << "+" << span.count << " round " << int{round};
      // A part from inside the span, as the four-byte loads take theirs.
      if (span.count >= 4) {
        const std::size_t at = span.count - 4;
        const std::uint32_t expected = std::uint32_t{read[at]} | std::uint32_t{read[at + 1]} << 8 |
                                       std::uint32_t{read[at + 2]} << 16 |
                                       std::uint32_t{read[at + 3]} << 24;
        EXPECT_EQ(bytes.LoadUInt32LE(at), expected) << span.offset << "+" << span.count;
      }
    }
  }
}

}  // namespace
}  // namespace platform
