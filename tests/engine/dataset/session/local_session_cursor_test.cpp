// The local cursor on a disk table through a local session: rows and BLOBs
// outlive the session, and a failed commit leaves writes locked again.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/exception.h"
#include "tests/engine/dataset/session/local_session_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::session_testing {
namespace {

using local_cursor_testing::TestLocalCursor;
using testing_support::RaisedCode;

// A database file whose page commits fail while told to, as a full disk would.
class FailingCommitDatabase : public TQBXDiskDatabaseData {
 public:
  using TQBXDiskDatabaseData::TQBXDiskDatabaseData;
  void CommitSessionPages(std::int32_t session) override {
    if (fail) throw EQBXException::Create(30001, "Cannot write page");
    TQBXDiskDatabaseData::CommitSessionPages(session);
  }

  bool fail = true;
};

TEST_F(LocalSessionTest, RowsAndBlobsOutliveTheSession) {
  CreateFile("a.qbd");
  const std::string big(5000, 'x');
  {
    auto session = Connected("a.qbd");
    TestLocalCursor cursor(*session, "T");
    CreateTable(cursor);
    cursor.Insert(1, "one", std::string("short"));
    cursor.Insert(2, "two", big);
    cursor.Insert(3, "three");
    ASSERT_EQ(cursor.Status, kCursorStatusOk);
    ASSERT_TRUE(cursor.Find(2));
    EXPECT_EQ(cursor.Text("Name"), "two");
    EXPECT_EQ(cursor.ReadBlob("Data"), big);
    EXPECT_TRUE(session->TableExists("t"));
    cursor.CloseTable();
  }
  EXPECT_EQ(DiskEntryCount(), 0u);

  auto session = Connected(Path("a.qbd"));
  std::vector<std::string> names;
  session->GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"T"});
  TestLocalCursor cursor(*session, "T");
  cursor.Open();
  EXPECT_EQ(cursor.IDs(), (std::vector<std::int64_t>{1, 2, 3}));
  ASSERT_TRUE(cursor.Find(1));
  EXPECT_EQ(cursor.ReadBlob("Data"), "short");
  ASSERT_TRUE(cursor.Find(2));
  EXPECT_EQ(cursor.ReadBlob("Data"), big);
  ASSERT_TRUE(cursor.Find(3));
  EXPECT_EQ(cursor.ReadBlob("Data"), "<null>");
  EXPECT_FALSE(cursor.Find(4));
}

TEST_F(LocalSessionTest, CommittedRowsStayAndRolledBackRowsGo) {
  CreateFile("a.qbd");
  auto session = Connected("a.qbd");
  TestLocalCursor cursor(*session, "T");
  CreateTable(cursor);
  session->StartTransaction();
  cursor.Insert(1, "kept");
  session->Commit(true);
  session->StartTransaction();
  cursor.Insert(2, "dropped");
  session->Rollback();
  EXPECT_EQ(cursor.IDs(), std::vector<std::int64_t>{1});
}

TEST_F(LocalSessionTest, FailedCommitEndsTheTransactionSoWritesLockAgain) {
  CreateFile("a.qbd");
  // Registered before any session connects, so the sessions find it; the
  // last session's disconnect frees it.
  auto* database = new FailingCommitDatabase("a.qbd", TQBXCryptoInfo{});
  DatabaseDataList().Add(database);
  auto writer = Connected("a.qbd");
  auto reader = Connected(Path("a.qbd"));
  ASSERT_EQ(writer->GetDatabaseData(), database);
  ASSERT_EQ(reader->GetDatabaseData(), database);
  TestLocalCursor writing(*writer, "T");
  CreateTable(writing);
  TestLocalCursor reading(*reader, "T");
  reading.Open();

  writer->StartTransaction();
  writing.Insert(1, "lost");
  ASSERT_EQ(writing.Status, kCursorStatusOk);
  EXPECT_EQ(RaisedCode([&] { writer->Commit(true); }), 30001);
  EXPECT_FALSE(writer->InTransaction());
  EXPECT_EQ(reading.IDs(), std::vector<std::int64_t>{});

  // Outside a transaction a write's lock is asked for again, and the
  // reader's shared lock refuses it.
  reading.LockTableShared(1);
  EXPECT_FALSE(writing.TryLockTableRW());
  reading.UnlockTableShared(1);
  EXPECT_TRUE(writing.TryLockTableRW());
  EXPECT_TRUE(writing.TryUnlockTableRW());

  database->fail = false;
  writer->StartTransaction();
  writing.Insert(2, "kept");
  writer->Commit(true);
  EXPECT_EQ(reading.IDs(), std::vector<std::int64_t>{2});
}

}  // namespace
}  // namespace qbx::session_testing
