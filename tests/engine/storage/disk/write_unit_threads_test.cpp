// Threads of one process sharing a disk page manager, as the sessions of one
// database do: a write unit begun on one thread (a free-space operation) is
// never joined by another thread's commit, which waits for the unit to end.
// A joined commit would land in the unit's journal: undone with the unit
// although it had returned, or, once two raised the state counter, leave a
// journal the next open discards as stale, keeping the unit's torn change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/storage/disk/rollback_journal.h"
#include "platform/files.h"
#include "tests/engine/support/commit_generations.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/free_space_check.h"

namespace qbx {
namespace {

using test::CommitGenerations;

constexpr std::uint16_t kPageSize = 512;
constexpr std::int32_t kSpareSession = 2;
constexpr std::uint8_t kSpareFill = 0x33;
// How long the dying process gives the other thread's commits to return.
constexpr auto kCommitWait = std::chrono::milliseconds(300);

class WriteUnitThreadsTest : public ::testing::Test {
 protected:
  // Generation 5 of the stamped pages and a spare page no commit touches.
  void SetUp() override {
    auto pages = CommitGenerations::CreateFileAt(Path(), kPageSize, 4, 5);
    TQBXPage* spare = pages->AddNewPage(kSpareSession);
    spare_page_ = spare->GetPageNo();
    std::memset(spare->GetData(), kSpareFill, static_cast<std::size_t>(spare->GetDataSize()));
    pages->PutPage(spare);
    pages->CommitSessionPages(kSpareSession);
  }

  std::string Path() const { return folder_.File("threads.qbs"); }

  bool SpareIsUntouched(const std::vector<std::uint8_t>& file) const {
    const std::uint8_t* data = file.data() + TQBXFileHeader::kPrefixSize +
                               std::int64_t{spare_page_} * kPageSize + kDiskPageHeaderSize;
    for (std::int32_t i = 0; i < kPageSize - kDiskPageHeaderSize; ++i) {
      if (data[i] != kSpareFill) return false;
    }
    return true;
  }

  test::ScratchFolder folder_;
  std::int32_t spare_page_ = -1;
};

TEST_F(WriteUnitThreadsTest, AnotherThreadsCommitWaitsForARunningUnitAndItsDeathUndoesOnlyTheUnit) {
  struct Case {
    const char* what;
    int commits;  // the other thread's, tried while the unit runs
  };
  const Case cases[] = {
      {"one commit: it would be undone with the unit though it returned", 1},
      {"two commits: the counter would move past what the unit's journal accepts", 2},
  };
  const auto before = test::ReadWholeFile(Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteWholeFile(Path(), before);
    ASSERT_FALSE(platform::FileExists(TQBXRollbackJournal::PathFor(Path())));
    // The process changes the spare page in a unit of its main thread, as
    // a free-space operation changes a bitmap page, and dies inside it; its
    // exit code counts the other thread's commits that returned.
    test::ForkedChild child([&] {
      auto pages = test::OpenDatabase(Path());
      if (!pages->LockStateForWrite()) return 100;
      pages->WritePageData("torn", spare_page_, 4, 0);
      std::atomic<int> returned{0};
      std::thread other([&] {
        for (int i = 0; i < c.commits; ++i) {
          CommitGenerations::CommitNext(*pages);
          ++returned;
        }
      });
      const auto deadline = std::chrono::steady_clock::now() + kCommitWait;
      while (returned < c.commits && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ::_exit(returned.load());
    });
    const int returned = child.Wait();
    ASSERT_GE(returned, 0);
    ASSERT_LE(returned, c.commits);
    EXPECT_EQ(returned, 0) << "the other thread's commits joined the running unit";

    test::OpenDatabase(Path());
    const auto after = test::ReadWholeFile(Path());
    EXPECT_TRUE(SpareIsUntouched(after)) << "the dead unit's change was kept";
    test::ExpectFreeSpaceConsistent(after);
    EXPECT_EQ(CommitGenerations::ExpectWhole(after).generation, 5u + static_cast<std::uint32_t>(returned))
        << "a commit that returned is not on the disk";
  }
}

}  // namespace
}  // namespace qbx
