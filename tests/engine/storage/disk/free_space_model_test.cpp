// The free-space bitmaps against a model: a std::vector<bool> of pages in
// use beside a database of the smallest page size (128 bytes: 704 pages per
// PFS group), driven across PFS-group and interval boundaries, with every
// bitmap decoded straight from the file's bytes and checked.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/free_space_manager.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/free_space_check.h"

namespace qbx {
namespace {

constexpr std::int32_t kPageSize = 128;
constexpr std::int64_t kBits = (kPageSize - 40) * 8;  // B

class FreeSpaceModelTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    extent_ = GetParam();
    interval_ = extent_ * kBits;
    test::CreateDatabase(Path(), kPageSize, static_cast<std::uint16_t>(extent_));
    manager_ = test::OpenDatabase(Path());
    used_ = {true, true, true};
  }

  std::string Path() const { return folder_.File("model.qbs"); }
  std::int32_t PageCount() { return manager_->GetPageCount(); }
  bool IsPFSPage(std::int64_t page) const { return page % kBits == 0; }
  bool IsBitmapPage(std::int64_t page) const {
    return IsPFSPage(page) || page % interval_ == 1 || page % interval_ == 2;
  }

  void Allocate() {
    const std::int64_t before = PageCount();
    // Allocated as record changes allocate, without a flush per page the
    // file grows by: the model is about the bitmaps, not the disk.
    TQBXUnflushedChangesScope unflushed;
    const std::int32_t page = manager_->AllocatePageNumber();
    const std::int64_t after = PageCount();
    ASSERT_GE(page, 0);
    ASSERT_LT(page, after);
    // New bitmap pages come with the pages the file grew by.
    for (std::int64_t p = before; p < after; ++p) {
      if (p >= static_cast<std::int64_t>(used_.size())) used_.resize(p + 1, false);
      if (IsBitmapPage(p)) used_[p] = true;
    }
    ASSERT_FALSE(used_[page]) << "page " << page << " handed out twice";
    ASSERT_FALSE(IsBitmapPage(page));
    used_[page] = true;
    if (before % interval_ == 0) {
      EXPECT_EQ(page, before + 3);
      EXPECT_EQ(after, before + 4);
    } else if (before % kBits == 0) {
      EXPECT_EQ(page, before + 1);  // even with free pages below
      EXPECT_EQ(after, before + 2);
    } else {
      EXPECT_LE(after, before + 1);
    }
  }

  void FreeRandom(std::mt19937& random) {
    std::vector<std::int32_t> data_pages;
    for (std::size_t p = 0; p < used_.size(); ++p) {
      if (used_[p] && !IsBitmapPage(static_cast<std::int64_t>(p))) {
        data_pages.push_back(static_cast<std::int32_t>(p));
      }
    }
    if (data_pages.empty()) return;
    // Favour the top pages now and then, so the tail is trimmed often.
    const bool near_top = random() % 3 == 0;
    const std::size_t span = near_top ? std::min<std::size_t>(4, data_pages.size()) : data_pages.size();
    const std::int32_t page = data_pages[data_pages.size() - 1 - random() % span];
    const std::int64_t before = PageCount();
    manager_->FreePage(page);
    used_[page] = false;
    // The tail shrinks to the last page in use of the last PFS group; a PFS
    // page alone at the end stays.
    const std::int64_t last = before - 1;
    const std::int64_t group = (last / kBits) * kBits;
    std::int64_t expected = before;
    if (last != group) {
      std::int64_t highest = last;
      while (highest > group && !used_[highest]) --highest;
      expected = highest + 1;
    }
    EXPECT_EQ(PageCount(), expected);
    used_.resize(static_cast<std::size_t>(expected));
  }

  // Every bitmap decoded from the file's bytes against the model.
  void CheckInvariants() {
    const std::vector<std::uint8_t> file = test::ReadWholeFile(Path());
    ASSERT_EQ(static_cast<std::int64_t>(used_.size()), test::Int32At(file, 18));
    const std::vector<bool> used = test::ExpectFreeSpaceConsistent(file);
    ASSERT_FALSE(HasFailure());
    std::int32_t free_pages = 0;
    for (std::size_t page = 0; page < used.size(); ++page) {
      ASSERT_EQ(used[page], used_[page]) << "PFS bit of page " << page;
      if (!used[page]) ++free_pages;
    }
    EXPECT_EQ(manager_->GetFreeSpaceManager()->GetFreePageCount(), free_pages);
  }

  test::ScratchFolder folder_;
  std::unique_ptr<TQBXDiskPageManager> manager_;
  std::vector<bool> used_;  // the model: page n is in use
  std::int64_t extent_ = 8;
  std::int64_t interval_ = 0;
};

TEST_P(FreeSpaceModelTest, AllocationsAndFreesAgreeWithTheModelAcrossGroupsAndIntervals) {
  std::mt19937 random(20261214u + GetParam());
  // Grow past the first interval and a PFS group of the second, then shrink
  // and mix, checking all along.
  const std::int64_t target = interval_ + kBits + 50;
  struct Phase {
    int allocate_percent;
    int operations;
  };
  const Phase phases[] = {{92, static_cast<int>(target * 100 / 84)}, {30, 1500}, {60, 2000}};
  int done = 0;
  for (const Phase& phase : phases) {
    for (int op = 0; op < phase.operations; ++op) {
      const std::int64_t before = PageCount();
      if (static_cast<int>(random() % 100) < phase.allocate_percent) {
        ASSERT_NO_FATAL_FAILURE(Allocate());
      } else {
        ASSERT_NO_FATAL_FAILURE(FreeRandom(random));
      }
      const bool crossed = before / kBits != PageCount() / kBits;
      if (crossed || ++done % 97 == 0) {
        ASSERT_NO_FATAL_FAILURE(CheckInvariants());
      }
    }
  }
  EXPECT_GT(static_cast<std::int64_t>(used_.size()), interval_) << "never reached the second interval";
  ASSERT_NO_FATAL_FAILURE(CheckInvariants());
}

INSTANTIATE_TEST_SUITE_P(ExtentSizes, FreeSpaceModelTest, ::testing::Values(4, 8),
                         [](const auto& info) { return "Extent" + std::to_string(info.param); });

}  // namespace
}  // namespace qbx
