// A table's locks file on its own: the rows of the conflict test, the spin
// of a last attempt, X as the file lock, and refusals that leave the file
// lock free. Two handles on one file stand for two processes.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/disk/locks/table_locks_file.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/table_locks_test_support.h"

namespace qbx {
namespace {

constexpr std::int32_t kSlots = 6;
constexpr std::int32_t kMine = 0;
constexpr std::int32_t kTheirs = 5;
constexpr std::int32_t kFirstAttempt = 1;
constexpr std::int32_t kLastAttempt = 3;  // QuickLockParams' RetryCount

class TableLocksFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::int32_t first = test::CreateDatabaseWithLockedTable(path_, kSlots).LocksFirstPage;
    my_pages_ = test::OpenDatabase(path_);
    their_pages_ = test::OpenDatabase(path_);
    mine_ = std::make_unique<TQBXTableLocksFile>(*my_pages_, test::QuickLockParams(), kSpins);
    theirs_ = std::make_unique<TQBXTableLocksFile>(*their_pages_, test::QuickLockParams(), kSpins);
    EXPECT_EQ(mine_->OpenFile(first), kSlots);
    theirs_->OpenFile(first);
  }

  static constexpr TQBXLocksFileSpins kSpins{50, 400};
  test::ScratchFolder folder_;
  std::string path_ = folder_.File("locks.qbd");
  std::unique_ptr<TQBXDiskPageManager> my_pages_, their_pages_;
  std::unique_ptr<TQBXTableLocksFile> mine_, theirs_;
};

TEST_F(TableLocksFileTest, EachRequestIsTestedAgainstTheRowsItConflictsWith) {
  struct Case {
    std::uint8_t held, requested;
    bool granted;
  };
  const Case cases[] = {
      {kLockReadWrite, kLockShared, false},         {kLockIntentReadWrite, kLockShared, true},
      {kLockIntentReadWrite, kLockIntentReadWrite, false}, {kLockShared, kLockIntentReadWrite, true},
      {kLockShared, kLockReadWrite, false},         {kLockReadWrite, kLockIntentShared, true},
      {kLockIntentShared, kLockExclusive, false},   {kLockShared, kLockExclusive, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, c.held));
    EXPECT_EQ(mine_->LockTable(kFirstAttempt, kMine, c.requested), c.granted)
        << TableLockModeName(c.held) << " held, " << TableLockModeName(c.requested) << " asked";
    if (c.granted) { EXPECT_TRUE(mine_->UnlockTable(kMine, c.requested)); }
    EXPECT_TRUE(theirs_->UnlockTable(kTheirs, c.held));
  }
}

TEST_F(TableLocksFileTest, AQuestionIsAnsweredAsTheRequestAndTakesNoByte) {
  struct Case {
    std::uint8_t held, asked;
    bool free;
  };
  const Case cases[] = {
      {kLockReadWrite, kLockIntentReadWrite, false}, {kLockIntentReadWrite, kLockIntentReadWrite, false},
      {kLockShared, kLockIntentReadWrite, true},     {kLockIntentShared, kLockIntentReadWrite, true},
      {kLockShared, kLockReadWrite, false},          {kLockReadWrite, kLockShared, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, c.held));
    EXPECT_EQ(mine_->CanLockTable(kFirstAttempt, kMine, c.asked), c.free)
        << TableLockModeName(c.held) << " held, " << TableLockModeName(c.asked) << " asked";
    EXPECT_TRUE(theirs_->UnlockTable(kTheirs, c.held));
    // X is refused while any other session keeps a byte of IS to RW.
    EXPECT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, kLockExclusive)) << "no byte was left";
    EXPECT_TRUE(theirs_->UnlockTable(kTheirs, kLockExclusive));
  }
  ASSERT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, kLockExclusive));
  EXPECT_FALSE(mine_->CanLockTable(kFirstAttempt, kMine, kLockIntentShared)) << "X answers no";
  EXPECT_TRUE(theirs_->UnlockTable(kTheirs, kLockExclusive));
}

TEST_F(TableLocksFileTest, OnlyTheLastAttemptWaitsForAConflictToClear) {
  ASSERT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, kLockReadWrite));
  EXPECT_FALSE(mine_->LockTable(kFirstAttempt, kMine, kLockShared));
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    theirs_->UnlockTable(kTheirs, kLockReadWrite);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(mine_->LockTable(kLastAttempt, kMine, kLockShared));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
  releaser.join();
  EXPECT_TRUE(mine_->UnlockTable(kMine, kLockShared));
}

// An open whose read follows asks for IS and S in one hold of the file lock;
// each answer, and the bytes the others see, are those of IS and S asked
// one after the other. S never waits: refused, it is asked again by the read.
TEST_F(TableLocksFileTest, IntentSharedWithSharedIsDecidedAsTheTwoRequestsApart) {
  constexpr std::int32_t kReader = 4;  // another session of the other handle
  constexpr TQBXLocksFileSpins kLongConflictWait{50, 10000};
  TQBXTableLocksFile patient(*my_pages_, test::QuickLockParams(), kLongConflictWait);
  patient.OpenFile(mine_->FirstPage());
  const std::optional<std::uint8_t> nothing;
  const std::optional<std::uint8_t> held_types[] = {
      nothing, kLockIntentShared, kLockShared, kLockIntentReadWrite, kLockReadWrite, kLockExclusive};
  for (std::int32_t attempt : {kFirstAttempt, kLastAttempt}) {
    for (const std::optional<std::uint8_t>& held : held_types) {
      SCOPED_TRACE(std::string(held ? TableLockModeName(*held) : std::string_view("nothing")) + " held, attempt " +
                   std::to_string(attempt));
      if (held) { ASSERT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, *held)); }
      const bool intent_apart = mine_->LockTable(attempt, kMine, kLockIntentShared);
      const bool shared_apart = intent_apart && mine_->LockTable(kFirstAttempt, kMine, kLockShared);
      if (shared_apart) { ASSERT_TRUE(mine_->UnlockTable(kMine, kLockShared)); }
      if (intent_apart) { ASSERT_TRUE(mine_->UnlockTable(kMine, kLockIntentShared)); }

      bool shared = !shared_apart;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(patient.LockIntentSharedAndShared(attempt, kMine, shared), intent_apart);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
          << "a conflict on S is not waited for";
      EXPECT_EQ(shared, shared_apart);
      if (held) { EXPECT_TRUE(theirs_->UnlockTable(kTheirs, *held)); }
      // X is refused for an IS byte, RW for an S byte.
      EXPECT_EQ(theirs_->CanLockTable(kFirstAttempt, kReader, kLockReadWrite), !shared);
      ASSERT_EQ(theirs_->LockTable(kFirstAttempt, kReader, kLockExclusive), !intent_apart);
      if (!intent_apart) { EXPECT_TRUE(theirs_->UnlockTable(kReader, kLockExclusive)); }
      if (shared) { EXPECT_TRUE(patient.UnlockTable(kMine, kLockShared)); }
      if (intent_apart) { EXPECT_TRUE(patient.UnlockTable(kMine, kLockIntentShared)); }
    }
  }
  bool shared = false;
  EXPECT_EQ(testing_support::RaisedCode(
                [&] { patient.LockIntentSharedAndShared(kFirstAttempt, kSlots, shared); }),
            10809);
  EXPECT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, kLockExclusive)) << "nothing was left";
  EXPECT_TRUE(theirs_->UnlockTable(kTheirs, kLockExclusive));
}

// IS and S are taken ahead of the file lock when no other handle is in the
// way, and decided under it otherwise: either way the answers, and the bytes
// left for the others to see, are those the table of conflicts gives.
TEST_F(TableLocksFileTest, ReadersAnswerAsTheConflictTableSaysWhateverIsHeldElsewhere) {
  struct Case {
    std::optional<std::uint8_t> held;
    bool intent_shared, shared;
  };
  const Case cases[] = {
      {std::nullopt, true, true},        {kLockIntentShared, true, true},
      {kLockShared, true, true},         {kLockIntentReadWrite, true, true},
      {kLockReadWrite, true, false},     {kLockExclusive, false, false},  // X: the file lock held
  };
  for (const Case& c : cases) {
    for (const bool intent_shared : {true, false}) {
      const std::uint8_t asked = intent_shared ? kLockIntentShared : kLockShared;
      SCOPED_TRACE(std::string(c.held ? TableLockModeName(*c.held) : std::string_view("nothing")) +
                   " held, " + std::string(TableLockModeName(asked)) + " asked");
      if (c.held) { ASSERT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, *c.held)); }
      const bool granted = mine_->LockTable(kFirstAttempt, kMine, asked);
      EXPECT_EQ(granted, intent_shared ? c.intent_shared : c.shared);
      if (c.held) { EXPECT_TRUE(theirs_->UnlockTable(kTheirs, *c.held)); }
      // RW is refused for an S byte, X for an IS byte: a refusal left neither.
      EXPECT_EQ(theirs_->CanLockTable(kFirstAttempt, kTheirs, kLockReadWrite),
                intent_shared || !granted);
      ASSERT_EQ(theirs_->LockTable(kFirstAttempt, kTheirs, kLockExclusive), !intent_shared || !granted);
      if (!intent_shared || !granted) {
        EXPECT_TRUE(theirs_->UnlockTable(kTheirs, kLockExclusive));
      }
      if (granted) { EXPECT_TRUE(mine_->UnlockTable(kMine, asked)); }
    }
  }
}

TEST_F(TableLocksFileTest, XIsTheFileLockAndShutsEveryOtherRequestOut) {
  ASSERT_TRUE(mine_->LockTable(kFirstAttempt, kMine, kLockIntentShared));
  ASSERT_TRUE(mine_->LockTable(kFirstAttempt, kMine, kLockExclusive)) << "its own IS does not count";
  EXPECT_FALSE(theirs_->LockTable(kFirstAttempt, kTheirs, kLockIntentShared));
  EXPECT_FALSE(theirs_->LockRecord(kTheirs, {1, 1}));
  EXPECT_EQ(testing_support::RaisedCode([&] { theirs_->IsRecordLockedByOther(kTheirs, {1, 1}); }), 10774);
  EXPECT_TRUE(mine_->UnlockTable(kMine, kLockExclusive));
  EXPECT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, kLockIntentShared));
}

TEST_F(TableLocksFileTest, ABadRequestRaisesAndLeavesTheFileLockFree) {
  EXPECT_EQ(testing_support::RaisedCode([&] { mine_->LockTable(kFirstAttempt, kSlots, kLockShared); }), 10809);
  EXPECT_EQ(testing_support::RaisedCode([&] { mine_->LockTable(kFirstAttempt, kMine, kLockRecord); }), 10753);
  EXPECT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, kLockExclusive));
  EXPECT_TRUE(theirs_->UnlockTable(kTheirs, kLockExclusive));
}

TEST_F(TableLocksFileTest, ARecordLockStoresItsRowForTheOthersToCompare) {
  ASSERT_TRUE(mine_->LockRecord(kMine, {70000, 65535}));
  EXPECT_TRUE(theirs_->IsRecordLockedByOther(kTheirs, {70000, 65535}));
  EXPECT_FALSE(theirs_->IsRecordLockedByOther(kTheirs, {70000, 65534}));
  EXPECT_FALSE(mine_->IsRecordLockedByOther(kMine, {70000, 65535})) << "its own lock is no other's";
  EXPECT_FALSE(theirs_->LockRecord(kTheirs, {70000, 65535}));
  EXPECT_TRUE(mine_->UnlockRecord(kMine, {70000, 65535}));
  EXPECT_FALSE(mine_->UnlockRecord(kMine, {70000, 65535}));
  EXPECT_TRUE(theirs_->LockRecord(kTheirs, {70000, 65535}));
}

TEST_F(TableLocksFileTest, TheRecordsOtherSessionsHoldAreReadInOneQuestion) {
  using Records = std::vector<TQBXRecordID>;
  constexpr std::int32_t kTheirSecond = 3;
  EXPECT_EQ(mine_->RecordsLockedByOthers(kMine), Records{});
  ASSERT_TRUE(mine_->LockRecord(kMine, {7, 1}));
  ASSERT_TRUE(theirs_->LockRecord(kTheirs, {9, 2}));
  ASSERT_TRUE(theirs_->LockRecord(kTheirSecond, {70000, 65535}));
  EXPECT_EQ(mine_->RecordsLockedByOthers(kMine), (Records{{70000, 65535}, {9, 2}}));
  EXPECT_EQ(theirs_->RecordsLockedByOthers(kTheirs), (Records{{7, 1}, {70000, 65535}}))
      << "a session of the same handle is another session too";
  EXPECT_TRUE(theirs_->UnlockRecord(kTheirSecond, {70000, 65535}));
  EXPECT_TRUE(theirs_->UnlockRecord(kTheirs, {9, 2}));
  EXPECT_EQ(mine_->RecordsLockedByOthers(kMine), Records{});
  ASSERT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, kLockExclusive));
  EXPECT_EQ(testing_support::RaisedCode([&] { mine_->RecordsLockedByOthers(kMine); }), 10774);
  EXPECT_TRUE(theirs_->UnlockTable(kTheirs, kLockExclusive));
  EXPECT_EQ(theirs_->RecordsLockedByOthers(kTheirs), (Records{{7, 1}}));
}

TEST_F(TableLocksFileTest, AnEditsQuestionAndRecordLockAreRefusedTogether) {
  constexpr TQBXRecordID kRow{40, 2};
  struct Case {
    std::uint8_t held;  // another session's table lock
    bool record_held;   // and its lock on the row
    bool granted;
  };
  const Case cases[] = {
      {kLockIntentShared, false, true}, {kLockShared, false, true},
      {kLockIntentReadWrite, false, false}, {kLockReadWrite, false, false},
      {kLockIntentShared, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TableLockModeName(c.held)) + (c.record_held ? " and the row" : ""));
    ASSERT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, c.held));
    if (c.record_held) { ASSERT_TRUE(theirs_->LockRecord(kTheirs, kRow)); }
    EXPECT_EQ(mine_->LockRecordIfTableFree(kMine, kLockIntentReadWrite, kRow), c.granted);
    // A refusal leaves the row to others; a grant is a record lock as any.
    EXPECT_EQ(theirs_->IsRecordLockedByOther(kTheirs, kRow), c.granted);
    EXPECT_EQ(mine_->UnlockRecord(kMine, kRow), c.granted);
    if (c.record_held) { EXPECT_TRUE(theirs_->UnlockRecord(kTheirs, kRow)); }
    EXPECT_TRUE(theirs_->UnlockTable(kTheirs, c.held));
  }
  using testing_support::RaisedCode;
  EXPECT_EQ(RaisedCode([&] { mine_->LockRecordIfTableFree(kSlots, kLockIntentReadWrite, kRow); }),
            10809);
  EXPECT_EQ(RaisedCode([&] { mine_->LockRecordIfTableFree(kMine, kLockRecord, kRow); }), 10753);
  EXPECT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, kLockExclusive)) << "the file lock is free";
  EXPECT_TRUE(theirs_->UnlockTable(kTheirs, kLockExclusive));
}

TEST_F(TableLocksFileTest, AChangesTableAndRecordLocksAreTakenTogetherOrNotAtAll) {
  constexpr TQBXRecordID kRow{40, 2};
  constexpr std::int32_t kReader = 4;  // a third session, beside the other's
  struct Case {
    std::uint8_t held;        // another session's table lock
    TQBXRecordID their_row;   // and the row it locks ({-1, 0}: none)
    bool granted;
  };
  const Case cases[] = {
      {kLockIntentShared, {-1, 0}, true},
      {kLockIntentShared, {41, 2}, true},
      {kLockShared, {-1, 0}, false},
      {kLockIntentReadWrite, {-1, 0}, false},
      {kLockIntentShared, kRow, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TableLockModeName(c.held)) + " held, row page " +
                 std::to_string(c.their_row.PageNo));
    ASSERT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, c.held));
    if (c.their_row.PageNo >= 0) { ASSERT_TRUE(theirs_->LockRecord(kTheirs, c.their_row)); }
    EXPECT_EQ(mine_->LockTableAndRecord(kMine, kLockReadWrite, kRow), c.granted);
    // Granted, both bytes are seen by the others; refused, neither is.
    EXPECT_EQ(theirs_->IsRecordLockedByOther(kTheirs, kRow), c.granted);
    EXPECT_TRUE(theirs_->CanLockTable(kFirstAttempt, kReader, kLockIntentShared));
    EXPECT_EQ(theirs_->CanLockTable(kFirstAttempt, kReader, kLockShared), !c.granted);
    EXPECT_EQ(mine_->UnlockRecord(kMine, kRow), c.granted);
    if (c.granted) { EXPECT_TRUE(mine_->UnlockTable(kMine, kLockReadWrite)); }
    if (c.their_row.PageNo >= 0) { EXPECT_TRUE(theirs_->UnlockRecord(kTheirs, c.their_row)); }
    EXPECT_TRUE(theirs_->UnlockTable(kTheirs, c.held));
    EXPECT_TRUE(theirs_->CanLockTable(kFirstAttempt, kReader, kLockReadWrite)) << "nothing left";
  }
  using testing_support::RaisedCode;
  EXPECT_EQ(RaisedCode([&] { mine_->LockTableAndRecord(kSlots, kLockReadWrite, kRow); }), 10809);
  EXPECT_EQ(RaisedCode([&] { mine_->LockTableAndRecord(kMine, kLockRecord, kRow); }), 10753);
  EXPECT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, kLockExclusive)) << "the file lock is free";
  EXPECT_TRUE(theirs_->UnlockTable(kTheirs, kLockExclusive));
}

// A record lock is mostly taken ahead of the file lock; whatever the other
// handle holds, it is granted or refused as a decision under the file lock
// would, and a refusal leaves no byte behind.
TEST_F(TableLocksFileTest, ARecordLockIsDecidedAsUnderTheFileLockWhateverIsHeldElsewhere) {
  constexpr TQBXRecordID kRow{40, 2};
  struct Case {
    std::optional<std::uint8_t> held;  // the other session's table lock
    std::optional<TQBXRecordID> row;   // and its record lock
    bool granted;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, true},
      {kLockIntentShared, std::nullopt, true},
      {kLockIntentReadWrite, std::nullopt, true},
      {kLockIntentReadWrite, TQBXRecordID{41, 2}, true},
      {kLockIntentReadWrite, kRow, false},
      {std::nullopt, kRow, false},
      // X held beside IS: the file lock is in the way, not the rows.
      {kLockIntentShared, std::nullopt, false},
  };
  const Case* with_x = &cases[std::size(cases) - 1];
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held ? TableLockModeName(*c.held) : std::string_view("nothing")) +
                 (c.row ? " and row page " + std::to_string(c.row->PageNo) : "") +
                 (&c == with_x ? " and X" : ""));
    if (c.held) { ASSERT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, *c.held)); }
    if (c.row) { ASSERT_TRUE(theirs_->LockRecord(kTheirs, *c.row)); }
    if (&c == with_x) { ASSERT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, kLockExclusive)); }
    EXPECT_EQ(mine_->LockRecord(kMine, kRow), c.granted);
    if (&c == with_x) { EXPECT_TRUE(theirs_->UnlockTable(kTheirs, kLockExclusive)); }
    // Granted, the row is seen held; refused, nothing of this session is.
    using Records = std::vector<TQBXRecordID>;
    Records expected;
    if (c.granted) expected.push_back(kRow);
    EXPECT_EQ(theirs_->RecordsLockedByOthers(kTheirs), expected);
    EXPECT_EQ(mine_->UnlockRecord(kMine, kRow), c.granted);
    if (c.row) { EXPECT_TRUE(theirs_->UnlockRecord(kTheirs, *c.row)); }
    if (c.held) { EXPECT_TRUE(theirs_->UnlockTable(kTheirs, *c.held)); }
  }
  // Another record stored in the session's place while it held nothing is
  // never taken for a lock.
  EXPECT_EQ(theirs_->RecordsLockedByOthers(kTheirs), std::vector<TQBXRecordID>{});
  EXPECT_TRUE(theirs_->LockRecord(kTheirs, kRow));
}

TEST_F(TableLocksFileTest, ARecordLockIsGivenBackWhileAnotherHoldsTheFileLock) {
  ASSERT_TRUE(mine_->LockRecord(kMine, {12, 4}));
  ASSERT_TRUE(theirs_->LockTable(kFirstAttempt, kTheirs, kLockExclusive));
  EXPECT_TRUE(mine_->UnlockRecord(kMine, {12, 4})) << "the release waits for nobody";
  EXPECT_TRUE(theirs_->UnlockTable(kTheirs, kLockExclusive));
  EXPECT_FALSE(theirs_->IsRecordLockedByOther(kTheirs, {12, 4}));
  EXPECT_TRUE(theirs_->LockRecord(kTheirs, {12, 4}));
}

}  // namespace
}  // namespace qbx
