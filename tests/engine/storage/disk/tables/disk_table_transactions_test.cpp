// Two sessions, each in a transaction, on tables of one database file: a
// table opened in a transaction is held by it, the first change of a table
// locks it for the transaction (a second session's change waits and is
// refused, 10831, at once when it would wait for a commit that waits for
// it), a commit needs the table to itself (10826 and a rollback while
// another transaction holds it), a transaction takes a table only once the
// transaction writing it ended, and a table another session's transaction
// owns refuses changes (11616).
#include "engine/storage/disk/tables/disk_table_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/support/disk_table_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using disk_testing::Connect;
using disk_testing::CreatePeople;
using disk_testing::DiskDatabaseFile;
using disk_testing::EngineTestCursor;
using disk_testing::InsertPerson;
using disk_testing::OpenTable;
using disk_testing::People;
using engine_testing::EngineTestSession;
using testing_support::Raised;
using testing_support::RaisedCode;

using Rows = std::vector<std::string>;

// Sessions A and B on one database object whose lock retries run a step of
// the test's choosing instead of sleeping (once), so that "waits until the
// other transaction ends" is shown without timing.
class DiskTransactionTest : public ::testing::Test {
 protected:
  DiskTransactionTest() {
    CreatePeople(*a_);
    CreatePeople(*a_, "pets");
    people_a_ = OpenTable(*a_);
    people_b_ = OpenTable(*b_);
  }

  // Runs step at the next refused lock attempt of either session.
  void WhileWaiting(std::function<void()> step) { while_waiting_ = std::move(step); }
  void Retried() {
    ++waits_;
    if (!while_waiting_) return;
    const std::function<void()> step = std::move(while_waiting_);
    while_waiting_ = nullptr;
    step();
  }
  // Inserts (id, name) through cursor; what it raised, code 0 for nothing.
  static testing_support::RaisedError Insert(EngineTestCursor& cursor, std::int64_t id,
                                             const std::string& name) {
    return Raised([&] {
      cursor.BeginInsert();
      cursor.SetInt("ID", id);
      cursor.SetText("NAME", name);
      cursor.PostRecord(true);
    });
  }
  // The rows a new cursor of session reads.
  static Rows Read(EngineTestSession& session, const std::string& table = "people") {
    return People(*OpenTable(session, table));
  }

  engine_testing::ScopedTestCursorFactory factory_;
  DiskDatabaseFile file_;
  std::function<void()> while_waiting_;
  int waits_ = 0;  // refused lock attempts of either session so far
  TQBXDiskDatabaseData database_{file_.Path(), TQBXCryptoInfo{},
                                 [this](std::int32_t) { Retried(); }};
  std::unique_ptr<EngineTestSession> a_ = Connect(database_);
  std::unique_ptr<EngineTestSession> b_ = Connect(database_);
  std::unique_ptr<EngineTestCursor> people_a_;
  std::unique_ptr<EngineTestCursor> people_b_;
};

TEST_F(DiskTransactionTest, ASecondTransactionsChangeOfTheTableIsRefusedAndTheFirstCannotCommitBesideIt) {
  a_->StartTransaction();
  b_->StartTransaction();
  EXPECT_EQ(Insert(*people_a_, 1, "a").code, 0);
  EXPECT_EQ(Insert(*people_b_, 2, "b").message,
            "Error - cannot lock table in 'IRW' mode, table name = 'people' - Native error: 10831");
  EXPECT_EQ(People(*people_a_), Rows{"1=a"});
  EXPECT_EQ(People(*people_b_), Rows{});
  // B's transaction still holds the table shared: A's commit is refused
  // and leaves nothing of A's change.
  EXPECT_EQ(Raised([&] { a_->Commit(false); }).message,
            "Commit operation failed - rollback called. Some of modified tables are locked by "
            "other sessions - Native error: 10826");
  EXPECT_FALSE(a_->InTransaction());
  EXPECT_EQ(People(*people_a_), Rows{});
  b_->Commit(false);
  EXPECT_EQ(Read(*a_), Rows{});
  EXPECT_EQ(Read(*b_), Rows{});
}

TEST_F(DiskTransactionTest, ASecondTransactionsChangeWaitsForTheFirstTransactionToEnd) {
  a_->StartTransaction();
  b_->StartTransaction();
  ASSERT_EQ(Insert(*people_a_, 1, "a").code, 0);
  // A ends (rolls back) while B's change waits for the table.
  WhileWaiting([&] { a_->Rollback(); });
  EXPECT_EQ(Insert(*people_b_, 2, "b").code, 0);
  EXPECT_FALSE(a_->InTransaction());
  EXPECT_EQ(People(*people_b_), Rows{"2=b"});
  EXPECT_EQ(People(*people_a_), Rows{});
  b_->Commit(false);
  EXPECT_EQ(People(*people_a_), Rows{"2=b"});
  // A second change into the table A's rollback emptied again finds the
  // stored index, not the one of A's dropped pages.
  EXPECT_EQ(Insert(*people_a_, 3, "a").code, 0);
  EXPECT_EQ(Read(*b_), (Rows{"2=b", "3=a"}));
}

TEST_F(DiskTransactionTest, ACommitWaitsForTheOtherTransactionToLetGoOfTheTable) {
  struct Ending {
    const char* name;
    std::function<void(EngineTestSession&)> end;  // of B's transaction
  };
  const std::vector<Ending> endings = {
      {"committed", [](EngineTestSession& s) { s.Commit(false); }},
      {"rolled back", [](EngineTestSession& s) { s.Rollback(); }},
  };
  std::int64_t id = 0;
  Rows expected;
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    a_->StartTransaction();
    b_->StartTransaction();
    ++id;
    ASSERT_EQ(Insert(*people_a_, id, "a").code, 0);
    WhileWaiting([&] { ending.end(*b_); });
    a_->Commit(false);
    expected.push_back(std::to_string(id) + "=a");
    EXPECT_FALSE(b_->InTransaction());
    EXPECT_EQ(Read(*b_), expected);
  }
}

TEST_F(DiskTransactionTest, AChangeThatWouldWaitForACommitWaitingOnItGivesUpAtOnce) {
  a_->StartTransaction();
  b_->StartTransaction();
  ASSERT_EQ(Insert(*people_a_, 1, "a").code, 0);
  // A's commit waits for B's S; B's change, asked meanwhile, would wait for
  // A to end, which waits for B: it is refused before its tries run out,
  // and B's rollback lets A's commit through.
  testing_support::RaisedError refused;
  int waits_of_refusal = -1;
  WhileWaiting([&] {
    const int before = waits_;
    refused = Insert(*people_b_, 2, "b");
    waits_of_refusal = waits_ - before;
    b_->Rollback();
  });
  a_->Commit(false);
  EXPECT_EQ(refused.code, 10831);
  EXPECT_LT(waits_of_refusal, database_.LockParams().RetryCount) << waits_of_refusal;
  EXPECT_FALSE(a_->InTransaction());
  EXPECT_EQ(Read(*b_), Rows{"1=a"});
}

TEST_F(DiskTransactionTest, ATransactionTakesATableOnlyAfterTheTransactionWritingItEnded) {
  a_->StartTransaction();
  ASSERT_EQ(Insert(*people_a_, 1, "a").code, 0);
  // B's S beside A's IRW would keep A's commit waiting: B waits instead.
  WhileWaiting([&] { a_->Commit(false); });
  b_->StartTransaction();
  EXPECT_FALSE(a_->InTransaction());
  EXPECT_EQ(People(*people_b_), Rows{"1=a"});
  EXPECT_EQ(Insert(*people_b_, 2, "b").code, 0);
  b_->Commit(false);
  EXPECT_EQ(Read(*a_), (Rows{"1=a", "2=b"}));
}

TEST_F(DiskTransactionTest, EachTransactionCommitsOrRollsBackItsOwnChangesOfItsOwnTable) {
  auto pets_b = OpenTable(*b_, "pets");
  people_b_.reset();  // B works on pets only
  // Reading a table inside a transaction would hold it for that
  // transaction: a third session looks on.
  auto onlooker = Connect(database_);
  a_->StartTransaction();
  b_->StartTransaction();
  EXPECT_EQ(Insert(*people_a_, 1, "a").code, 0);
  EXPECT_EQ(Insert(*pets_b, 7, "b").code, 0);
  EXPECT_EQ(Read(*onlooker), Rows{});
  EXPECT_EQ(Read(*onlooker, "pets"), Rows{});
  a_->Commit(false);
  b_->Rollback();
  EXPECT_EQ(Read(*onlooker), Rows{"1=a"});
  EXPECT_EQ(Read(*onlooker, "pets"), Rows{});
  b_->StartTransaction();
  a_->StartTransaction();
  EXPECT_EQ(Insert(*pets_b, 8, "b").code, 0);
  EXPECT_EQ(Insert(*people_a_, 2, "a").code, 0);
  a_->Rollback();
  b_->Commit(false);
  EXPECT_EQ(Read(*onlooker), Rows{"1=a"});
  EXPECT_EQ(Read(*onlooker, "pets"), Rows{"8=b"});
}

TEST_F(DiskTransactionTest, ATableOpenedInsideATransactionIsHeldByItUntilItEnds) {
  people_a_.reset();
  a_->StartTransaction();
  // Registered with the transaction when opened: its changes need no
  // registration of their own.
  auto people_a = OpenTable(*a_);
  EXPECT_EQ(Insert(*people_a, 1, "a").code, 0);
  // B, outside any transaction, cannot write beside A's transaction.
  EXPECT_EQ(Insert(*people_b_, 2, "b").message,
            "Error - cannot lock table in 'RW' mode, table name = 'people' - Native error: 10533");
  a_->Commit(false);
  EXPECT_EQ(Insert(*people_b_, 2, "b").code, 0);
  EXPECT_EQ(People(*people_a), (Rows{"1=a", "2=b"}));
}

TEST_F(DiskTransactionTest, ATableAnotherTransactionOwnsRefusesChanges) {
  // A's first change makes A's transaction the owner of every table A has
  // open in it, pets included.
  auto pets_a = OpenTable(*a_, "pets");
  auto pets_b = OpenTable(*b_, "pets");
  a_->StartTransaction();
  b_->StartTransaction();
  ASSERT_EQ(Insert(*people_a_, 1, "a").code, 0);
  EXPECT_EQ(Insert(*pets_b, 7, "b").message,
            "Cannot set active transaction for table 'pets'. FActiveTransactionSessionID = " +
                std::to_string(a_->SessionID) + ", aSessionID = " + std::to_string(b_->SessionID) +
                " - Native error: 11616");
  EXPECT_EQ(People(*pets_b), Rows{});
  EXPECT_EQ(People(*pets_a), Rows{});
  b_->Rollback();
  a_->Commit(false);
  EXPECT_EQ(Read(*b_), Rows{"1=a"});
  EXPECT_EQ(Read(*b_, "pets"), Rows{});
}

}  // namespace
}  // namespace qbx
