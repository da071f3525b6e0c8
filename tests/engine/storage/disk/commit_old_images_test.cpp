// The old images a commit journals: taken from the bytes the cache kept when
// it read or last wrote a page (for a page read for reading alone, or written
// by one commit only, when it is first taken to be changed), never read back
// from the file, unless the file may hold other bytes for the page by now;
// none for a page allocated for the commit. A commit that fails half-way must
// put back what the file held, whichever way its images came.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/disk/disk_page_manager.h"
#include "platform/file_operation_hook.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/free_space_check.h"

namespace qbx {
namespace {

// Fails the first write that starts at one file position, once.
class FailOneWrite : public platform::FileOperationHook {
 public:
  explicit FailOneWrite(std::int64_t offset) : offset_(offset) {
    platform::SetFileOperationHook(this);
  }
  ~FailOneWrite() override { platform::SetFileOperationHook(nullptr); }
  int Before(const platform::FileOperationEvent& event) override {
    if (failed_ || event.operation != platform::FileOperation::kWrite || event.offset != offset_) {
      return 0;
    }
    failed_ = true;
    return EIO;
  }
  bool Failed() const { return failed_; }

 private:
  std::int64_t offset_;
  bool failed_ = false;
};

class CommitOldImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CreateDatabase(Path());
    auto pages = test::OpenDatabase(Path());
    first_ = NewPage(*pages, "first stored");
    second_ = NewPage(*pages, "second stored");
    pages->CommitSessionPages(kSession);
  }
  std::string Path() const { return folder_.File("images.qbs"); }
  static std::int64_t PagePosition(std::int32_t page) { return 298 + std::int64_t{page} * 4096; }

  static std::int32_t NewPage(TQBXDiskPageManager& pages, const char* text) {
    TQBXPage* page = pages.AddNewPage(kSession);
    std::memcpy(page->GetData(), text, std::strlen(text));
    pages.PutPage(page);
    return page->GetPageNo();
  }
  // Changes the page's bytes first and marks it dirty after, as a page's
  // users may.
  static void ChangeThenMark(TQBXDiskPageManager& pages, std::int32_t session,
                             std::int32_t page_no, const char* text) {
    TQBXPage* page = pages.GetPage(session, page_no);
    std::memcpy(page->GetData(), text, std::strlen(text));
    page->SetDirty(true);
    pages.PutPage(page);
  }
  // Changes first_ in two commits in a row, leaving "first again.".
  void CommitFirstTwice(TQBXDiskPageManager& pages) const {
    ChangeThenMark(pages, kSession, first_, "first change");
    pages.CommitSessionPages(kSession);
    ChangeThenMark(pages, kSession, first_, "first again.");
    pages.CommitSessionPages(kSession);
  }
  // Commits the session's pages with the write of second_ failing, after
  // first_ is written: the commit is undone from its journal.
  void CommitFailingAtTheSecondPage(TQBXDiskPageManager& pages, std::int32_t session) {
    FailOneWrite fail(PagePosition(second_));
    EXPECT_ANY_THROW(pages.CommitSessionPages(session, TQBXCommitFlush::kFlush));
    EXPECT_TRUE(fail.Failed());
    pages.RollbackSessionPages(session);
  }
  std::string StoredText(std::int32_t page_no, std::size_t length) const {
    const auto file = test::ReadWholeFile(Path());
    const auto at = static_cast<std::size_t>(PagePosition(page_no) + 40);
    return std::string(file.begin() + at, file.begin() + at + length);
  }

  static constexpr std::int32_t kSession = 1;
  test::ScratchFolder folder_;
  std::int32_t first_ = -1;
  std::int32_t second_ = -1;
};

TEST_F(CommitOldImagesTest, ACommitOfCachedPagesReadsNoImageBackAndAFailedOneRestoresThem) {
  auto pages = test::OpenDatabase(Path());
  ChangeThenMark(*pages, kSession, first_, "first change");
  ChangeThenMark(*pages, kSession, second_, "second change");
  pages->CommitSessionPages(kSession);
  EXPECT_EQ(pages->GetReadCounts().journal_images, 0) << "the images read with the pages serve";
  EXPECT_EQ(StoredText(first_, 12), "first change");

  // The images of the commit just written are what the commit wrote.
  ChangeThenMark(*pages, kSession, first_, "first again.");
  ChangeThenMark(*pages, kSession, second_, "second again.");
  CommitFailingAtTheSecondPage(*pages, kSession);
  EXPECT_EQ(pages->GetReadCounts().journal_images, 0);
  EXPECT_EQ(StoredText(first_, 12), "first change");
  EXPECT_EQ(StoredText(second_, 13), "second change");
}

// A page allocated for the commit was free before it: whatever the file
// held there belongs to nothing, so the commit neither reads nor saves it,
// and a commit undone half-way leaves it unreferenced (its session gives
// it back) while the pages that held something are put back.
TEST_F(CommitOldImagesTest, APageAllocatedForTheCommitNeedsNoImageAndAFailedCommitRestoresTheRest) {
  auto pages = test::OpenDatabase(Path());
  const std::int32_t fresh = NewPage(*pages, "fresh page");
  ChangeThenMark(*pages, kSession, first_, "first change");
  pages->CommitSessionPages(kSession);
  EXPECT_EQ(pages->GetReadCounts().journal_images, 0);
  EXPECT_EQ(StoredText(fresh, 10), "fresh page");
  EXPECT_EQ(StoredText(first_, 12), "first change");

  // Freed and allocated again: the same number, its bytes still the last
  // commit's. (Freeing the file's last page cuts it off, which saves it.)
  pages->FreeSessionPage(kSession, fresh);
  pages->CommitSessionPages(kSession);
  const std::int32_t again = NewPage(*pages, "fresh again");
  EXPECT_EQ(again, fresh);
  ChangeThenMark(*pages, kSession, first_, "first again.");
  ChangeThenMark(*pages, kSession, second_, "second again.");
  // A commit writes its pages in the order of their numbers: the write
  // fails at a page past the fresh one, once the others are written.
  const std::int32_t later = NewPage(*pages, "later page");
  const std::int64_t images_before = pages->GetReadCounts().journal_images;
  FailOneWrite fail(PagePosition(later));
  EXPECT_ANY_THROW(pages->CommitSessionPages(kSession, TQBXCommitFlush::kFlush));
  EXPECT_TRUE(fail.Failed());
  EXPECT_EQ(pages->GetReadCounts().journal_images, images_before);
  EXPECT_EQ(StoredText(again, 11), "fresh again") << "written, and left as written";
  pages->RollbackSessionPages(kSession);
  EXPECT_EQ(StoredText(first_, 12), "first change");
  EXPECT_EQ(StoredText(second_, 13), "second stored");
  EXPECT_GT(later, again);
  EXPECT_EQ(pages->AllocatePageNumber(), again) << "the page is free again";
}

// The same page freed by the commit that writes it: freeing the file's last
// page cuts it off, and a cut block is saved whatever wrote it, or the
// journal of a writer that dies there would no longer fit the file and be
// dropped instead of put back.
TEST_F(CommitOldImagesTest, APageAllocatedAndFreedByTheCommitIsSavedWhenItIsCutOff) {
  const std::int64_t size_before = static_cast<std::int64_t>(test::ReadWholeFile(Path()).size());
  test::ForkedChild child([&] {
    auto pages = test::OpenDatabase(Path());
    const std::int32_t fresh = NewPage(*pages, "fresh page");  // grows the file
    ChangeThenMark(*pages, kSession, first_, "first dying.");
    pages->FreeSessionPage(kSession, fresh);
    // The commit joins this unit, which never ends.
    if (!pages->LockStateForWrite()) return 1;
    pages->CommitSessionPages(kSession);
    ::_exit(0);
  });
  ASSERT_EQ(child.Wait(), 0);
  EXPECT_EQ(StoredText(first_, 12), "first dying.");
  auto pages = test::OpenDatabase(Path());
  EXPECT_EQ(StoredText(first_, 12), "first stored") << "the journal was put back";
  const std::vector<std::uint8_t> file = test::ReadWholeFile(Path());
  // The allocation took a page grown ahead, and the free left it there.
  EXPECT_EQ(static_cast<std::int64_t>(file.size()), size_before) << "as the allocation left it";
  test::ExpectFreeSpaceConsistent(file);
}

// A page read for reading alone keeps no copy of its bytes; taken later to
// be changed, it takes the copy then, and the commit journals it as it
// would a page read to be changed.
TEST_F(CommitOldImagesTest, APageReadForReadingTakesItsImageWhenTakenToBeChanged) {
  auto pages = test::OpenDatabase(Path());
  for (const std::int32_t page_no : {first_, second_}) {
    TQBXPage* read = pages->GetStoredPage(kSession, page_no, nullptr, TQBXPageUse::kReadOnly);
    EXPECT_EQ(read->GetStoredImage(), nullptr);
    pages->PutPage(read);
  }
  ChangeThenMark(*pages, kSession, first_, "first change");
  ChangeThenMark(*pages, kSession, second_, "second change");
  CommitFailingAtTheSecondPage(*pages, kSession);
  EXPECT_EQ(pages->GetReadCounts().journal_images, 0) << "the images taken before the changes serve";
  EXPECT_EQ(StoredText(first_, 12), "first stored");
  EXPECT_EQ(StoredText(second_, 13), "second stored");
}

// A page a commit wrote holds the file's bytes: it copies them only when a
// change takes it, and that copy journals the next commit.
TEST_F(CommitOldImagesTest, APageACommitWroteTakesItsImageWhenTakenToBeChanged) {
  auto pages = test::OpenDatabase(Path());
  ChangeThenMark(*pages, kSession, first_, "first change");
  pages->CommitSessionPages(kSession);
  TQBXPage* read = pages->GetStoredPage(kSession, first_, nullptr, TQBXPageUse::kReadOnly);
  EXPECT_EQ(read->GetStoredImage(), nullptr) << "no copy for a page only read";
  pages->PutPage(read);
  TQBXPage* changed = pages->GetPage(kSession, first_);
  ASSERT_NE(changed->GetStoredImage(), nullptr);
  EXPECT_EQ(std::memcmp(changed->GetStoredImage(), changed->GetBuffer(), 4096), 0);
  pages->PutPage(changed);
  ChangeThenMark(*pages, kSession, first_, "first again.");
  ChangeThenMark(*pages, kSession, second_, "second again.");
  CommitFailingAtTheSecondPage(*pages, kSession);
  EXPECT_EQ(pages->GetReadCounts().journal_images, 0) << "the copy taken for the change serves";
  EXPECT_EQ(StoredText(first_, 12), "first change");
}

// A page two commits in a row wrote is likely changed by the next one: it
// keeps its image, which takes the bytes the second commit wrote (not the
// first's, nor those of the change that follows) and journals that change.
TEST_F(CommitOldImagesTest, APageWrittenByCommitsInARowKeepsTheImageOfTheLastOne) {
  auto pages = test::OpenDatabase(Path());
  CommitFirstTwice(*pages);
  TQBXPage* read = pages->GetStoredPage(kSession, first_, nullptr, TQBXPageUse::kReadOnly);
  ASSERT_NE(read->GetStoredImage(), nullptr) << "kept for the next change";
  EXPECT_EQ(std::memcmp(read->GetStoredImage(), read->GetBuffer(), 4096), 0);
  pages->PutPage(read);
  ChangeThenMark(*pages, kSession, first_, "first third.");
  ChangeThenMark(*pages, kSession, second_, "second again.");
  CommitFailingAtTheSecondPage(*pages, kSession);
  EXPECT_EQ(pages->GetReadCounts().journal_images, 0) << "the kept image serves";
  EXPECT_EQ(StoredText(first_, 12), "first again.");
}

// The next commit that leaves such a page alone takes its image back,
// unless the page is held then: its holder may be changing it.
TEST_F(CommitOldImagesTest, AKeptImageGoesWithTheNextCommitThatLeavesThePageAlone) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "not held");
    auto pages = test::OpenDatabase(Path());
    CommitFirstTwice(*pages);
    TQBXPage* holding = held ? pages->GetPage(kSession, first_) : nullptr;
    ChangeThenMark(*pages, 2, second_, "second other");
    pages->CommitSessionPages(2);
    if (holding != nullptr) pages->PutPage(holding);
    TQBXPage* read = pages->GetStoredPage(kSession, first_, nullptr, TQBXPageUse::kReadOnly);
    EXPECT_EQ(read->GetStoredImage() != nullptr, held);
    EXPECT_EQ(read->DefersStoredImage(), !held);
    pages->PutPage(read);
    // Either way the next change journals the file's bytes, from a copy.
    ChangeThenMark(*pages, kSession, first_, "first third.");
    ChangeThenMark(*pages, kSession, second_, "second third");
    const std::int64_t images_before = pages->GetReadCounts().journal_images;
    CommitFailingAtTheSecondPage(*pages, kSession);
    EXPECT_EQ(pages->GetReadCounts().journal_images, images_before);
    EXPECT_EQ(StoredText(first_, 12), "first again.");
    EXPECT_EQ(StoredText(second_, 12), "second other");
  }
}

// Changed while a read still holds it, the page has no image of its bytes
// as read: the commit reads the old image from the file instead.
TEST_F(CommitOldImagesTest, APageChangedWhileAReadHoldsItIsJournaledFromTheFile) {
  auto pages = test::OpenDatabase(Path());
  TQBXPage* read = pages->GetStoredPage(kSession, first_, nullptr, TQBXPageUse::kReadOnly);
  ChangeThenMark(*pages, kSession, first_, "first change");
  pages->PutPage(read);
  ChangeThenMark(*pages, kSession, second_, "second change");
  CommitFailingAtTheSecondPage(*pages, kSession);
  EXPECT_GE(pages->GetReadCounts().journal_images, 1);
  EXPECT_EQ(StoredText(first_, 12), "first stored");
  EXPECT_EQ(StoredText(second_, 13), "second stored");
}

// Another handle's commit moves the file on: the cached bytes may no longer
// be the file's, so the image is read. Putting back the stale cached bytes
// would undo the other handle's commit.
TEST_F(CommitOldImagesTest, AfterAnotherHandlesCommitTheImagesAreReadFromTheFile) {
  auto pages = test::OpenDatabase(Path());
  auto other = test::OpenDatabase(Path());
  TQBXPage* cached = pages->GetPage(kSession, first_);
  ChangeThenMark(*other, 2, first_, "first other.");
  other->CommitSessionPages(2);
  // Held since before the other's commit, so not read again: the cache's
  // copy is older than the file.
  std::memcpy(cached->GetData(), "first mine..", 12);
  cached->SetDirty(true);
  pages->PutPage(cached);
  ChangeThenMark(*pages, kSession, second_, "second mine.");
  const std::int64_t before = pages->GetReadCounts().journal_images;
  CommitFailingAtTheSecondPage(*pages, kSession);
  EXPECT_GE(pages->GetReadCounts().journal_images, before + 1);
  EXPECT_EQ(StoredText(first_, 12), "first other.");
  EXPECT_EQ(StoredText(second_, 13), "second stored");
}

// The free-space bitmaps are read and written straight in the file, each
// operation a write unit of its own: the journal saves the bitmap pages as
// the operation read them, the header too, without reading them again, and
// a failed operation puts the pages back.
TEST_F(CommitOldImagesTest, AnAllocationJournalsTheBitmapsItReadAndAFailedOneRestoresThem) {
  auto pages = test::OpenDatabase(Path());
  const auto images_read_by = [&](const auto& operation) {
    const std::int64_t before = pages->GetReadCounts().journal_images;
    operation();
    return pages->GetReadCounts().journal_images - before;
  };
  std::int32_t allocated = -1;
  EXPECT_EQ(images_read_by([&] { allocated = pages->AllocatePageNumber(); }), 0);
  // Freeing the last page leaves it in the file, a page grown ahead:
  // nothing is cut, nothing read.
  EXPECT_EQ(images_read_by([&] { pages->FreePage(allocated); }), 0);

  // Every page from the first bitmap page on; the header's state counter
  // moves with the undone unit.
  const auto stored_pages = [&] {
    const std::vector<std::uint8_t> file = test::ReadWholeFile(Path());
    return std::vector<std::uint8_t>(file.begin() + PagePosition(0), file.end());
  };
  const std::vector<std::uint8_t> before = stored_pages();
  {
    FailOneWrite fail(PagePosition(0));  // the first PFS page
    EXPECT_ANY_THROW(pages->AllocatePageNumber());
    EXPECT_TRUE(fail.Failed());
  }
  EXPECT_TRUE(stored_pages() == before);
  EXPECT_EQ(pages->AllocatePageNumber(), allocated) << "the page is free again";
}

}  // namespace
}  // namespace qbx
