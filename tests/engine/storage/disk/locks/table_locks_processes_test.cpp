// Table and record locks between processes: forked children lock one table
// of one database file through their own handles and managers.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/disk/locks/table_locks_manager.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/table_locks_test_support.h"

namespace qbx {
namespace {

using test::ForkedChild;
using test::LockingProcess;
using test::ProcessSignal;

constexpr const char* kTable = "Players";
constexpr TQBXRecordID kRow{77, 5};
constexpr std::int32_t kParent = 0;
constexpr std::int32_t kChild = 1;

class TableLocksProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override { record_ = test::CreateDatabaseWithLockedTable(path_, 8); }
  bool Lock(TQBXTableLocksManager& locks, std::int32_t session, std::uint8_t type) {
    return locks.TryLockTable(1, record_, kTable, session, type, nullptr);
  }

  test::ScratchFolder folder_;
  std::string path_ = folder_.File("shared.qbd");
  TQBXTableListRecord record_;
};

TEST_F(TableLocksProcessesTest, SharedIsRefusedAgainstAnotherProcessesReadWrite) {
  ProcessSignal locked, release, released;
  ForkedChild child([&] {
    LockingProcess theirs(path_);
    if (!Lock(*theirs.locks, kChild, kLockIntentShared) || !Lock(*theirs.locks, kChild, kLockReadWrite)) return 1;
    locked.Notify();
    if (!release.Wait()) return 2;
    theirs.locks->RemoveSessionLocks(kChild);
    released.Notify();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(locked.Wait());
  LockingProcess mine(path_);
  EXPECT_TRUE(Lock(*mine.locks, kParent, kLockIntentShared));
  EXPECT_FALSE(Lock(*mine.locks, kParent, kLockShared));
  EXPECT_FALSE(Lock(*mine.locks, kParent, kLockIntentReadWrite)) << "RW refuses IRW too";
  release.Notify();
  ASSERT_TRUE(released.Wait());
  EXPECT_TRUE(Lock(*mine.locks, kParent, kLockShared));
  mine.locks->RemoveSessionLocks(kParent);
}

TEST_F(TableLocksProcessesTest, ExclusiveIsRefusedWhileAnotherProcessHasTheTableOpen) {
  ProcessSignal opened;
  ForkedChild child([&] {
    LockingProcess theirs(path_);
    if (!Lock(*theirs.locks, kChild, kLockIntentShared)) return 1;
    opened.Notify();
    ::pause();  // until SIGKILL
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(opened.Wait());
  LockingProcess mine(path_);
  EXPECT_FALSE(Lock(*mine.locks, kParent, kLockExclusive));
  EXPECT_EQ(mine.locks->TableItemCount(), 0u);
  child.Kill();
  EXPECT_TRUE(Lock(*mine.locks, kParent, kLockExclusive));
  mine.locks->RemoveSessionLocks(kParent);
}

TEST_F(TableLocksProcessesTest, AKilledProcessesTableAndRecordLocksComeFree) {
  ProcessSignal locked;
  ForkedChild child([&] {
    LockingProcess theirs(path_);
    if (!Lock(*theirs.locks, kChild, kLockIntentShared) ||
        !Lock(*theirs.locks, kChild, kLockReadWrite) ||
        !theirs.locks->LockRecord(kTable, kChild, kRow)) {
      return 1;
    }
    locked.Notify();
    ::pause();  // until SIGKILL
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(locked.Wait());
  LockingProcess mine(path_);
  ASSERT_TRUE(Lock(*mine.locks, kParent, kLockIntentShared));
  EXPECT_FALSE(Lock(*mine.locks, kParent, kLockShared));
  EXPECT_TRUE(mine.locks->IsRecordLocked(kTable, kParent, kRow));
  EXPECT_FALSE(mine.locks->LockRecord(kTable, kParent, kRow));
  child.Kill();
  EXPECT_TRUE(Lock(*mine.locks, kParent, kLockShared));
  EXPECT_FALSE(mine.locks->IsRecordLocked(kTable, kParent, kRow));
  EXPECT_TRUE(mine.locks->LockRecord(kTable, kParent, kRow));
  mine.locks->RemoveSessionLocks(kParent);
}

// A T in memory that forked children share with the test.
template <typename T>
class SharedBetweenProcesses {
 public:
  SharedBetweenProcesses()
      : memory_(::mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)) {
    if (memory_ != MAP_FAILED) value_ = new (memory_) T{};
  }
  ~SharedBetweenProcesses() {
    if (memory_ != MAP_FAILED) ::munmap(memory_, sizeof(T));
  }
  SharedBetweenProcesses(const SharedBetweenProcesses&) = delete;
  SharedBetweenProcesses& operator=(const SharedBetweenProcesses&) = delete;
  T* operator->() const { return value_; }
  bool Mapped() const { return value_ != nullptr; }

 private:
  void* memory_;
  T* value_ = nullptr;
};

// Runs body(p, locks) in count forked processes, each as session p with a
// handle and manager of its own holding IS on the table, let go together;
// expects each to end with 0.
void RaceProcesses(const std::string& path, const TQBXTableListRecord& record, int count,
                   const std::function<int(int, TQBXTableLocksManager&)>& body) {
  ProcessSignal go;
  std::vector<std::unique_ptr<ForkedChild>> children;
  for (int p = 0; p < count; ++p) {
    children.push_back(std::make_unique<ForkedChild>([&, p] {
      if (!go.Wait()) return 2;
      // Patient enough that the file lock, busy with the others' tries,
      // is always had in the end.
      const TQBXLockParams patient{200, 1};
      LockingProcess theirs(path, false, patient);
      if (!RetryLockWithAttempt(patient, [&](std::int32_t attempt) {
            return theirs.locks->TryLockTable(attempt, record, kTable, p, kLockIntentShared, nullptr);
          })) {
        return 1;
      }
      const int result = body(p, *theirs.locks);
      theirs.locks->RemoveSessionLocks(p);
      return result;
    }));
    ASSERT_TRUE(children.back()->Started());
  }
  for (int p = 0; p < count; ++p) go.Notify();
  for (auto& child : children) EXPECT_EQ(child->Wait(std::chrono::seconds(120)), 0);
}

// Several processes race for one row again and again; a shared counter of
// current holders must never pass one.
TEST_F(TableLocksProcessesTest, ARowRacedForByManyProcessesIsNeverHeldTwice) {
  struct Shared {
    std::atomic<int> holders;
    std::atomic<int> overlaps;
    std::atomic<int> grants;
  };
  SharedBetweenProcesses<Shared> shared;
  ASSERT_TRUE(shared.Mapped());
  RaceProcesses(path_, record_, 4, [&](int p, TQBXTableLocksManager& locks) {
    for (int round = 0; round < 150; ++round) {
      if (!locks.LockRecord(kTable, p, kRow)) continue;
      shared->grants.fetch_add(1);
      if (shared->holders.fetch_add(1) != 0) shared->overlaps.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      shared->holders.fetch_sub(1);
      if (!locks.UnlockRecord(kTable, p, kRow)) return 3;
    }
    return 0;
  });
  EXPECT_EQ(shared->overlaps.load(), 0);
  // The race took place; how many tries win depends on the machine's load
  // (a holder descheduled while it sleeps makes the others' tries fail).
  EXPECT_GT(shared->grants.load(), 0);
}

// Readers (S, taken ahead of the file lock when nothing is in the way) and
// writers (RW, decided under it) race for one table again and again: a
// writer must never hold RW while a reader holds S, nor two writers at once.
TEST_F(TableLocksProcessesTest, ReadersAndWritersRacingNeverHoldTheTableTogether) {
  struct Shared {
    std::atomic<int> readers;
    std::atomic<int> writers;
    std::atomic<int> overlaps;
    std::atomic<int> reads;
    std::atomic<int> writes;
  };
  SharedBetweenProcesses<Shared> shared;
  ASSERT_TRUE(shared.Mapped());
  // Even sessions read, odd ones write.
  RaceProcesses(path_, record_, 4, [&](int p, TQBXTableLocksManager& locks) {
    const bool reader = p % 2 == 0;
    const std::uint8_t type = reader ? kLockShared : kLockReadWrite;
    std::atomic<int>& mine = reader ? shared->readers : shared->writers;
    std::atomic<int>& others = reader ? shared->writers : shared->readers;
    std::atomic<int>& got_through = reader ? shared->reads : shared->writes;
    // Past its 300 rounds a session goes on until its kind got through once:
    // on a loaded machine the other kind can hold the table for all of them,
    // and finishes its own rounds in the end.
    for (int round = 0; round < 300 || (got_through.load() == 0 && round < 1'000'000); ++round) {
      if (!locks.TryLockTable(1, record_, kTable, p, type, nullptr)) continue;
      got_through.fetch_add(1);
      const int before = mine.fetch_add(1);
      if (others.load() != 0 || (!reader && before != 0)) shared->overlaps.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(30));
      if (others.load() != 0) shared->overlaps.fetch_add(1);
      mine.fetch_sub(1);
      if (!locks.UnlockTable(kTable, p, type, nullptr, TQBXLockRelease::kCounted)) return 3;
    }
    return 0;
  });
  EXPECT_EQ(shared->overlaps.load(), 0);
  // Both kinds got through at times; how often depends on the machine's load.
  EXPECT_GT(shared->reads.load(), 0);
  EXPECT_GT(shared->writes.load(), 0);
}

}  // namespace
}  // namespace qbx
