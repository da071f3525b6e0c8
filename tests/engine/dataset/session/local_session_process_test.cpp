// What a local session does while another process has the database file
// open: it never replaces the file, and a busy file is reported as busy.
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/disk/tables/tables_lock.h"
#include "tests/engine/dataset/session/holding_child.h"
#include "tests/engine/dataset/session/local_session_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::session_testing {
namespace {

using local_cursor_testing::TestLocalCursor;
using testing_support::RaisedCode;

// A file with table T holding one row, made and closed by this process.
void CreateFileWithRow(const std::string& file_name, TQBXLocalSession& session) {
  session.CreateDatabase();
  session.SetConnected(true);
  TestLocalCursor cursor(session, "T");
  CreateTable(cursor);
  cursor.Insert(7, "seven");
  ASSERT_EQ(cursor.Status, kCursorStatusOk) << file_name;
  cursor.CloseTable();
  session.SetConnected(false);
}

off_t FileSize(const std::string& file_name) {
  struct stat st {};
  return ::stat(file_name.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(LocalSessionTest, CreateDatabaseNeverReplacesAFileAnotherProcessHasOpen) {
  CreateFileWithRow("a.qbd", *NewSession("a.qbd"));
  const off_t size = FileSize("a.qbd");
  ASSERT_GT(size, 0);
  ASSERT_EQ(DiskEntryCount(), 0u);  // nothing of the file is open here at the fork

  HoldingChild child("a.qbd");
  ASSERT_TRUE(child.Ready());
  auto creator = NewSession(Path("a.qbd"));
  // The file layer refuses to create over a file in use, before a byte goes.
  EXPECT_EQ(RaisedCode([&] { creator->CreateDatabase(); }), 30361);
  EXPECT_FALSE(creator->GetConnected());
  EXPECT_EQ(DiskEntryCount(), 0u);
  EXPECT_EQ(FileSize("a.qbd"), size);
  EXPECT_EQ(child.Finish(), 0);

  auto session = Connected("a.qbd");
  TestLocalCursor cursor(*session, "T");
  cursor.Open();
  EXPECT_EQ(cursor.IDs(), std::vector<std::int64_t>{7});
}

TEST_F(LocalSessionTest, BusyTableListIsRaisedNotTakenForNoTable) {
  CreateFileWithRow("a.qbd", *NewSession("a.qbd"));
  std::unique_ptr<TQBXTablesLockScope> held;
  HoldingChild child("a.qbd", [&held](TQBXLocalSession& session) {
    auto& disk = static_cast<TQBXDiskDatabaseData&>(*session.GetDatabaseData());
    held = std::make_unique<TQBXTablesLockScope>(disk.Pages(), disk.LockParams(), disk.FileName(),
                                                 1, 2);
  });
  ASSERT_TRUE(child.Ready());
  auto session = Connected("a.qbd");
  EXPECT_EQ(RaisedCode([&] { session->TableExists("T"); }), 10614);
  std::vector<std::string> names;
  EXPECT_EQ(RaisedCode([&] { session->GetTableNames(names); }), 10612);
  EXPECT_EQ(child.Finish(), 0);
  EXPECT_TRUE(session->TableExists("T"));
}

TEST_F(LocalSessionTest, ConnectPassesOnAFileInUseAndLeavesNoEntry) {
  CreateFileWithRow("a.qbd", *NewSession("a.qbd"));
  HoldingChild child("a.qbd", nullptr, ChildOpen::kExclusive);
  ASSERT_TRUE(child.Ready());
  auto session = NewSession("a.qbd");
  const testing_support::RaisedError refused =
      testing_support::Raised([&] { session->SetConnected(true); });
  EXPECT_EQ(refused.code, 30364);
  EXPECT_NE(refused.message.find("in use"), std::string::npos) << refused.message;
  EXPECT_FALSE(session->GetConnected());
  EXPECT_EQ(DiskEntryCount(), 0u);
  EXPECT_EQ(child.Finish(), 0);
  session->SetConnected(true);
  EXPECT_TRUE(session->TableExists("T"));
}

}  // namespace
}  // namespace qbx::session_testing
