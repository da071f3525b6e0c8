// Asking a database component for a table, and its transactions as a local
// cursor on the component's session object sees them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/disk/tables/tables_lock.h"
#include "tests/engine/dataset/components/components_test_support.h"
#include "tests/engine/dataset/session/holding_child.h"
#include "tests/engine/dataset/session/local_session_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::components_testing {
namespace {

using local_cursor_testing::TestLocalCursor;
using testing_support::RaisedCode;

// A file holding table T with one row (ID 7), closed again.
void CreateFileWithTable(const std::string& file_name) {
  // The cursor works on the component's session object, so it is declared after the component and
  // destroyed before it. Creating a file leaves the component closed, which is why Open follows
  // before Handle is used.
  auto database = ComponentsTest::NewDatabase("Maker", file_name);
  database->CreateDatabase();
  database->Open();
  TestLocalCursor cursor(*database->Handle(), "T");
  session_testing::CreateTable(cursor);
  cursor.Insert(7, "seven");
  // A failed ASSERT returns from this helper only, not from the test that called it.
  ASSERT_EQ(cursor.Status, kCursorStatusOk);
  cursor.CloseTable();
}

TEST_F(ComponentsTest, TableExistsAnswersForOpenAndClosedDatabases) {
  CreateFileWithTable("a.qbd");
  struct Case {
    std::string file_name;
    bool open_first;
    std::string table_name;
    bool exists;
  };
  // Table names match without regard to case, so "t" finds T. A missing file is an answer of
  // false, not an error.
  const std::vector<Case> cases = {
      {"a.qbd", true, "T", true},     {"a.qbd", true, "t", true},
      {"a.qbd", true, "U", false},    {"a.qbd", false, "T", true},
      {"a.qbd", false, "U", false},   {"nowhere.qbd", false, "T", false},
  };
  for (const Case& c : cases) {
    auto database = NewDatabase("Players", c.file_name);
    if (c.open_first) database->Open();
    EXPECT_EQ(database->TableExists(c.table_name), c.exists)
        << c.file_name << " " << c.table_name << (c.open_first ? " open" : " closed");
    // A closed component has to reach the file to answer, yet must be closed again afterwards.
    // That is why open_first is also the expected state here.
    EXPECT_EQ(database->Connected(), c.open_first) << "the state it was in is kept";
  }
}

TEST_F(ComponentsTest, TableExistsRaisesWhatStopsTheAnswer) {
  CreateFileWithTable("a.qbd");
  {
    // A file another process holds for itself is no answer about its tables.
    session_testing::HoldingChild child("a.qbd", nullptr, session_testing::ChildOpen::kExclusive);
    ASSERT_TRUE(child.Ready());
    auto closed = NewDatabase("Players", "a.qbd");
    EXPECT_EQ(RaisedCode([&] { closed->TableExists("T"); }), 30364);
    EXPECT_FALSE(closed->Connected());
    // The exclusive holder has to end here, since the second child below opens the same file.
    EXPECT_EQ(child.Finish(), 0);
  }
  // Nor is a table list another process keeps locked.
  std::unique_ptr<TQBXTablesLockScope> held;
  // The lock scope is stored outside the callback because a local one would release the lock as
  // soon as the callback returned.
  session_testing::HoldingChild child("a.qbd", [&held](TQBXLocalSession& session) {
    auto& disk = static_cast<TQBXDiskDatabaseData&>(*session.GetDatabaseData());
    held = std::make_unique<TQBXTablesLockScope>(disk.Pages(), disk.LockParams(), disk.FileName(),
                                                 1, 2);
  });
  ASSERT_TRUE(child.Ready());
  // Opening still works while the table list is locked; only the lookup raises. For the closed
  // component this also checks that the connection made for the lookup is undone when the lookup
  // fails.
  for (bool open_first : {true, false}) {
    auto database = NewDatabase("Players", "a.qbd");
    if (open_first) database->Open();
    EXPECT_EQ(RaisedCode([&] { database->TableExists("T"); }), 10614);
    EXPECT_EQ(database->Connected(), open_first);
  }
  EXPECT_EQ(child.Finish(), 0);
  // With the holder gone the same question is answered, so the error came from the lock alone.
  auto database = NewDatabase("Players", "a.qbd");
  EXPECT_TRUE(database->TableExists("T"));
}

TEST_F(ComponentsTest, TransactionsPassThroughToTheSession) {
  CreateFileWithTable("a.qbd");
  auto database = NewDatabase("Players", "a.qbd");
  database->Open();
  TestLocalCursor cursor(*database->Handle(), "T");
  cursor.Open();

  EXPECT_FALSE(database->InTransaction());
  database->StartTransaction();
  EXPECT_TRUE(database->InTransaction());
  // The refused second start must leave the first transaction running, as the insert and the
  // rollback below belong to it.
  EXPECT_EQ(RaisedCode([&] { database->StartTransaction(); }), 10814);
  cursor.Insert(1, "dropped");
  database->Rollback();
  EXPECT_FALSE(database->InTransaction());
  EXPECT_EQ(cursor.IDs(), std::vector<std::int64_t>{7});

  database->StartTransaction();
  cursor.Insert(2, "kept");
  database->Commit(true);
  EXPECT_FALSE(database->InTransaction());
  // Row 2 comes after row 7, so the rows are expected in the order they were inserted, not by ID.
  EXPECT_EQ(cursor.IDs(), (std::vector<std::int64_t>{7, 2}));
  // With no transaction running, Commit and Rollback each raise a code of their own. On a closed
  // component they raise a host error instead.
  EXPECT_EQ(RaisedCode([&] { database->Commit(false); }), 10816);
  EXPECT_EQ(RaisedCode([&] { database->Rollback(); }), 10818);
  // Closing the database ends the session object this cursor uses, so the cursor is closed first
  // and a new one is made on the new handle.
  cursor.CloseTable();

  // What was committed is in the file for the next connection.
  database->Close();
  database->Open();
  TestLocalCursor again(*database->Handle(), "T");
  again.Open();
  EXPECT_EQ(again.IDs(), (std::vector<std::int64_t>{7, 2}));
}

TEST_F(ComponentsTest, ClosingRollsBackAnOpenTransaction) {
  CreateFileWithTable("a.qbd");
  auto database = NewDatabase("Players", "a.qbd");
  database->Open();
  {
    TestLocalCursor cursor(*database->Handle(), "T");
    cursor.Open();
    database->StartTransaction();
    cursor.Insert(3, "lost");
    // The cursor goes before the database does, but the transaction is left without Commit or
    // Rollback, so that Close has to deal with it.
    cursor.CloseTable();
  }
  database->Close();
  database->Open();
  TestLocalCursor cursor(*database->Handle(), "T");
  cursor.Open();
  EXPECT_EQ(cursor.IDs(), std::vector<std::int64_t>{7});
}

TEST_F(ComponentsTest, TheMemoryDatabaseHasNoTransactions) {
  StandInDataSet dataset("MEMORY");
  dataset.Open();
  // Starting is an error here, while asking is not: InTransaction answers false because the
  // database is connected.
  EXPECT_EQ(RaisedCode([&] { dataset.Database()->StartTransaction(); }), 10831);
  EXPECT_FALSE(dataset.Database()->InTransaction());
}

}  // namespace
}  // namespace qbx::components_testing
