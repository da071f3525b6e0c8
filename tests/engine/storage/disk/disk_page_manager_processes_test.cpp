// The disk page manager between processes: commits and allocations of
// forked children on one database file.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <functional>
#include <set>

#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/free_space_manager.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/forked_child.h"

namespace qbx {
namespace {

using test::ForkedChild;

// Results that children write and the parent reads after they ended.
template <typename T, std::size_t N>
class SharedArray {
 public:
  SharedArray() {
    memory_ = ::mmap(nullptr, sizeof(T) * N, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory_ != MAP_FAILED) std::fill_n(static_cast<T*>(memory_), N, T{});
  }
  ~SharedArray() {
    if (memory_ != MAP_FAILED) ::munmap(memory_, sizeof(T) * N);
  }
  bool Ok() const { return memory_ != MAP_FAILED; }
  T& operator[](std::size_t i) { return static_cast<T*>(memory_)[i]; }

 private:
  void* memory_;
};

// Children that retry the State lock for long enough to outlast each other.
TQBXLockParams PatientLockParams() { return TQBXLockParams{2000, 1}; }

// Runs work(manager, child number) in count forked children, each with its
// own page manager open on path, and expects every child to end cleanly.
void RunInChildren(const std::string& path, int count,
                   const std::function<void(TQBXDiskPageManager&, int)>& work) {
  std::vector<std::unique_ptr<ForkedChild>> children;
  for (int c = 0; c < count; ++c) {
    children.push_back(std::make_unique<ForkedChild>([&, c] {
      TQBXDiskPageManager manager(PatientLockParams());
      bool read_only = false;
      manager.OpenDatabaseFile(path, read_only, false, false);
      work(manager, c);
      return 0;
    }));
  }
  for (auto& child : children) EXPECT_EQ(child->Wait(), 0);
}

TEST(DiskPageManagerProcesses, CommitsOfTwoProcessesGetDistinctConsecutiveCounters) {
  test::ScratchFolder folder;
  const std::string path = folder.File("commits.qbs");
  test::CreateDatabase(path);
  constexpr int kChildren = 2;
  constexpr int kCommits = 100;
  SharedArray<std::int32_t, kChildren * kCommits> counters;
  ASSERT_TRUE(counters.Ok());
  RunInChildren(path, kChildren, [&](TQBXDiskPageManager& manager, int c) {
    for (int i = 0; i < kCommits; ++i) counters[c * kCommits + i] = manager.BeginCommit();
  });
  std::set<std::int32_t> seen;
  for (int i = 0; i < kChildren * kCommits; ++i) seen.insert(counters[i]);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kChildren * kCommits));
  EXPECT_EQ(*seen.begin(), 1);
  EXPECT_EQ(*seen.rbegin(), kChildren * kCommits);
}

// A process that only peeks at the counter (a walk served from records read
// ahead) sees every commit of another process as soon as it is made.
TEST(DiskPageManagerProcesses, APeekSeesAnotherProcessesCommitsAtOnce) {
  test::ScratchFolder folder;
  const std::string path = folder.File("peek.qbs");
  test::CreateDatabase(path);
  auto reader = test::OpenDatabase(path);
  ASSERT_EQ(reader->PeekStateCounter(), 0);
  for (int round = 1; round <= 3; ++round) {
    RunInChildren(path, 1, [](TQBXDiskPageManager& manager, int) { manager.BeginCommit(); });
    EXPECT_EQ(reader->PeekStateCounter(), round);
  }
  EXPECT_EQ(reader->GetKnownStateCounter(), 0) << "no header read was needed";
}

// A handle reads its header again and again (after its first read, through
// a mapping): each read shows what another process wrote to the header
// since, a commit as well as pages added without one.
TEST(DiskPageManagerProcesses, EachHeaderReadSeesAnotherProcessesHeaderWrites) {
  test::ScratchFolder folder;
  const std::string path = folder.File("header.qbs");
  test::CreateDatabase(path);
  auto reader = test::OpenDatabase(path);
  ASSERT_EQ(reader->GetStateCounter(), 0);
  const std::int32_t pages = reader->GetPageCount();
  for (int round = 1; round <= 3; ++round) {
    RunInChildren(path, 1, [](TQBXDiskPageManager& manager, int) { manager.AddPages(2); });
    EXPECT_EQ(reader->GetStateCounter(), round - 1) << "pages added, no commit";
    EXPECT_EQ(reader->GetPageCount(), pages + round + 1);
    RunInChildren(path, 1, [](TQBXDiskPageManager& manager, int) {
      manager.BeginCommit();
      manager.SetPageCount(manager.GetPageCount() - 2);  // drops the last page
    });
    EXPECT_EQ(reader->GetStateCounter(), round);
    EXPECT_EQ(reader->GetPageCount(), pages + round);
  }
}

TEST(DiskPageManagerProcesses, AllocationsOfTwoProcessesNeverHandOutOnePageTwice) {
  test::ScratchFolder folder;
  const std::string path = folder.File("allocations.qbs");
  test::CreateDatabase(path, 128, 4);  // small pages: PFS groups of 704 pages
  constexpr int kChildren = 3;
  constexpr int kPages = 400;
  SharedArray<std::int32_t, kChildren * kPages> pages;
  ASSERT_TRUE(pages.Ok());
  RunInChildren(path, kChildren, [&](TQBXDiskPageManager& manager, int c) {
    for (int i = 0; i < kPages; ++i) {
      const std::int32_t page = manager.AllocatePageNumber();
      pages[c * kPages + i] = page;
      if (i % 3 == 2) {  // give one back now and then so frees interleave too
        manager.FreePage(page);
        pages[c * kPages + i] = -page;
      }
    }
  });
  std::set<std::int32_t> kept;
  for (int i = 0; i < kChildren * kPages; ++i) {
    if (pages[i] > 0) {
      EXPECT_TRUE(kept.insert(pages[i]).second) << "page " << pages[i] << " twice";
    }
  }
  auto manager = test::OpenDatabase(path);
  const std::int32_t count = manager->GetPageCount();
  const std::int32_t bitmaps = 3 + (count - 1) / 704;  // one interval: PFS pages, GAM, SGAM
  EXPECT_EQ(manager->GetFreeSpaceManager()->GetFreePageCount(),
            count - bitmaps - static_cast<std::int32_t>(kept.size()));
}

}  // namespace
}  // namespace qbx
