// A commit whose old images outgrow the journal's compose buffer writes
// them in bounded pieces, yet journals them as one whole: a writer that dies
// after them is rolled back on every page it changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/rollback_journal.h"
#include "platform/file_operation_hook.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/forked_child.h"

namespace qbx {
namespace {

constexpr std::int32_t kSession = 1;
// Old images of this many 4096-byte pages fill several compose buffers.
constexpr int kPages = 40;
static_assert(kPages * 4096 > 2 * TQBXRollbackJournal::kComposeBytes);

// Records the byte counts of every write to one file.
class WriteSizes : public platform::FileOperationHook {
 public:
  explicit WriteSizes(std::string path) : path_(std::move(path)) {
    platform::SetFileOperationHook(this);
  }
  ~WriteSizes() override { platform::SetFileOperationHook(nullptr); }
  int Before(const platform::FileOperationEvent& event) override {
    if (event.operation == platform::FileOperation::kWrite && event.path == path_) {
      sizes_.push_back(event.count);
    }
    return 0;
  }
  const std::vector<std::size_t>& Sizes() const { return sizes_; }

 private:
  std::string path_;
  std::vector<std::size_t> sizes_;
};

// Ends the process before the first write to a file at one position.
class DieAtWrite : public platform::FileOperationHook {
 public:
  DieAtWrite(std::string path, std::int64_t offset) : path_(std::move(path)), offset_(offset) {
    platform::SetFileOperationHook(this);
  }
  ~DieAtWrite() override { platform::SetFileOperationHook(nullptr); }
  int Before(const platform::FileOperationEvent& event) override {
    if (event.operation == platform::FileOperation::kWrite && event.path == path_ &&
        event.offset == offset_) {
      ::_exit(0);
    }
    return 0;
  }

 private:
  std::string path_;
  std::int64_t offset_;
};

class JournalComposeBoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CreateDatabase(Path());
    auto pages = test::OpenDatabase(Path());
    for (int i = 0; i < kPages; ++i) {
      TQBXPage* page = pages->AddNewPage(kSession);
      std::memset(page->GetData(), 'a' + i % 26, static_cast<std::size_t>(page->GetDataSize()));
      page_numbers_.push_back(page->GetPageNo());
      data_offset_ = page->GetHeaderSize();
      pages->PutPage(page);
    }
    pages->CommitSessionPages(kSession);
  }

  std::string Path() const { return folder_.File("bound.qbs"); }
  std::string JournalPath() const { return TQBXRollbackJournal::PathFor(Path()); }
  static std::int64_t PagePosition(std::int32_t page) { return 298 + std::int64_t{page} * 4096; }

  // Changes every byte of every page's data.
  void ChangeEveryPage(TQBXDiskPageManager& pages) const {
    for (const std::int32_t page_no : page_numbers_) {
      TQBXPage* page = pages.GetPage(kSession, page_no);
      std::memset(page->GetData(), 'Z', static_cast<std::size_t>(page->GetDataSize()));
      page->SetDirty(true);
      pages.PutPage(page);
    }
  }

  test::ScratchFolder folder_;
  std::vector<std::int32_t> page_numbers_;
  std::int64_t data_offset_ = 0;  // of a page's data, after its header
};

TEST_F(JournalComposeBoundTest, ALargeCommitJournalsInWritesNoLongerThanTheComposeBuffer) {
  auto pages = test::OpenDatabase(Path());
  ChangeEveryPage(*pages);
  const WriteSizes journal_writes(JournalPath());
  pages->CommitSessionPages(kSession);
  const std::vector<std::size_t>& sizes = journal_writes.Sizes();
  ASSERT_FALSE(sizes.empty());
  EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), TQBXRollbackJournal::kComposeBytes);
}

TEST_F(JournalComposeBoundTest, AWriterThatDiesAfterItsImagesIsRolledBackOnEveryPage) {
  const auto before = test::ReadWholeFile(Path());
  test::ForkedChild child([&] {
    auto pages = test::OpenDatabase(Path());
    ChangeEveryPage(*pages);
    // Every image is in the journal by the first page write.
    const DieAtWrite die(Path(), PagePosition(page_numbers_.front()));
    pages->CommitSessionPages(kSession);
    return 1;
  });
  ASSERT_EQ(child.Wait(), 0);
  // Tear the data of every page, as a death half-way through the page
  // writes might: the journal holds the stretch each commit changed.
  auto torn = test::ReadWholeFile(Path());
  for (const std::int32_t page_no : page_numbers_) {
    std::fill(torn.begin() + PagePosition(page_no) + data_offset_,
              torn.begin() + PagePosition(page_no) + 4096, std::uint8_t{0xEE});
  }
  test::WriteWholeFile(Path(), torn);

  auto reopened = test::OpenDatabase(Path());
  const auto after = test::ReadWholeFile(Path());
  for (const std::int32_t page_no : page_numbers_) {
    const auto at = PagePosition(page_no);
    EXPECT_TRUE(std::equal(after.begin() + at, after.begin() + at + 4096, before.begin() + at))
        << "page " << page_no << " was not put back";
  }
}

}  // namespace
}  // namespace qbx
