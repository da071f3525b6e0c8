// A database inside a larger host file: found by its signature wherever it
// lies, its pages shifted while its lock bytes stay at 296 and 297, and cut
// off the host again.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;

class EmbeddedDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CreateDatabase(folder_.File("plain.qbs"));
    auto manager = test::OpenDatabase(folder_.File("plain.qbs"));
    manager->AllocatePageNumber();  // the database holds pages 0 to 3
    manager.reset();
    database_ = test::ReadWholeFile(folder_.File("plain.qbs"));
  }

  // A host file of offset bytes of filler (with a decoy signature in it)
  // followed by the database.
  std::string MakeHost(std::int64_t offset) {
    std::vector<std::uint8_t> host(static_cast<std::size_t>(offset), 0x5A);
    if (offset > 400) std::memcpy(host.data() + 100, "QBS2 looks like a header", 24);
    host.insert(host.end(), database_.begin(), database_.end());
    const std::string path = folder_.File("host.bin");
    test::WriteWholeFile(path, host);
    return path;
  }

  test::ScratchFolder folder_;
  std::vector<std::uint8_t> database_;  // bytes of a database file of its own
};

TEST_F(EmbeddedDatabaseTest, FoundAtEveryOffsetAroundTheSearchChunkBoundary) {
  const std::int64_t chunk = TQBXDiskPageManager::kSearchChunkSize;
  // Offsets where the signature ends just before, straddles, and starts at
  // the boundary of the first chunk, and one in the third chunk.
  for (std::int64_t offset : {chunk - 4, chunk - 3, chunk - 2, chunk - 1, chunk, 2 * chunk + 7,
                              std::int64_t{1}, std::int64_t{500}}) {
    const std::string path = MakeHost(offset);
    auto manager = test::OpenDatabase(path);
    EXPECT_EQ(manager->GetDatabaseOffset(), offset);
    EXPECT_EQ(manager->PageOffset(3), offset + 298 + 3 * 4096);
    EXPECT_EQ(manager->GetPageCount(), 4);
    std::uint8_t header[40];
    manager->ReadPageData(header, kFirstSGAMPage, 40, -40);
    EXPECT_EQ(TQBXDiskPageHeader::GetPageType(header), PageTypeIDSGAM) << offset;
    EXPECT_TRUE(manager->IsDatabaseFile(path));
  }
}

TEST_F(EmbeddedDatabaseTest, PagesMoveWithTheDatabaseButLockBytesStayAtTheFileStart) {
  const std::int64_t offset = 70000;
  const std::string path = MakeHost(offset);
  auto manager = test::OpenDatabase(path);
  EXPECT_EQ(manager->AllocatePageNumber(), 4);
  EXPECT_EQ(test::ReadWholeFile(path).size(),
            static_cast<std::size_t>(offset + 298 + (4 + TQBXDiskPageManager::PagesGrownAhead(3)) * 4096));
  EXPECT_TRUE(manager->LockState());
  EXPECT_TRUE(manager->LockTables());
  TQBXDatabaseFile other;
  std::uint8_t access = TQBXDatabaseFile::kAccessReadOnly;
  std::uint8_t share = TQBXDatabaseFile::kShareReadWrite;
  other.OpenFile(path, access, share);
  EXPECT_TRUE(other.IsByteLocked(296));
  EXPECT_TRUE(other.IsByteLocked(297));
  EXPECT_FALSE(other.IsByteLocked(offset + 296));
  // The header moved with the database: its page count is at H + 18.
  std::int32_t page_count = 0;
  other.ReadBuffer(&page_count, 1, offset + 18, 4);
  EXPECT_EQ(page_count, 5);
}

TEST_F(EmbeddedDatabaseTest, ASignatureWithoutAWholeDatabaseBehindItIsNotTrusted) {
  // The database cut short: its signature is there but its pages are not.
  std::vector<std::uint8_t> host(1000, 0x11);
  host.insert(host.end(), database_.begin(), database_.begin() + 298 + 2 * 4096);
  const std::string path = folder_.File("cut.bin");
  test::WriteWholeFile(path, host);
  TQBXDiskPageManager manager(test::QuickLockParams());
  EXPECT_FALSE(manager.IsDatabaseFile(path));
  bool read_only = false;
  EXPECT_EQ(Raised([&] { manager.OpenDatabaseFile(path, read_only, false, false); }).message,
            "Invalid database file " + path + " - Quillbase signature not found - Native error: 11289");

  // Fewer than 295 bytes after a signature at the very end.
  std::vector<std::uint8_t> tail(5000, 0x22);
  tail.insert(tail.end(), database_.begin(), database_.begin() + 294);
  test::WriteWholeFile(path, tail);
  EXPECT_FALSE(manager.IsDatabaseFile(path));
}

TEST_F(EmbeddedDatabaseTest, RemovingTheDatabaseCutsItsHostAtItsOffset) {
  const std::string path = MakeHost(12345);
  TQBXDiskPageManager manager(test::QuickLockParams());
  manager.RemoveDatabaseFromFile(path);
  EXPECT_EQ(test::ReadWholeFile(path).size(), 12345u);
  manager.RemoveDatabaseFromFile(path);  // no database left: nothing happens
  EXPECT_EQ(test::ReadWholeFile(path).size(), 12345u);

  const std::string plain = folder_.File("plain.qbs");
  manager.RemoveDatabaseFromFile(plain);
  EXPECT_EQ(test::ReadWholeFile(plain).size(), 0u);
  EXPECT_TRUE(TQBXDiskPageManager::DatabaseFileExists(plain));
  EXPECT_NO_THROW(manager.RemoveDatabaseFromFile(folder_.File("missing.qbs")));
  EXPECT_FALSE(TQBXDiskPageManager::DatabaseFileExists(folder_.File("missing.qbs")));
}

TEST_F(EmbeddedDatabaseTest, AskingAboutAnotherFileWhileOneIsOpenIsRefused) {
  const std::string path = MakeHost(3000);
  auto manager = test::OpenDatabase(path);
  const std::string plain = folder_.File("plain.qbs");
  EXPECT_EQ(Raised([&] { manager->IsDatabaseFile(plain); }).message,
            "Invalid parameter DatabaseFileName = " + plain +
                ", FDatabaseFile.FileName = " + path + " - Native error: 11296");
}

}  // namespace
}  // namespace qbx
