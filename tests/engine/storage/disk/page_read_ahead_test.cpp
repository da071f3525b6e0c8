// Pages read ahead of a walk in the file's order: each page holds its own
// bytes, and a page read ahead is as good as one read now, or read again:
// after another handle's commit, and for the kinds of page that change
// between commits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "tests/engine/support/disk_test_support.h"

namespace qbx {
namespace {

constexpr std::int32_t kSession = 1;
constexpr int kPages = 40;

class PageReadAheadTest : public ::testing::Test {
 protected:
  // A new file of kPages row pages, each holding its own number, committed.
  void Build(const std::string& name) {
    path_ = folder_.File(name);
    numbers_.clear();
    test::CreateDatabase(Path());
    auto writer = test::OpenDatabase(Path());
    for (int i = 0; i < kPages; ++i) {
      TQBXPage* page = writer->AddNewPage(kSession);
      TQBXDiskPageHeader::SetPageType(page->GetBuffer(), PageTypeIDTableRows);
      Mark(*page, page->GetPageNo());
      numbers_.push_back(page->GetPageNo());
      writer->PutPage(page);
    }
    writer->CommitSessionPages(kSession);
  }

  static void Mark(TQBXPage& page, std::int32_t value) {
    std::memcpy(page.GetData() + 100, &value, sizeof value);
  }
  static std::int32_t MarkOf(const TQBXPage& page) {
    std::int32_t value = 0;
    std::memcpy(&value, page.GetData() + 100, sizeof value);
    return value;
  }
  // The mark of the page as the manager hands it out now.
  static std::int32_t Read(TQBXDiskPageManager& manager, std::int32_t page_no) {
    TQBXPage* page = manager.GetPage(kSession, page_no);
    const std::int32_t mark = MarkOf(*page);
    manager.PutPage(page);
    return mark;
  }
  const std::string& Path() const { return path_; }

  test::ScratchFolder folder_;
  std::string path_;
  std::vector<std::int32_t> numbers_;  // the pages SetUp wrote, ascending
};

TEST_F(PageReadAheadTest, AWalkInFileOrderReadsAheadAndEachPageHoldsItsOwnBytes) {
  Build("walk.qbs");
  auto reader = test::OpenDatabase(Path());
  for (const std::int32_t page_no : numbers_) EXPECT_EQ(Read(*reader, page_no), page_no);
  const TQBXFileReadCounts counts = reader->GetReadCounts();
  EXPECT_EQ(counts.pages, kPages);
  EXPECT_GT(counts.pages_read_ahead, kPages / 2) << "most pages came with a page before them";
}

// A page another handle's commit changed after the window was read, of a
// kind that changes only in commits or of one that changes between them,
// is read again.
TEST_F(PageReadAheadTest, APageChangedSinceTheWindowWasReadIsReadAgain) {
  struct Case {
    const char* what;
    std::uint16_t type;  // of the page changed
    bool commit;         // changed by a commit, else written between commits
    const char* file;
  };
  const Case cases[] = {
      {"row page, committed", PageTypeIDTableRows, true, "rows.qbs"},
      {"item page, committed", PageTypeIDTableDataSmall, true, "items.qbs"},
      {"lock page, written between commits", PageTypeIDTableLocks, false, "locks.qbs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.file);
    const std::int32_t changed = numbers_[3];
    auto other = test::OpenDatabase(Path());
    if (!c.commit) {
      // The kind first, committed, before the reader's window is read.
      TQBXPage* page = other->GetPage(kSession, changed);
      TQBXDiskPageHeader::SetPageType(page->GetBuffer(), c.type);
      page->SetDirty(true);
      other->PutPage(page);
      other->CommitSessionPages(kSession);
    }

    auto reader = test::OpenDatabase(Path());
    EXPECT_EQ(Read(*reader, numbers_[0]), numbers_[0]);
    EXPECT_EQ(Read(*reader, numbers_[1]), numbers_[1]);  // reads the pages after it ahead

    const std::int32_t new_mark = 7000 + changed;
    if (c.commit) {
      TQBXPage* page = other->GetPage(kSession, changed);
      TQBXDiskPageHeader::SetPageType(page->GetBuffer(), c.type);
      Mark(*page, new_mark);
      page->SetDirty(true);
      other->PutPage(page);
      other->CommitSessionPages(kSession);
    } else {
      other->WritePageData(&new_mark, changed, sizeof new_mark, 100);
    }
    const std::int64_t ahead = reader->GetReadCounts().pages_read_ahead;
    EXPECT_EQ(Read(*reader, numbers_[2]), numbers_[2]);
    // A commit drops the whole window; a write between commits only the
    // pages of its kinds.
    EXPECT_EQ(reader->GetReadCounts().pages_read_ahead, ahead + (c.commit ? 0 : 1));
    EXPECT_EQ(Read(*reader, changed), new_mark);
  }
}

}  // namespace
}  // namespace qbx
