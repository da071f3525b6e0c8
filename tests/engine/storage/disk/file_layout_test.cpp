// A new database file is byte for byte the stored layout: header, lock
// bytes, the three bitmap pages.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using test::ReadWholeFile;
using testing_support::Raised;

// The bytes a bitmap page of a new file must hold.
std::vector<std::uint8_t> BitmapPage(std::uint16_t page_size, std::uint16_t type,
                                     std::uint8_t first_data_byte) {
  // Bytes not set below stay zero, so comparing whole pages also catches stray bytes in the page
  // header or the rest of the bitmap.
  std::vector<std::uint8_t> page(page_size, 0);
  std::memcpy(page.data(), "QBSP", 4);
  page[8] = static_cast<std::uint8_t>(type);
  std::memset(page.data() + 10, 0xFF, 4);  // next page -1
  const std::int32_t owner = -5;
  std::memcpy(page.data() + 22, &owner, 4);
  // Offset 40 is the first byte after the page header, where the bitmap starts. Its low bits stand
  // for the lowest pages or extents.
  page[40] = first_data_byte;
  return page;
}

class FileLayoutTest : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  test::ScratchFolder folder_;
};

TEST_P(FileLayoutTest, ANewDatabaseFileIsExactlyHeaderLockBytesAndThreeBitmapPages) {
  const auto [page_size, extent] = GetParam();
  const std::string path = folder_.File("new.qbs");
  test::CreateDatabase(path, static_cast<std::uint16_t>(page_size),
                       static_cast<std::uint16_t>(extent));
  const std::vector<std::uint8_t> file = ReadWholeFile(path);
  // For pages of 128 bytes this is 298 + 384 = 682. It must stop the test on failure, because the
  // slices below would otherwise run past the end of the file bytes.
  ASSERT_EQ(file.size(), 298u + 3u * page_size);

  std::vector<std::uint8_t> header(298, 0);
  std::memcpy(header.data(), "QBS2", 4);
  // 294 is 0x0126, stored low byte first as 0x26, 0x01. It is also the offset of the lock-byte
  // count set below.
  header[4] = 294 & 0xFF;
  header[5] = 294 >> 8;
  const double version = 4.3;  // leaf keys narrowed
  std::memcpy(header.data() + 6, &version, 8);
  header[14] = static_cast<std::uint8_t>(page_size);
  header[15] = static_cast<std::uint8_t>(page_size >> 8);
  header[16] = static_cast<std::uint8_t>(extent);
  header[18] = 3;    // page count
  header[294] = 2;   // lock-byte count; bytes 296 and 297 stay zero
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 298), header);

  // A structured binding cannot be captured by a C++17 lambda, so page_size is copied into a
  // capture of its own.
  const auto page = [&, page_size = page_size](int n) {
    const auto start = file.begin() + 298 + n * page_size;
    return std::vector<std::uint8_t>(start, start + page_size);
  };
  EXPECT_EQ(page(0), BitmapPage(page_size, PageTypeIDPFS, 0x07));   // pages 0-2 in use
  EXPECT_EQ(page(1), BitmapPage(page_size, PageTypeIDGAM, 0x01));   // extent 0 has pages
  // The smallest extent in the suite has 4 pages, so the three pages in use can never fill extent
  // 0.
  EXPECT_EQ(page(2), BitmapPage(page_size, PageTypeIDSGAM, 0x00));  // no extent full
}

INSTANTIATE_TEST_SUITE_P(PageSizes, FileLayoutTest,
                         ::testing::Values(std::make_pair(4096, 8), std::make_pair(128, 4),
                                           std::make_pair(65535, 5), std::make_pair(1024, 16)));

TEST(FileLayout, ExtentPageCountsTheBitmapsCannotUseAreRefusedBeforeTheFileIsTouched) {
  test::ScratchFolder folder;
  const std::string path = folder.File("refused.qbs");
  // The three bytes stand for a file already there; creating over it would change its size.
  test::WriteWholeFile(path, {1, 2, 3});
  struct Case {
    int page_size, extent, code;
  };
  // Extents of 0 and 3 pages raise one code, 6 and 7 the other. The suite above creates files with
  // extents down to 4.
  for (const Case& c : {Case{128, 3, 50028}, Case{128, 6, 50029}, Case{4096, 7, 50029},
                        Case{4096, 0, 50028}}) {
    TQBXDiskPageManager manager(test::QuickLockParams());
    EXPECT_EQ(Raised([&] {
                manager.CreateDatabaseFile(path, static_cast<std::uint16_t>(c.page_size),
                                           static_cast<std::uint16_t>(c.extent));
              }).code,
              c.code)
        << c.page_size << "/" << c.extent;
    EXPECT_EQ(ReadWholeFile(path).size(), 3u);
  }
}

}  // namespace
}  // namespace qbx
