// The database file's locks and share modes between processes: forked
// children on one file.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/storage/disk/database_file.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/scratch_folder.h"
#include "tests/engine/support/value_test_support.h"

namespace qbx {
namespace {

using test::ForkedChild;
using test::ProcessSignal;
using testing_support::Raised;

constexpr std::int64_t kStateByte = 296;

class DatabaseFileProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TQBXDatabaseFile file;
    file.CreateFile(Path());
    file.SetSize(1024);
    // The creating handle is exclusive, so it has to be closed before a test or a child can open
    // the file.
    file.CloseFile();
  }
  std::string Path() const { return folder_.File("shared.qbs"); }

  // Opens the file shared (or exclusive); for parent and children alike.
  void Open(TQBXDatabaseFile& file,
            std::uint8_t share = TQBXDatabaseFile::kShareReadWrite) const {
    // OpenFile takes both modes by reference and may change the access mode, so it gets local
    // copies here.
    std::uint8_t access = TQBXDatabaseFile::kAccessReadWrite;
    file.OpenFile(Path(), access, share);
  }

  test::ScratchFolder folder_;
};

TEST_F(DatabaseFileProcessesTest, AByteAChildHoldsIsRefusedUntilTheChildIsKilled) {
  ProcessSignal locked;
  ForkedChild child([&] {
    TQBXDatabaseFile file;
    Open(file);
    if (!file.LockByte(1, kStateByte)) return 1;
    // Signals only once the lock is held; otherwise the parent could ask too early and find the
    // byte free.
    locked.Notify();
    ::pause();  // until SIGKILL
    return 0;
  });
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(locked.Wait());

  // Opened after the fork, so the child has no copy of this handle and the two compete as separate
  // owners.
  TQBXDatabaseFile file;
  Open(file);
  EXPECT_FALSE(file.LockByte(1, kStateByte));
  EXPECT_TRUE(file.IsByteLocked(kStateByte));
  EXPECT_FALSE(file.IsByteLocked(kStateByte + 1));
  // The neighbouring byte can be taken, so a lock covers its own range and not the whole file.
  EXPECT_TRUE(file.LockByte(1, kStateByte + 1));

  // A killed process runs no destructor and no CloseFile, so the lock must go with the process
  // itself. The checks below do not retry and rely on the child being gone when Kill returns.
  child.Kill();
  EXPECT_FALSE(file.IsByteLocked(kStateByte));
  EXPECT_TRUE(file.LockByte(1, kStateByte));
}

TEST_F(DatabaseFileProcessesTest, AnExclusiveOpenKeepsOtherProcessesOutUntilItEnds) {
  ProcessSignal opened;
  ForkedChild child([&] {
    TQBXDatabaseFile file;
    Open(file, TQBXDatabaseFile::kShareExclusive);
    opened.Notify();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(opened.Wait());
  TQBXDatabaseFile file;
  EXPECT_EQ(Raised([&] { Open(file); }).code, 30364);
  EXPECT_EQ(Raised([&] { file.CreateFile(Path()); }).code, 30361);
  child.Kill();
  Open(file);
  // The size from SetUp shows that the refused CreateFile did not truncate the file.
  EXPECT_EQ(file.GetSize(), 1024);
}

TEST_F(DatabaseFileProcessesTest, ASharedOpenElsewhereRefusesExclusiveOpenAndCreation) {
  ProcessSignal opened, done;
  ForkedChild child([&] {
    TQBXDatabaseFile file;
    Open(file);
    opened.Notify();
    // The handle stays open until the parent has made its checks, because the file object is
    // destroyed only after this wait.
    return done.Wait() ? 0 : 1;
  });
  ASSERT_TRUE(opened.Wait());
  TQBXDatabaseFile file;
  EXPECT_EQ(Raised([&] { Open(file, TQBXDatabaseFile::kShareExclusive); }).code, 30364);
  EXPECT_EQ(Raised([&] { file.CreateFile(Path()); }).code, 30361);
  Open(file);  // shared beside shared is fine
  EXPECT_EQ(file.GetSize(), 1024);
  done.Notify();
  EXPECT_EQ(child.Wait(), 0);
}

// Children race for one byte; whoever gets it marks a shared word, checks
// that no one else is inside, and leaves. A second holder would find the
// word taken.
TEST_F(DatabaseFileProcessesTest, TwoProcessesNeverBothHoldOneByte) {
  constexpr int kChildren = 4;
  constexpr int kRounds = 300;
  // Mapped as shared before the fork, so parent and children work on the same two words. Ordinary
  // memory would become a private copy in each child, and no overlap would ever show.
  void* shared = ::mmap(nullptr, sizeof(std::atomic<int>) * 2, PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* inside = new (shared) std::atomic<int>(0);
  auto* overlaps = new (inside + 1) std::atomic<int>(0);

  std::vector<std::unique_ptr<ForkedChild>> children;
  for (int c = 0; c < kChildren; ++c) {
    children.push_back(std::make_unique<ForkedChild>([&] {
      TQBXDatabaseFile file;
      Open(file);
      int held = 0;
      // The limit is shorter than the parent's wait of 30 seconds, so a child that cannot get its
      // rounds ends by itself with code 3.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
      while (held < kRounds && std::chrono::steady_clock::now() < deadline) {
        // A refusal is expected while another child holds the byte; the loop tries again until the
        // deadline.
        if (!file.LockByte(1, kStateByte)) continue;
        // fetch_add returns the value before the addition: a lone holder gets 0, while a second
        // one inside gets 1 and records an overlap.
        if (inside->fetch_add(1) != 0) overlaps->fetch_add(1);
        // Staying inside for a moment gives a wrongly admitted process time to be noticed.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        // The count must drop before the byte is released. The other way round, the next holder
        // could enter while the word is still 1 and report an overlap that never happened.
        inside->fetch_sub(1);
        if (!file.UnlockByte(1, kStateByte)) return 2;
        ++held;
      }
      return held == kRounds ? 0 : 3;
    }));
  }
  for (auto& child : children) EXPECT_EQ(child->Wait(std::chrono::seconds(30)), 0);
  // Read after every child has been waited for, so the total is final.
  EXPECT_EQ(overlaps->load(), 0);
  ::munmap(shared, sizeof(std::atomic<int>) * 2);
}

}  // namespace
}  // namespace qbx
