// The disk database object: sessions opening and sharing one file, the
// settings a file gives its sessions, header queries and table locks.
#include "engine/storage/disk/tables/disk_database_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "engine/core/tables/table_lock_entry.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "tests/engine/support/disk_database_test_support.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using disk_testing::Connect;
using disk_testing::DiskDatabaseFile;
using disk_testing::FileSettings;
using testing_support::ExpectRaises;
using testing_support::RaisedCode;

TEST(DiskDatabaseTest, SessionsShareTheFileAndTakeTheStoredSettings) {
  // The settings are unusual on purpose: the session must report what the file stores.
  DiskDatabaseFile file(FileSettings{5, 2048, 16});
  TQBXDiskDatabaseData& database = file.Database();
  EXPECT_FALSE(database.IsOpen());
  auto first = Connect(database);
  EXPECT_TRUE(database.IsOpen());
  EXPECT_EQ(first->MaxSessionCount, 5);
  EXPECT_EQ(first->PageSize, 2048);
  EXPECT_EQ(first->ExtentPageCount, 16);
  auto second = Connect(database);
  EXPECT_NE(first->SessionID, second->SessionID);
  // The file is shared and closes with its last session, whichever that is.
  first.reset();
  EXPECT_TRUE(database.IsOpen());
  second.reset();
  EXPECT_FALSE(database.IsOpen());
}

TEST(DiskDatabaseTest, ExclusiveSessionsAreNumberedFromOneAndNumbersComeBack) {
  DiskDatabaseFile file;
  const auto exclusive = [](TQBXBaseSession& s) { s.Exclusive = true; };
  auto a = Connect(file.Database(), exclusive);
  auto b = Connect(file.Database(), exclusive);
  auto c = Connect(file.Database(), exclusive);
  EXPECT_EQ(a->SessionID, 1);
  EXPECT_EQ(b->SessionID, 2);
  EXPECT_EQ(c->SessionID, 3);
  b.reset();
  auto d = Connect(file.Database(), exclusive);
  // The lowest free number is given out again: 2, left by b, and not 4.
  EXPECT_EQ(d->SessionID, 2);
}

TEST(DiskDatabaseTest, AConnectRefusedForWantOfSlotsLeavesTheOthersWorking) {
  // The file has room for two sessions, so the third connect has to fail.
  DiskDatabaseFile file(FileSettings{2, 4096, 8});
  auto a = Connect(file.Database());
  auto b = Connect(file.Database());
  ExpectRaises(10842, [&] { Connect(file.Database()); });
  b.reset();
  // The slot b gave up must be usable at once. This would fail if the refused connect had kept
  // hold of a slot.
  auto c = Connect(file.Database());
  EXPECT_TRUE(file.Database().IsOpen());
}

TEST(DiskDatabaseTest, AFailedFirstConnectLeavesTheObjectClosed) {
  DiskDatabaseFile file;
  // A second handle holds the file exclusively: the open fails.
  auto holder = test::OpenDatabase(file.Path(), true);
  // Any error code will do here; what counts is the state the failure leaves behind.
  EXPECT_NE(RaisedCode([&] { Connect(file.Database()); }), 0);
  EXPECT_FALSE(file.Database().IsOpen());
  holder->CloseDatabaseFile();
  // The same object connects once the other handle has let go, so the failed attempt left nothing
  // that blocks a later one.
  auto session = Connect(file.Database());
  EXPECT_TRUE(file.Database().IsOpen());
}

TEST(DiskDatabaseTest, CreatingLeavesNoOpenFileBehind) {
  DiskDatabaseFile file;
  EXPECT_FALSE(file.Database().IsOpen());
  // Nobody holds the file: it opens exclusively.
  auto pages = test::OpenDatabase(file.Path(), true);
  pages->CloseDatabaseFile();
}

TEST(DiskDatabaseTest, HeaderQueriesOfAClosedAndAnOpenFile) {
  DiskDatabaseFile file;
  TQBXDiskDatabaseData& database = file.Database();
  // The version is a floating-point number, hence the comparison with a tolerance.
  EXPECT_NEAR(database.GetFormatVersion(), 4.3, 1e-9);
  const std::int64_t pages = database.GetPageCount();
  EXPECT_GT(pages, 3);
  EXPECT_FALSE(database.IsEncrypted());
  TQBXCryptoInfo none;
  // An empty password is right for a file without encryption, whether the file is closed or, as
  // checked below, open.
  EXPECT_TRUE(database.CheckPassword(none));
  EXPECT_TRUE(database.IsDatabaseFile());
  EXPECT_EQ(database.GetFreePageCount(), 0);  // only known while open
  auto session = Connect(database);
  // The count must be the same whether it is asked of the closed file or of the open one.
  EXPECT_EQ(database.GetPageCount(), pages);
  EXPECT_TRUE(database.CheckPassword(none));
}

// These queries answer false instead of raising, both for a missing file and for one that is no
// database. An empty password passes on a readable file without encryption, so failing to open one
// must not look like that.
TEST(DiskDatabaseTest, AFileThatCannotBeOpenedProvesNoPassword) {
  test::ScratchFolder folder;
  TQBXDiskDatabaseData missing(folder.path() + "/missing.qbd", TQBXCryptoInfo{});
  TQBXCryptoInfo none;
  EXPECT_FALSE(missing.CheckPassword(none));
  EXPECT_FALSE(missing.IsEncrypted());
  EXPECT_FALSE(missing.HasPassword());
  EXPECT_FALSE(missing.IsDatabaseFile());
  const std::string junk = folder.path() + "/junk.qbd";
  std::ofstream(junk) << "not a database file";
  TQBXDiskDatabaseData garbage(junk, TQBXCryptoInfo{});
  EXPECT_FALSE(garbage.CheckPassword(none));
}

// The password belongs to the session that set it, even though the file is not encrypted.
// Connecting must neither clear it nor pass it on to the next session.
TEST(DiskDatabaseTest, TheSessionKeepsItsOwnPassword) {
  DiskDatabaseFile file;
  auto session = Connect(file.Database(), [](TQBXBaseSession& s) {
    s.CryptoInfo.Password = "secret";
  });
  EXPECT_EQ(session->CryptoInfo.Password, "secret");
  auto other = Connect(file.Database());
  EXPECT_TRUE(other->CryptoInfo.Password.empty());
}

TEST(DiskDatabaseTest, ANewFileListsNoTables) {
  DiskDatabaseFile file;
  auto session = Connect(file.Database());
  std::vector<std::string> names;
  file.Database().GetTableNames(names);
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(file.Database().TableExists("anything"));
}

TEST(DiskDatabaseTest, LockingAnUnknownTableAnswersFalseWithoutWaiting) {
  test::ScratchFolder folder;
  const std::string path = folder.path() + "/locks.qbd";
  {
    // The creating object lives only in this block, so it is gone before a second object opens the
    // same path.
    TQBXDiskDatabaseData creator(path, TQBXCryptoInfo{});
    testing_support::InertSession s;
    disk_testing::QuickLocks(s);
    s.MaxSessionCount = 4;
    s.PageSize = 4096;
    s.ExtentPageCount = 8;
    creator.CreateDatabase(s);
  }
  int sleeps = 0;
  // The callback stands in for waiting and only counts its calls. A lock that retried for a table
  // that does not exist would show up as a count above zero.
  TQBXDiskDatabaseData database(path, TQBXCryptoInfo{}, [&sleeps](std::int32_t) { ++sleeps; });
  auto session = Connect(database);
  TQBXTableLockEntry entry;
  EXPECT_FALSE(database.LockTable("NOSUCH", session->SessionID, kLockShared, entry));
  EXPECT_EQ(sleeps, 0);
}

TEST(DiskDatabaseTest, ReleaseIfUnusedFreesOnlyAnUnusedObject) {
  DiskDatabaseFile file;
  // A plain pointer, because ReleaseIfUnused deletes the object itself and a smart pointer would
  // delete it a second time.
  auto* database = new TQBXDiskDatabaseData(file.Path(), TQBXCryptoInfo{});
  {
    auto session = Connect(*database);
    database->ReleaseIfUnused();  // still used: kept
    EXPECT_TRUE(database->IsOpen());
  }
  // Closing the session did not free the object; it takes this call, after which the pointer must
  // not be used.
  database->ReleaseIfUnused();  // frees it; a leak checker would see otherwise
}

TEST(DiskDatabaseTest, AppendDatabaseToFileWritesHostThenDatabase) {
  DiskDatabaseFile file;
  const std::string host = file.Folder() + "/host.bin";
  const std::string target = file.Folder() + "/target.bin";
  test::WriteWholeFile(host, {1, 2, 3, 4, 5});
  file.Database().AppendDatabaseToFile(host, target);
  // The target has to be the 5 host bytes followed directly by the whole database file, with
  // nothing between them.
  std::vector<std::uint8_t> expected = {1, 2, 3, 4, 5};
  const std::vector<std::uint8_t> database = test::ReadWholeFile(file.Path());
  expected.insert(expected.end(), database.begin(), database.end());
  EXPECT_EQ(test::ReadWholeFile(target), expected);
  // The host file is only read and keeps its contents.
  EXPECT_EQ(test::ReadWholeFile(host), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace qbx
