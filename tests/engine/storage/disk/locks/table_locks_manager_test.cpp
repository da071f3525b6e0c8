// The table locks manager inside one process: the conflict table between its
// sessions, counted releases and their errors, record locks, and which bytes
// of the locks file a session takes and gives back (seen by a second handle,
// as another process sees them).
#include <gtest/gtest.h>

#include <vector>

#include "engine/storage/disk/locks/table_locks_manager.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/table_locks_test_support.h"

namespace qbx {
namespace {

// Checks the table locks manager at two levels. The parameterised fixture runs two sessions of one
// manager, once on a shared open and once on an exclusive one. The second fixture opens two
// LockingProcess objects on the same database, so one learns of the other's locks through the
// locks file. Tests give back what they took and then expect no table items, or a Close that does
// not raise, because a leftover count would show there.
constexpr std::int32_t kA = 0;
constexpr std::int32_t kB = 1;
// The fixture's Lock passes "players" and its Unlock passes this spelling, so each pair also
// relies on table names matching whatever their case; the stored entry reads "PLAYERS".
constexpr const char* kTable = "Players";
constexpr TQBXRecordID kRow{40, 3};

class TableLocksManagerTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Four slots make sessions 0 to 3 the valid ones.
    record_ = test::CreateDatabaseWithLockedTable(path_, 4);
    process_ = std::make_unique<test::LockingProcess>(path_, /*exclusive=*/GetParam());
  }
  TQBXTableLocksManager& Locks() { return *process_->locks; }
  bool Lock(std::int32_t session, std::uint8_t type, TQBXTableLocksManager* locks = nullptr) {
    return (locks ? *locks : Locks()).TryLockTable(1, record_, "players", session, type, nullptr);
  }
  // A counted release gives back one count of one type, so a session that locked S twice has to
  // call this twice.
  bool Unlock(std::int32_t session, std::uint8_t type, TQBXTableLocksManager* locks = nullptr) {
    return (locks ? *locks : Locks()).UnlockTable(kTable, session, type, nullptr,
                                                  TQBXLockRelease::kCounted);
  }

  test::ScratchFolder folder_;
  std::string path_ = folder_.File("locks.qbd");
  TQBXTableListRecord record_;
  std::unique_ptr<test::LockingProcess> process_;
};

TEST_P(TableLocksManagerTest, SessionsOfOneProcessFollowTheConflictTable) {
  struct Case {
    std::uint8_t held, requested;
    bool granted;
  };
  const Case cases[] = {
      {kLockShared, kLockIntentReadWrite, true}, {kLockShared, kLockReadWrite, false},
      {kLockIntentShared, kLockExclusive, false}, {kLockExclusive, kLockIntentShared, false},
      {kLockReadWrite, kLockShared, false},       {kLockIntentReadWrite, kLockIntentReadWrite, false},
      {kLockIntentReadWrite, kLockShared, true},  {kLockIntentShared, kLockReadWrite, true},
      {kLockIntentShared, kLockIntentShared, true}, {kLockShared, kLockShared, true},
  };
  // Session A holds and session B asks. Both release before the next case, and the zero item count
  // shows that neither a grant nor a refusal leaks into it.
  for (const Case& c : cases) {
    ASSERT_TRUE(Lock(kA, c.held));
    EXPECT_EQ(Lock(kB, c.requested), c.granted)
        << TableLockModeName(c.held) << " held, " << TableLockModeName(c.requested) << " asked";
    // A refused request must not be released: giving back a type the session does not hold raises.
    if (c.granted) { EXPECT_TRUE(Unlock(kB, c.requested)); }
    EXPECT_TRUE(Unlock(kA, c.held));
    EXPECT_EQ(Locks().TableItemCount(), 0u);
  }
  // A record lock is not a table lock type, so it raises instead of returning false.
  EXPECT_EQ(testing_support::RaisedCode([&] { Lock(kA, kLockRecord); }), 10746);
}

TEST_P(TableLocksManagerTest, AQuestionFollowsTheConflictTableAndLeavesNoLockBehind) {
  struct Case {
    std::uint8_t held, asked;
    bool free;
  };
  const Case cases[] = {
      {kLockShared, kLockIntentReadWrite, true},   {kLockReadWrite, kLockIntentReadWrite, false},
      {kLockExclusive, kLockIntentReadWrite, false}, {kLockIntentReadWrite, kLockShared, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Lock(kA, c.held));
    // Session B asks but does not release anything afterwards, so the zero item count below would
    // fail if the question had left a count.
    EXPECT_EQ(Locks().CanLockTable(1, record_, "players", kB, c.asked), c.free)
        << TableLockModeName(c.held) << " held, " << TableLockModeName(c.asked) << " asked";
    EXPECT_TRUE(Unlock(kA, c.held));
    EXPECT_EQ(Locks().TableItemCount(), 0u) << "the question holds nothing";
  }
  // While A keeps its IS the table item stays alive, so the item count cannot tell whether B left
  // something. B's own lock list is read instead.
  ASSERT_TRUE(Lock(kA, kLockIntentShared));
  EXPECT_TRUE(Locks().CanLockTable(1, record_, "players", kB, kLockIntentReadWrite));
  std::vector<TQBXTableLockEntry> held;
  Locks().GetSessionTableLocks(kB, held);
  EXPECT_TRUE(held.empty()) << "the question took no IRW for the asking session";
  EXPECT_TRUE(Unlock(kA, kLockIntentShared));
  // X can be requested as a lock but not asked as a question.
  EXPECT_EQ(testing_support::RaisedCode(
                [&] { Locks().CanLockTable(1, record_, "players", kA, kLockExclusive); }),
            10746);
}

TEST_P(TableLocksManagerTest, ASessionsOwnLocksNeverStandInItsWay) {
  ASSERT_TRUE(Lock(kA, kLockIntentShared));
  // S comes twice, and RW is asked while the session's own S is held, a pair that is refused
  // between two sessions. The S after RW shows the same in the other direction.
  for (std::uint8_t type : {kLockShared, kLockIntentReadWrite, kLockReadWrite, kLockShared}) {
    EXPECT_TRUE(Lock(kA, type)) << TableLockModeName(type);
  }
  std::vector<TQBXTableLockEntry> held;
  Locks().GetSessionTableLocks(kA, held);
  // The five grants share one entry with a count per type, so S reads 2 while IS and RW read 1.
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].TableName(), "PLAYERS");
  EXPECT_EQ(held[0].ISCount, 1);
  EXPECT_EQ(held[0].SCount, 2);
  EXPECT_EQ(held[0].RWCount, 1);
  // One call drops every count the session has on the table, where counted releases would need
  // five.
  EXPECT_TRUE(Locks().ReleaseTableLocks(kTable, kA, nullptr));
  EXPECT_EQ(Locks().TableItemCount(), 0u);
}

TEST_P(TableLocksManagerTest, ReleasingMoreThanWasTakenRaises) {
  ASSERT_TRUE(Lock(kA, kLockIntentShared));
  ASSERT_TRUE(Lock(kA, kLockShared));
  EXPECT_TRUE(Unlock(kA, kLockShared));
  // The session still has its IS, so its entry exists and the S count is what falls short: 10757.
  EXPECT_EQ(testing_support::RaisedCode([&] { Unlock(kA, kLockShared); }), 10757);
  EXPECT_TRUE(Unlock(kA, kLockIntentShared));
  // The last release removed the session's entry, so the error changes to 10754.
  EXPECT_EQ(testing_support::RaisedCode([&] { Unlock(kA, kLockIntentShared); }), 10754);
  // Unlike a counted release, this one accepts a session that holds nothing.
  EXPECT_TRUE(Locks().ReleaseTableLocks(kTable, kA, nullptr));

  TQBXTableLockEntry nothing;  // a transaction that took nothing here
  // An entry with zero counts makes the release a success with nothing to do, even for a table
  // that was not locked here. With null in its place, the same kind of request raises.
  EXPECT_TRUE(Locks().UnlockTable("Elsewhere", kA, kLockShared, &nothing, TQBXLockRelease::kCounted));
  TQBXTableLockEntry counted;
  // The caller's entry is counted up along with the manager's own, which lets a transaction later
  // give back just its share.
  ASSERT_TRUE(Locks().TryLockTable(1, record_, kTable, kA, kLockIntentShared, &counted));
  EXPECT_EQ(counted.ISCount, 1);
  ASSERT_TRUE(Lock(kB, kLockIntentShared));
  // The same two errors are checked while another session keeps the table item alive: A has an
  // entry without S, and session 3 has no entry at all.
  EXPECT_EQ(testing_support::RaisedCode([&] { Locks().UnlockTable(kTable, kA, kLockShared, nullptr,
                                                    TQBXLockRelease::kCounted); }),
            10757);
  EXPECT_EQ(testing_support::RaisedCode([&] { Locks().UnlockTable(kTable, 3, kLockShared, nullptr,
                                                    TQBXLockRelease::kCounted); }),
            10754);
  EXPECT_TRUE(Locks().ReleaseTableLocks(kTable, kA, &counted));
  EXPECT_TRUE(Unlock(kB, kLockIntentShared));
  EXPECT_NO_THROW(Locks().Close());
}

TEST_P(TableLocksManagerTest, OneRecordLockPerSessionAndTableAndNoRowTwice) {
  // The three errors follow how far the request gets: no lock on the table by anyone gives 10765,
  // a table locked by B but not by A gives 10766, and a second record lock for A gives 10767.
  EXPECT_EQ(testing_support::RaisedCode([&] { Locks().LockRecord(kTable, kA, kRow); }), 10765);
  ASSERT_TRUE(Lock(kB, kLockIntentShared));
  EXPECT_EQ(testing_support::RaisedCode([&] { Locks().LockRecord(kTable, kA, kRow); }), 10766);
  ASSERT_TRUE(Lock(kA, kLockIntentShared));
  EXPECT_TRUE(Locks().LockRecord(kTable, kA, kRow));
  EXPECT_EQ(testing_support::RaisedCode([&] { Locks().LockRecord(kTable, kA, kRow); }), 10767);
  // A row held by another session is an ordinary refusal, not an error. It leaves B without a
  // record lock, so B can take row {40, 4} below.
  EXPECT_FALSE(Locks().LockRecord(kTable, kB, kRow));
  EXPECT_TRUE(Locks().IsRecordLocked(kTable, kB, kRow));
  EXPECT_FALSE(Locks().IsRecordLocked(kTable, kB, {40, 4}));
  EXPECT_TRUE(Locks().LockRecord(kTable, kB, {40, 4}));
  EXPECT_TRUE(Locks().UnlockRecord(kTable, kB, {40, 4}));
  EXPECT_FALSE(Locks().UnlockRecord(kTable, kB, {40, 4})) << "nothing left to release";

  // This drops A's record lock together with its IS. B keeps its own IS, which it needs to lock
  // the freed row.
  Locks().RemoveSessionLocks(kA);
  EXPECT_FALSE(Locks().IsRecordLocked(kTable, kB, kRow));
  EXPECT_TRUE(Locks().LockRecord(kTable, kB, kRow));
  Locks().RemoveSessionLocks(kB);
  Locks().RemoveSessionLocks(kB);  // nothing held: nothing to do
  EXPECT_EQ(Locks().TableItemCount(), 0u);
  EXPECT_NO_THROW(Locks().Close());
}

TEST_P(TableLocksManagerTest, AChangesTableAndRecordLocksComeTogetherOrLeaveNothing) {
  const bool exclusive = GetParam();
  auto take = [&] {
    return Locks().LockTableAndRecord(record_, "players", kA, kLockReadWrite, kRow);
  };
  // Whatever stands in the way (or an exclusive open, where the file is
  // never asked) leaves the caller to lock apart, with nothing taken.
  ASSERT_TRUE(Lock(kB, kLockShared));
  // B's S conflicts with the requested RW, so the table half refuses.
  EXPECT_FALSE(take());
  EXPECT_TRUE(Unlock(kB, kLockShared));
  ASSERT_TRUE(Lock(kB, kLockIntentShared));
  // B's IS would allow RW, so the refusal that follows comes from the row alone.
  ASSERT_TRUE(Locks().LockRecord(kTable, kB, kRow));
  EXPECT_FALSE(take());
  Locks().RemoveSessionLocks(kB);
  // Only B was cleared, so a count of zero also shows that A kept neither half of its refused
  // requests.
  EXPECT_EQ(Locks().TableItemCount(), 0u);

  EXPECT_EQ(take(), !exclusive);
  if (!exclusive) {
    EXPECT_FALSE(Lock(kB, kLockShared)) << "RW is counted";
    EXPECT_TRUE(Locks().HoldsRecordLock(kTable, kA, kRow));
    // Asking again returns false here, while LockRecord raises for a second record lock of the
    // same session.
    EXPECT_FALSE(take()) << "the session holds both already";
    // The two locks are taken together but given back apart, each by its ordinary release.
    EXPECT_TRUE(Locks().UnlockRecord(kTable, kA, kRow));
    EXPECT_TRUE(Unlock(kA, kLockReadWrite));
  }
  EXPECT_EQ(Locks().TableItemCount(), 0u);
  EXPECT_NO_THROW(Locks().Close());
}

// IS for an open whose read follows, with S in the same question where
// both types would ask the file: counted as TryLockTable for IS, and for S
// when it rode along; otherwise the open's IS alone, as before.
TEST_P(TableLocksManagerTest, AReadsSharedLockRidesWithTheOpenOnlyWhereBothWouldAskTheFile) {
  const bool exclusive = GetParam();
  struct Case {
    const char* situation;
    std::int32_t holder;   // the session holding type beforehand
    std::uint8_t type;
    bool granted, shared;  // on a file shared with other processes
  };
  // Another session's IRW lets both locks through, while its RW refuses S and leaves IS granted.
  // Where the session already has S or X, IS is counted and no further S is added.
  const Case cases[] = {
      {"nothing held", -1, 0, true, true},
      {"its own IS", kA, kLockIntentShared, true, false},
      {"its own S", kA, kLockShared, true, false},
      {"its own X", kA, kLockExclusive, true, false},
      {"another's IRW", kB, kLockIntentReadWrite, true, true},
      {"another's RW", kB, kLockReadWrite, true, false},
      {"another's X", kB, kLockExclusive, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.situation);
    if (c.holder >= 0) { ASSERT_TRUE(Lock(c.holder, c.type)); }
    std::vector<TQBXTableLockEntry> before;
    Locks().GetSessionTableLocks(kA, before);
    // The flag starts as the opposite of the answer for a shared open, so a call that forgot to
    // set it would fail there.
    bool shared = !c.shared;
    EXPECT_EQ(Locks().TryLockTableForRead(1, record_, "players", kA, shared), c.granted);
    EXPECT_EQ(shared, c.shared && !exclusive);
    std::vector<TQBXTableLockEntry> after;
    Locks().GetSessionTableLocks(kA, after);
    // A session without locks has no entry, which stands for counts of zero. With its own X it has
    // an entry whose IS count is still zero.
    const std::int32_t is_before = before.empty() ? 0 : before[0].ISCount;
    const std::int32_t s_before = before.empty() ? 0 : before[0].SCount;
    // A refusal must not create an entry: with another's X, the list is empty before and after.
    ASSERT_EQ(after.size(), c.granted ? 1u : before.size());
    if (c.granted) {
      // Counts are compared with those from before the call: with its own IS held, the session
      // goes from 1 to 2 and needs two releases below.
      EXPECT_EQ(after[0].ISCount, is_before + 1);
      EXPECT_EQ(after[0].SCount, s_before + (shared ? 1 : 0));
    }
    // This holds in the IRW case too, since B's own IRW does not count against its RW request.
    if (shared) { EXPECT_FALSE(Lock(kB, kLockReadWrite)) << "S is counted"; }
    if (shared) { EXPECT_TRUE(Unlock(kA, kLockShared)); }
    if (c.granted) { EXPECT_TRUE(Unlock(kA, kLockIntentShared)); }
    if (c.holder >= 0) { EXPECT_TRUE(Unlock(c.holder, c.type)); }
    EXPECT_EQ(Locks().TableItemCount(), 0u) << "nothing is left";
  }
  EXPECT_NO_THROW(Locks().Close());
}

TEST_P(TableLocksManagerTest, ClosingWithLocksLeftReportsThem) {
  ASSERT_TRUE(Lock(kA, kLockIntentShared));
  // Close raises for the lock left behind, yet still discards the item, as the count below shows.
  EXPECT_EQ(testing_support::RaisedCode([&] { Locks().Close(); }), 10811);
  EXPECT_EQ(Locks().TableItemCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(SharedAndExclusive, TableLocksManagerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Exclusive" : "Shared"; });

// What the locks file holds is seen through a second handle, as another
// process sees it.
class TableLocksFileBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = test::CreateDatabaseWithLockedTable(path_, 4);
    mine_ = std::make_unique<test::LockingProcess>(path_);
    theirs_ = std::make_unique<test::LockingProcess>(path_);
  }
  bool Lock(test::LockingProcess& process, std::int32_t session, std::uint8_t type) {
    return process.locks->TryLockTable(1, record_, kTable, session, type, nullptr);
  }
  bool Unlock(test::LockingProcess& process, std::int32_t session, std::uint8_t type) {
    return process.locks->UnlockTable(kTable, session, type, nullptr, TQBXLockRelease::kCounted);
  }

  test::ScratchFolder folder_;
  std::string path_ = folder_.File("bytes.qbd");
  TQBXTableListRecord record_;
  std::unique_ptr<test::LockingProcess> mine_, theirs_;
};

TEST_F(TableLocksFileBytesTest, ALockTakenBeforeXGivesItsByteBackEvenWhileXIsHeld) {
  // IS and S are taken before X, so both have bytes in the file that must be cleared even though X
  // is held when S is released.
  ASSERT_TRUE(Lock(*mine_, kA, kLockIntentShared));
  ASSERT_TRUE(Lock(*mine_, kA, kLockShared));
  ASSERT_TRUE(Lock(*mine_, kA, kLockExclusive));
  EXPECT_FALSE(Lock(*theirs_, kB, kLockIntentShared)) << "X keeps every other process out";
  EXPECT_TRUE(Unlock(*mine_, kA, kLockShared));
  EXPECT_TRUE(Unlock(*mine_, kA, kLockExclusive));
  ASSERT_TRUE(Lock(*theirs_, kB, kLockIntentShared));
  // A still holds IS, which does not conflict with RW; an S byte would have refused it.
  EXPECT_TRUE(Lock(*theirs_, kB, kLockReadWrite)) << "no S byte was left behind";
}

TEST_F(TableLocksFileBytesTest, ALockCountedUnderXOutlivesX) {
  ASSERT_TRUE(Lock(*mine_, kA, kLockIntentShared));
  ASSERT_TRUE(Lock(*mine_, kA, kLockExclusive));
  ASSERT_TRUE(Lock(*mine_, kA, kLockShared));  // counted only while X is held
  EXPECT_TRUE(Unlock(*mine_, kA, kLockExclusive));
  ASSERT_TRUE(Lock(*theirs_, kB, kLockIntentShared));
  // S was granted under X without a byte of its own, so releasing X has to leave it visible in the
  // file. Otherwise the other process would get RW while A still counts S.
  EXPECT_FALSE(Lock(*theirs_, kB, kLockReadWrite)) << "the S lock still holds";
  EXPECT_TRUE(Unlock(*mine_, kA, kLockShared));
  EXPECT_TRUE(Lock(*theirs_, kB, kLockReadWrite));
  EXPECT_TRUE(Unlock(*mine_, kA, kLockIntentShared));
}

TEST_F(TableLocksFileBytesTest, ARefusedAttemptLeavesNoEmptyRecordBehind) {
  ASSERT_TRUE(Lock(*theirs_, kB, kLockIntentShared));
  ASSERT_TRUE(Lock(*theirs_, kB, kLockReadWrite));
  ASSERT_TRUE(Lock(*mine_, 2, kLockIntentShared));
  EXPECT_FALSE(Lock(*mine_, kA, kLockShared)) << "the other process holds RW";
  // The other process's IS would refuse X as well, so it is cleared first. What remains to be
  // tested is whether A's failed attempt left something behind.
  theirs_->locks->RemoveSessionLocks(kB);
  // Session 2's own IS does not stand in the way of its X.
  EXPECT_TRUE(Lock(*mine_, 2, kLockExclusive)) << "session A holds nothing, so X is free";
  mine_->locks->RemoveSessionLocks(2);
  EXPECT_EQ(mine_->locks->TableItemCount(), 0u);
}

TEST_F(TableLocksFileBytesTest, AReadsSharedLockTakenWithTheOpenIsAByteOfItsOwn) {
  bool shared = false;
  ASSERT_TRUE(mine_->locks->TryLockTableForRead(1, record_, kTable, kA, shared));
  ASSERT_TRUE(shared);
  ASSERT_TRUE(Lock(*theirs_, kB, kLockIntentShared));
  // IS alone would let RW through, so this refusal shows that S has its own byte, apart from the
  // one for IS.
  EXPECT_FALSE(Lock(*theirs_, kB, kLockReadWrite)) << "the S byte is held";
  EXPECT_TRUE(Unlock(*mine_, kA, kLockShared));
  ASSERT_TRUE(Lock(*theirs_, kB, kLockReadWrite)) << "and given back with the read";
  // Another process's RW refuses the S but not the open's IS.
  ASSERT_TRUE(mine_->locks->TryLockTableForRead(1, record_, kTable, 2, shared));
  EXPECT_FALSE(shared);
  EXPECT_TRUE(Unlock(*theirs_, kB, kLockReadWrite));
  // RW is released and taken anew because a session's existing RW would be counted again without
  // showing what the file holds. The IS locks of A and session 2 do not conflict with it.
  EXPECT_TRUE(Lock(*theirs_, kB, kLockReadWrite)) << "no S was taken for session 2";
  theirs_->locks->RemoveSessionLocks(kB);
  mine_->locks->RemoveSessionLocks(kA);
  mine_->locks->RemoveSessionLocks(2);
  EXPECT_EQ(mine_->locks->TableItemCount(), 0u);
}

TEST_F(TableLocksFileBytesTest, ARecordLockIsSeenAndRefusedAcrossHandles) {
  ASSERT_TRUE(Lock(*mine_, kA, kLockIntentShared));
  ASSERT_TRUE(Lock(*theirs_, kB, kLockIntentShared));
  ASSERT_TRUE(mine_->locks->LockRecord(kTable, kA, kRow));
  EXPECT_TRUE(theirs_->locks->IsRecordLocked(kTable, kB, kRow));
  EXPECT_FALSE(theirs_->locks->LockRecord(kTable, kB, kRow));
  // The refusal left B without a record lock, so it may take another row on the same page.
  EXPECT_TRUE(theirs_->locks->LockRecord(kTable, kB, {kRow.PageNo, 9}));
  EXPECT_TRUE(mine_->locks->UnlockRecord(kTable, kA, kRow));
  EXPECT_FALSE(theirs_->locks->IsRecordLocked(kTable, kB, kRow));
  // A record lock left without a table lock goes with the last release.
  EXPECT_TRUE(Unlock(*theirs_, kB, kLockIntentShared));
  // A gave back its first row above, so this request does not break the limit of one record lock
  // per session and table.
  EXPECT_TRUE(mine_->locks->LockRecord(kTable, kA, {kRow.PageNo, 9}));
  mine_->locks->RemoveSessionLocks(kA);
}

TEST_F(TableLocksFileBytesTest, ATableLockedAgainSeesALocksFileAnotherProcessRebuilt) {
  // Each lock-and-release leaves the process no item: the next lock opens
  // the file again, as every statement on the table does.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(Lock(*mine_, kA, kLockIntentShared));
    EXPECT_TRUE(Unlock(*mine_, kA, kLockIntentShared));
    ASSERT_EQ(mine_->locks->TableItemCount(), 0u);
  }
  // Slots count from zero, so session 6 does not fit in a file of four.
  EXPECT_EQ(testing_support::RaisedCode([&] { Lock(*mine_, 6, kLockIntentShared); }), 10809)
      << "four slots";

  // The other process drops the file and builds one of eight slots on its first page.
  TQBXTableLocksFile old_file(*theirs_->pages, test::QuickLockParams());
  old_file.OpenFile(record_.LocksFirstPage);
  old_file.DeleteFile();
  // The deletion is committed before the new file is created, so that the freed first page can be
  // used again.
  theirs_->pages->CommitSessionPages(kSystemSession);
  // The new file must start on the same page because the test goes on passing the old record_,
  // which still names that page.
  ASSERT_EQ(TQBXTableLocksFile(*theirs_->pages, test::QuickLockParams()).CreateFile(8, 1),
            record_.LocksFirstPage);

  // Session 6 was out of range before. Its grant shows that the manager opened the file again and
  // works with eight slots instead of the remembered four.
  ASSERT_TRUE(Lock(*mine_, 6, kLockShared));
  EXPECT_FALSE(Lock(*theirs_, kB, kLockReadWrite)) << "S sits in the new file's byte for slot 6";
  EXPECT_TRUE(Unlock(*mine_, 6, kLockShared));
  EXPECT_TRUE(Lock(*theirs_, kB, kLockReadWrite));
  EXPECT_TRUE(Unlock(*theirs_, kB, kLockReadWrite));
}

}  // namespace
}  // namespace qbx
