// A new database's system files are byte for byte their stored layout: the
// directory on page 3, the active sessions file on page 4, the table list on
// page 5, and nothing else.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/storage/disk/disk_page_header.h"
#include "tests/engine/support/disk_files_test_support.h"

namespace qbx {
namespace {

constexpr int kPageSize = 4096;
constexpr int kFirstPagePosition = 298;

std::vector<std::uint8_t> Int32Bytes(std::int32_t value) {
  std::vector<std::uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

// A page header: signature, type, next -1, owner, and the reserved int32 at
// 26 that pages from the page cache carry as -1 and locked files as 0.
std::vector<std::uint8_t> PageHeader(std::uint16_t type, std::int32_t owner,
                                     std::int32_t reserved26) {
  std::vector<std::uint8_t> header(40, 0);
  std::memcpy(header.data(), "QBSP", 4);
  header[8] = static_cast<std::uint8_t>(type);
  std::memset(header.data() + 10, 0xFF, 4);
  std::memcpy(header.data() + 22, Int32Bytes(owner).data(), 4);
  std::memcpy(header.data() + 26, Int32Bytes(reserved26).data(), 4);
  return header;
}

std::vector<std::uint8_t> Page(std::uint16_t type, std::int32_t owner, std::int32_t reserved26,
                               std::int32_t size, const std::vector<std::uint8_t>& content) {
  std::vector<std::uint8_t> page = PageHeader(type, owner, reserved26);
  page.resize(kPageSize, 0);
  std::memcpy(page.data() + 40, "QBSF", 4);
  std::memcpy(page.data() + 44, Int32Bytes(size).data(), 4);
  std::copy(content.begin(), content.end(), page.begin() + 52);
  return page;
}

TEST(SystemFilesLayoutTest, ANewDatabaseHoldsItsDirectorySessionsFileAndTableListOnPagesThreeToFive) {
  test::ScratchFolder folder;
  const std::string path = folder.File("new.qbd");
  const test::SystemFilePages pages = test::CreateDatabaseWithSystemFiles(path, 367);
  EXPECT_EQ(pages.sessions, 4);
  EXPECT_EQ(pages.table_list, 5);

  const std::vector<std::uint8_t> file = test::ReadWholeFile(path);
  // The file may go on past the counted pages with pages grown ahead.
  ASSERT_GE(file.size(), static_cast<std::size_t>(kFirstPagePosition + 6 * kPageSize));
  EXPECT_EQ((file.size() - kFirstPagePosition) % kPageSize, 0u) << "whole pages";
  EXPECT_EQ(test::Int32At(file, 18), 6) << "page count in the header";
  const auto page = [&](int n) {
    const auto start = file.begin() + kFirstPagePosition + n * kPageSize;
    return std::vector<std::uint8_t>(start, start + kPageSize);
  };
  // Directory: {2, sessions page} then {1, table-list page}, 5 bytes each.
  EXPECT_EQ(page(3), Page(PageTypeIDFileSystemDirectory, -2, -1, 10, {2, 4, 0, 0, 0, 1, 5, 0, 0, 0}));
  // Sessions file: 367 slot bytes, written straight to the file.
  EXPECT_EQ(page(4), Page(PageTypeIDActiveSessionList, -3, 0, 367, {}));
  EXPECT_EQ(page(5), Page(PageTypeIDTableList, -4, -1, 0, {}));
}

}  // namespace
}  // namespace qbx
