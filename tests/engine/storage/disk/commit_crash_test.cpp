// A writer killed at random moments, over and over: after every kill the
// file opens, its free-space bitmaps agree with its page count, and every
// commit is wholly there or wholly absent.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/disk/rollback_journal.h"
#include "platform/files.h"
#include "tests/engine/support/commit_generations.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/free_space_check.h"

namespace qbx {
namespace {

using test::CommitGenerations;

TEST(CommitCrashes, EveryCommitIsWhollyThereOrAbsentAfterAKillAtAnyMoment) {
  constexpr int kKills = 200;
  test::ScratchFolder folder;
  const std::string path = folder.File("crashes.qbs");
  const std::string journal = TQBXRollbackJournal::PathFor(path);
  test::CreateDatabase(path, 512, 4);
  {
    auto pages = test::OpenDatabase(path);
    CommitGenerations::Create(*pages);
  }
  std::mt19937 random(20261214u);
  std::uint32_t last_generation = 1;
  int journals_left = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    test::ProcessSignal started;
    test::ForkedChild writer([&] {
      auto pages = test::OpenDatabase(path);
      CommitGenerations::CommitNext(*pages);
      started.Notify();
      for (;;) CommitGenerations::CommitNext(*pages);
      return 0;
    });
    ASSERT_TRUE(started.Wait()) << "kill " << kill;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 2500));
    writer.Kill();
    // A read-write open repairs the file; with nothing to repair, a
    // read-only one saves the flush at every close.
    bool read_only = !platform::FileExists(journal);
    if (test::LiveJournalAt(journal)) ++journals_left;
    TQBXDiskPageManager pages(test::QuickLockParams());
    pages.OpenDatabaseFile(path, read_only, false, false);
    EXPECT_FALSE(platform::FileExists(journal));
    const auto file = test::ReadWholeFile(path);
    const auto used = test::ExpectFreeSpaceConsistent(file);
    const auto directory = CommitGenerations::ExpectWhole(file);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "after kill " << kill;
    EXPECT_GE(directory.generation, last_generation);
    last_generation = directory.generation;
    for (std::int32_t page_no : directory.stamped) EXPECT_TRUE(used[page_no]) << page_no;
    for (const auto& extra : directory.extras) EXPECT_TRUE(used[extra.first]) << extra.first;
    std::int32_t free_pages = 0;
    for (bool in_use : used) free_pages += in_use ? 0 : 1;
    EXPECT_EQ(pages.GetFreeSpaceManager()->GetFreePageCount(), free_pages);
  }
  // The kills landed inside commits, and the writers got on between them.
  EXPECT_GT(journals_left, 0);
  EXPECT_GT(last_generation, static_cast<std::uint32_t>(kKills));
}

}  // namespace
}  // namespace qbx
