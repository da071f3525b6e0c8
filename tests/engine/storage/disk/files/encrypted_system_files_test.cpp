// The internal files of an encrypted database: a locked file's direct
// reads and writes go through the page cipher, so its bytes read back
// through another handle and never show in the file while its byte locks
// still sit on the content bytes; the directory, table list and sessions
// file read back through the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/storage/disk/crypto/crypto_algorithm.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/internal_locked_db_file.h"
#include "tests/engine/storage/disk/crypto/crypto_test_support.h"
#include "tests/engine/support/disk_files_test_support.h"

namespace qbx {
namespace {

constexpr std::uint16_t kPageSize = 132;  // data areas of 92 bytes: partial blocks
constexpr std::int32_t kData = kPageSize - 40;
constexpr std::uint16_t kType = PageTypeIDTableLocks;

std::unique_ptr<TQBXDiskPageManager> OpenWithKey(const std::string& path) {
  auto manager = std::make_unique<TQBXDiskPageManager>(test::QuickLockParams());
  manager->SetCryptoInfo(test::KeySettings(craNone, 0));
  bool read_only = false;
  manager->OpenDatabaseFile(path, read_only, false, false);
  return manager;
}

TEST(EncryptedSystemFilesTest, DirectBytesCrossPagesThroughTheCipherAndLocksStayOnContentBytes) {
  test::ScratchFolder folder;
  const std::string path = folder.File("locked.qbd");
  {
    TQBXDiskPageManager creator(test::QuickLockParams());
    creator.SetCryptoInfo(test::KeySettings(craTwofish_256, qcmCBC));
    creator.CreateDatabaseFile(path, kPageSize, 4);
    creator.AllocatePageNumber();  // the directory's page: files start above it
    creator.CloseDatabaseFile();
  }
  auto pages = OpenWithKey(path);
  auto other = OpenWithKey(path);  // a second handle, as another process has

  const std::int32_t size = 3 * kData;
  TQBXInternalLockedDBFile file(*pages, kType);
  file.OpenFile(file.CreateFile(size, 7));
  const std::string secret = "session 3 holds row 17 of Players";
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0);
  ASSERT_TRUE(file.LockFile());
  // Across the first page boundary, between untouched bytes.
  file.DirectWriteBuffer(secret.data(), static_cast<std::int32_t>(secret.size()), kData - 30);
  ASSERT_TRUE(file.UnlockFile());
  std::copy(secret.begin(), secret.end(), bytes.begin() + (kData - 30));

  TQBXInternalLockedDBFile seen(*other, kType);
  seen.OpenFile(file.FirstPage());
  std::vector<std::uint8_t> back(static_cast<std::size_t>(size), 0xAA);
  seen.DirectReadBuffer(back.data(), size, 0);
  EXPECT_EQ(back, bytes);

  const std::vector<std::uint8_t> raw = test::ReadWholeFile(path);
  EXPECT_EQ(std::search(raw.begin(), raw.end(), secret.begin(), secret.begin() + 9), raw.end());

  ASSERT_TRUE(file.LockByte(5));
  EXPECT_TRUE(seen.IsByteLocked(5));
  EXPECT_FALSE(seen.LockByte(5));
  EXPECT_TRUE(file.UnlockByte(5));
}

TEST(EncryptedSystemFilesTest, TheSystemFilesOfAnEncryptedDatabaseReadBackThroughTheCache) {
  test::ScratchFolder folder;
  const std::string path = folder.File("system.qbd");
  const TQBXCryptoInfo key = test::KeySettings(craSquare, qcmCTS);
  const test::SystemFilePages system = test::CreateDatabaseWithSystemFiles(path, 4, 512, key);
  {
    auto pages = test::OpenDatabase(path, false, key);
    TQBXTableListFile list(*pages);
    list.OpenFile(system.table_list);
    TQBXTableListRecord record;
    record.SetTableName("Players");
    record.TableID = list.GetNewTableID();
    list.AddTable(record);
    pages->CommitSessionPages(kSystemSession);
  }
  const std::vector<std::uint8_t> raw = test::ReadWholeFile(path);
  const std::string name = "Players";
  EXPECT_EQ(std::search(raw.begin(), raw.end(), name.begin(), name.end()), raw.end());

  auto pages = test::OpenDatabase(path, false, key);
  TQBXSystemDirectory directory(*pages);
  directory.Load();
  EXPECT_EQ(directory.FindEntry(TQBXSystemFileKind::kTableList), system.table_list);
  TQBXTableListFile list(*pages);
  list.OpenFile(system.table_list);
  std::vector<std::string> names;
  list.GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"Players"});
  TQBXActiveSessionsFile sessions(*pages, test::QuickLockParams());
  sessions.OpenFile(system.sessions);
  EXPECT_EQ(sessions.ConnectSession(), 0);
}

}  // namespace
}  // namespace qbx
