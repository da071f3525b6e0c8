// Transactions of two sessions over a database object with a lock manager
// between sessions: start, lock steps, commit, rollback and their refusals.
#include "engine/core/tables/transaction.h"

#include <gtest/gtest.h>

#include "engine/core/tables/table_data_cursor_state.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/table_data_test_support.h"

namespace qbx {
namespace {

using testing_support::AttachedCursor;
using testing_support::MakeFieldDefs;
using testing_support::RaisedCode;
using testing_support::ScriptedTable;
using testing_support::TestDatabase;
using testing_support::TestSession;

// A cursor that records its state saves and restores.
class StateCursor : public AttachedCursor, public TQBXCursorStateKeeper {
 public:
  using AttachedCursor::AttachedCursor;
  // The two overrides append to one list, so a test can check that the state was saved before it
  // was restored.
  void SaveState() override { calls.push_back("save"); }
  void RestoreState() override { calls.push_back("restore"); }
  std::vector<std::string> calls;
};

class TransactionTest : public ::testing::Test {
 protected:
  // The two references are bound here through AddTable, which works on database_, so database_ has
  // to be constructed before them.
  TransactionTest() : a_(AddTable("A")), b_(AddTable("B")) {}

  // Gives the table a single integer field, ID, and returns a reference that the fixture keeps, so
  // the table has to stay where it is as long as the database lives.
  ScriptedTable& AddTable(const std::string& name) {
    ScriptedTable& table = database_.AddTable(name);
    auto fields = MakeFieldDefs({{"ID", kAdvInteger}});
    table.SetFieldDefs(*fields);
    return table;
  }

  // Declared ahead of a_ and b_ because members are constructed in the order of their declaration.
  // Moved below them, it would be used by AddTable before it exists.
  TestDatabase database_;
  ScriptedTable& a_;
  ScriptedTable& b_;
  // The numbers are the session ids that the tests pass to Hold and Held and expect in the events,
  // such as "commit 1" for one_.
  TestSession one_{1};
  TestSession two_{2};
};

// The refusal comes from the constructor, so no transaction exists afterwards and nothing has to
// be rolled back.
TEST_F(TransactionTest, StartRefusedWhileSessionHoldsLocks) {
  for (const std::uint8_t mode : {kLockShared, kLockIntentReadWrite, kLockReadWrite, kLockRecord}) {
    // A fresh database for each mode keeps the lock of one round from causing the refusal in the
    // next.
    TestDatabase database;
    database.Hold("Players", 1, mode);
    try {
      TQBXTransaction transaction(one_, database);
      FAIL() << "mode " << int(mode);
    } catch (const EQBXException& e) {
      EXPECT_EQ(e.NativeError(), 10824);
      // The lock was taken on "Players", while the message gives the table name in upper case.
      EXPECT_NE(e.Message().find("remaining table locks in table 'PLAYERS'"), std::string::npos);
    }
  }
}

// A lock the session already holds becomes an entry of the new transaction: the intent-shared lock
// on A counts in SCount, the exclusive lock on B in XCount.
TEST_F(TransactionTest, StartAdoptsIntentSharedAndExclusiveLocks) {
  database_.Hold("A", 1, kLockIntentShared);
  database_.Hold("B", 1, kLockExclusive);
  TQBXTransaction transaction(one_, database_);
  ASSERT_EQ(transaction.Entries().size(), 2u);
  EXPECT_EQ(transaction.Entries()[0]->TableName(), "A");
  EXPECT_EQ(transaction.Entries()[0]->SCount, 1);
  EXPECT_EQ(transaction.Entries()[1]->XCount, 1);
  transaction.Commit(false);
  // The session's own locks from before stay; the transaction's are gone.
  EXPECT_EQ(database_.Held("A", 1, kLockIntentShared), 1);
  EXPECT_EQ(database_.Held("A", 1, kLockShared), 0);
  EXPECT_EQ(database_.Held("B", 1, kLockExclusive), 1);
}

// Each session registers its table with LockTable before it asks for the write lock. The
// lower-case "a" reaches the table registered as "A", so names match without regard to case.
TEST_F(TransactionTest, TwoSessionsChangingDifferentTablesBothCommit) {
  AttachedCursor on_a(a_, one_);
  AttachedCursor on_b(b_, two_);
  TQBXTransaction first(one_, database_);
  TQBXTransaction second(two_, database_);
  first.LockTable("A", false);
  second.LockTable("B", false);
  first.LockTableForWrite("a");
  second.LockTableForWrite("B");
  first.Commit(true);
  second.Commit(false);
  EXPECT_TRUE(first.Finished());
  EXPECT_TRUE(second.Finished());
  // Only the commit called with true adds "flush", and it follows the commit of the pages.
  EXPECT_EQ(database_.events,
            (std::vector<std::string>{"pages commit 1", "flush", "pages commit 2"}));
  EXPECT_EQ(a_.events, (std::vector<std::string>{"begin 1", "active 1", "commit 1"}));
  EXPECT_EQ(database_.Held("A", 1, kLockReadWrite), 0);
}

// Both sessions may register the same table, and the conflict shows only at the second write lock.
TEST_F(TransactionTest, SecondWriterOfAChangedTableIsRefused) {
  TQBXTransaction first(one_, database_);
  TQBXTransaction second(two_, database_);
  first.LockTable("A", false);
  second.LockTable("A", false);
  first.LockTableForWrite("A");
  EXPECT_EQ(RaisedCode([&] { second.LockTableForWrite("A"); }), 10831);
  // The code differs from the one above because second has never registered B with LockTable, so
  // there is no entry to raise to a write lock.
  EXPECT_EQ(RaisedCode([&] { second.LockTableForWrite("B"); }), 10830);
  second.Rollback();
  first.Commit(false);
}

// Commit does the rollback itself before the error reaches the caller, so the transaction is
// already finished and its locks are released when the code is checked.
TEST_F(TransactionTest, CommitRefusedByAnotherSessionsSharedLockRollsBack) {
  StateCursor cursor(a_, one_);
  TQBXTransaction transaction(one_, database_);
  transaction.LockTable("A", false);
  transaction.LockTableForWrite("A");
  // Taken after the write lock, so the refusal can only come from Commit.
  database_.Hold("A", 2, kLockShared);
  EXPECT_EQ(RaisedCode([&] { transaction.Commit(false); }), 10826);
  EXPECT_TRUE(transaction.Finished());
  // This is the whole list: no pages were committed before the shared lock of session 2 was
  // noticed.
  EXPECT_EQ(database_.events, std::vector<std::string>{"pages rollback 1"});
  EXPECT_EQ(a_.events.back(), "rollback 1");
  EXPECT_EQ(cursor.calls, (std::vector<std::string>{"save", "restore"}));
  EXPECT_EQ(database_.Held("A", 1, kLockIntentReadWrite), 0);
  EXPECT_EQ(database_.Held("A", 1, kLockShared), 0);
}

// An exclusive registration fails on as little as another session's intent-shared lock. A plain
// one fails on another session's exclusive lock. The codes tell the two apart, and the transaction
// stays open after both, so it is rolled back explicitly.
TEST_F(TransactionTest, ExclusiveRegistrationRefused) {
  database_.Hold("A", 2, kLockIntentShared);
  TQBXTransaction transaction(one_, database_);
  EXPECT_EQ(RaisedCode([&] { transaction.LockTable("A", true); }), 10827);
  database_.Hold("B", 2, kLockExclusive);
  EXPECT_EQ(RaisedCode([&] { transaction.LockTable("B", false); }), 10828);
  transaction.Rollback();
}

// The table's own exception passes through Commit unchanged, but only after the rollback.
TEST_F(TransactionTest, FailedTableCommitRollsBackAndRaises) {
  AttachedCursor on_a(a_, one_);
  TQBXTransaction transaction(one_, database_);
  transaction.LockTable("A", false);
  transaction.LockTableForWrite("A");
  a_.fail_commit = true;
  EXPECT_THROW(transaction.Commit(false), std::runtime_error);
  EXPECT_TRUE(transaction.Finished());
  // No "pages commit 1" comes first, so the tables commit before the pages do and a failing table
  // leaves the pages uncommitted.
  EXPECT_EQ(database_.events, std::vector<std::string>{"pages rollback 1"});
  EXPECT_EQ(a_.events.back(), "rollback 1");
  EXPECT_EQ(database_.Held("A", 1, kLockIntentReadWrite), 0);
}

// An exception from a constructor means the destructor never runs, so the constructor has to undo
// its own work. A has already begun when B fails, hence the "rollback 1" after A's "begin 1", and
// the shared lock taken for A is given back.
TEST_F(TransactionTest, FailedTableBeginReleasesWhatWasTaken) {
  database_.Hold("A", 1, kLockIntentShared);
  AttachedCursor on_a(a_, one_);
  AttachedCursor on_b(b_, one_);
  b_.fail_begin = true;
  EXPECT_THROW(TQBXTransaction(one_, database_), std::runtime_error);
  EXPECT_EQ(a_.events, (std::vector<std::string>{"begin 1", "rollback 1"}));
  EXPECT_EQ(database_.Held("A", 1, kLockShared), 0);
}

// The cursor is held by pointer so that it can be closed in the middle of the transaction. The
// table still has to get its commit, while A, on which no cursor was opened, receives no event.
TEST_F(TransactionTest, TableWhoseCursorClosedIsStillCommitted) {
  auto cursor = std::make_unique<AttachedCursor>(b_, one_);
  TQBXTransaction transaction(one_, database_);
  transaction.LockTable("B", false);
  transaction.LockTableForWrite("B");
  cursor.reset();
  transaction.Commit(false);
  EXPECT_EQ(b_.events.back(), "commit 1");
  EXPECT_TRUE(a_.events.empty());
}

// The refused unlock is reported, yet the transaction counts as finished. The entry whose lock
// could not be released stays in the list.
TEST_F(TransactionTest, RefusedUnlockRaisesOnRollback) {
  TQBXTransaction transaction(one_, database_);
  transaction.LockTable("A", false);
  database_.refuse_unlock = true;
  EXPECT_EQ(RaisedCode([&] { transaction.Rollback(); }), 10825);
  EXPECT_TRUE(transaction.Finished());
  EXPECT_EQ(transaction.Entries().size(), 1u);
}

// Close refuses to end a transaction that was neither committed nor rolled back. The inner block
// then runs the destructor, so that its effects can be checked after it.
TEST_F(TransactionTest, UnfinishedTransaction) {
  {
    TQBXTransaction transaction(one_, database_);
    transaction.LockTable("A", false);
    EXPECT_EQ(RaisedCode([&] { transaction.Close(); }), 10819);
  }
  // Freed unfinished: rolled back and its locks released.
  EXPECT_EQ(database_.events, std::vector<std::string>{"pages rollback 1"});
  EXPECT_EQ(database_.Held("A", 1, kLockShared), 0);
}

}  // namespace
}  // namespace qbx
