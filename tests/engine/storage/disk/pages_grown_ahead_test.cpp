// A database file grows ahead of the pages its header claims: many small
// additions take a resize and a flush per growth, not per page; pages
// freed at the tail stay for the next growth, within two growths' worth; a
// cut or a rollback after a growth leaves a file that opens with the page
// count before it, its bitmaps agreeing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/disk/crypto/crypto_algorithm.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/file_header.h"
#include "engine/storage/disk/free_space_manager.h"
#include "platform/file_operation_hook.h"
#include "tests/engine/storage/disk/crypto/crypto_test_support.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/free_space_check.h"
#include "tests/engine/support/power_cut_recorder.h"

namespace qbx {
namespace {

constexpr std::uint16_t kPageSize = 1024;
constexpr const char kFile[] = "grown.qbs";

// Counts the resizes and flushes of one file.
class ResizesAndFlushes final : public platform::FileOperationHook {
 public:
  explicit ResizesAndFlushes(std::string path) : path_(std::move(path)) {
    platform::SetFileOperationHook(this);
  }
  ~ResizesAndFlushes() override { platform::SetFileOperationHook(nullptr); }
  int Before(const platform::FileOperationEvent& event) override {
    if (event.path != path_) return 0;
    if (event.operation == platform::FileOperation::kResize) ++resizes;
    if (event.operation == platform::FileOperation::kSync) ++flushes;
    return 0;
  }
  int resizes = 0;
  int flushes = 0;

 private:
  std::string path_;
};

using test::FileCase;

class PagesGrownAheadTest : public ::testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override {
    ::mkdir(LiveFolder().c_str(), 0755);
    test::CreateDatabase(Path(), kPageSize, 8, Crypto());
  }
  TQBXCryptoInfo Crypto() const { return test::KeySettings(GetParam().algorithm, qcmCBC); }
  std::string LiveFolder() const { return folder_.path() + "/live"; }
  std::string Path() const { return LiveFolder() + "/" + kFile; }
  std::unique_ptr<TQBXDiskPageManager> Open(const std::string& path) const {
    return test::OpenDatabase(path, false, Crypto());
  }
  static std::int64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
  }
  static std::int64_t EndOf(std::int64_t page_count) {
    return TQBXFileHeader::kPrefixSize + page_count * kPageSize;
  }
  // The file holds every page its header counts and at most growths
  // growths' worth beyond, whole pages.
  static void ExpectWithinGrowths(const std::string& path, std::int32_t page_count, int growths) {
    const std::int64_t size = FileSize(path);
    EXPECT_GE(size, EndOf(page_count));
    EXPECT_LE(size, EndOf(page_count + growths * TQBXDiskPageManager::PagesGrownAhead(page_count)));
    EXPECT_EQ((size - TQBXFileHeader::kPrefixSize) % kPageSize, 0) << size;
  }

  test::ScratchFolder folder_;
};

TEST_P(PagesGrownAheadTest, ManyAdditionsTakeAResizeAndAFlushPerGrowthNotPerPage) {
  constexpr int kPages = 400;
  auto pages = Open(Path());
  ResizesAndFlushes counted(Path());
  for (int i = 0; i < kPages; ++i) pages->AllocatePageNumber();
  const std::int32_t count = pages->GetPageCount();
  EXPECT_EQ(count, 3 + kPages);
  // Every growth adds at least the smallest step ahead.
  const int most_growths = kPages / TQBXDiskPageManager::kMinPagesGrownAhead + 1;
  EXPECT_LE(counted.resizes, most_growths);
  EXPECT_LE(counted.flushes, most_growths);
  EXPECT_GE(counted.flushes, counted.resizes) << "each growth is flushed before the header claims it";
  ExpectWithinGrowths(Path(), count, 1);
  pages->CloseDatabaseFile();
  auto reopened = Open(Path());
  EXPECT_EQ(reopened->GetPageCount(), count);
  EXPECT_EQ(reopened->GetFreeSpaceManager()->GetFreePageCount(), 0);
}

TEST_P(PagesGrownAheadTest, ChangesThatFlushNothingGrowByThePagesTheyClaimAlone) {
  // Pages ahead whose end never reached the disk could be claimed by a
  // later change that flushes nothing first.
  auto pages = Open(Path());
  ResizesAndFlushes counted(Path());
  {
    TQBXUnflushedChangesScope unflushed;
    for (int i = 0; i < 20; ++i) pages->AllocatePageNumber();
  }
  EXPECT_EQ(counted.flushes, 0);
  EXPECT_EQ(FileSize(Path()), EndOf(pages->GetPageCount()));
}

TEST_P(PagesGrownAheadTest, PagesFreedAtTheTailStayForTheNextGrowthWithinTwoGrowths) {
  auto pages = Open(Path());
  std::vector<std::int32_t> allocated;
  for (int i = 0; i < 600; ++i) allocated.push_back(pages->AllocatePageNumber());
  const std::int64_t size = FileSize(Path());
  {
    ResizesAndFlushes counted(Path());
    for (int i = 0; i < 5; ++i) {
      pages->FreePage(allocated.back());
      allocated.pop_back();
    }
    for (int i = 0; i < 5; ++i) allocated.push_back(pages->AllocatePageNumber());
    EXPECT_EQ(counted.resizes, 0);
    EXPECT_EQ(counted.flushes, 0);
  }
  EXPECT_EQ(FileSize(Path()), size);
  // Freeing most of the file gives its bytes back.
  while (allocated.size() > 20) {
    pages->FreePage(allocated.back());
    allocated.pop_back();
    ExpectWithinGrowths(Path(), pages->GetPageCount(), 2);
  }
  EXPECT_EQ(pages->GetPageCount(), 3 + 20);
}

TEST_P(PagesGrownAheadTest, AnUndoneGrowthLeavesTheFileAsItWas) {
  auto pages = Open(Path());
  for (int i = 0; i < 30; ++i) pages->AllocatePageNumber();
  const std::int32_t count = pages->GetPageCount();
  const std::int64_t size = FileSize(Path());
  ASSERT_TRUE(pages->LockStateForWrite());
  // Past the pages ahead: the unit grows the file again.
  const std::int64_t pages_in_file = (size - TQBXFileHeader::kPrefixSize) / kPageSize;
  std::int32_t first_undone = -1;
  for (std::int64_t p = count; p <= pages_in_file + 2; ++p) {
    const std::int32_t page_no = pages->AllocatePageNumber();
    if (first_undone < 0) first_undone = page_no;
  }
  ASSERT_GT(FileSize(Path()), size);
  pages->AbandonStateWrite();
  EXPECT_EQ(pages->GetPageCount(), count);
  EXPECT_EQ(FileSize(Path()), size);
  EXPECT_EQ(pages->GetFreeSpaceManager()->GetFreePageCount(), 0);
  EXPECT_EQ(pages->AllocatePageNumber(), first_undone);
}

TEST_P(PagesGrownAheadTest, AWriterKilledAfterAGrowthLeavesTheFileAsItWas) {
  auto pages = Open(Path());
  for (int i = 0; i < 30; ++i) pages->AllocatePageNumber();
  const std::int32_t count = pages->GetPageCount();
  const std::int64_t size = FileSize(Path());
  pages.reset();
  test::ForkedChild writer([&] {
    auto dying = Open(Path());
    if (!dying->LockStateForWrite()) return 1;
    while (FileSize(Path()) == size) dying->AllocatePageNumber();
    ::_exit(0);  // the unit never ends: its journal stays
  });
  ASSERT_EQ(writer.Wait(), 0);
  ASSERT_GT(FileSize(Path()), size);
  auto reopened = Open(Path());
  EXPECT_EQ(reopened->GetPageCount(), count);
  EXPECT_EQ(FileSize(Path()), size);
  EXPECT_EQ(reopened->GetFreeSpaceManager()->GetFreePageCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, PagesGrownAheadTest,
                         ::testing::Values(FileCase{"Plain", craNone}, FileCase{"Rijndael", craRijndael_128}),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// A cut at any file operation of an allocation that grows the file, the
// header's claim included, leaves a file that opens with its bitmaps
// agreeing with its page count; a kill (every operation kept) as well.
TEST(PagesGrownAhead, ACutAtAnyStepOfAGrowthLeavesAFileThatOpens) {
  test::ScratchFolder folder;
  const std::string live = folder.path() + "/live";
  const std::string image = folder.path() + "/image";
  ::mkdir(live.c_str(), 0755);
  const std::string path = live + "/" + kFile;
  test::CreateDatabase(path, kPageSize, 8);
  std::int32_t count = 0;
  test::PowerCutRecorder recorder(live);
  {
    auto pages = test::OpenDatabase(path);
    count = pages->GetPageCount();
    pages->AllocatePageNumber();
  }
  for (std::size_t cut = 0; cut <= recorder.OperationCount(); ++cut) {
    for (const test::PowerCutFate fate :
         {test::PowerCutFate::kKeepAll, test::PowerCutFate::kDropAll, test::PowerCutFate::kSectors}) {
      SCOPED_TRACE("cut before " + (cut < recorder.OperationCount() ? recorder.OperationText(cut) : "the end") +
                   ", fate " + std::to_string(static_cast<int>(fate)));
      recorder.BuildImage(cut, fate, static_cast<std::uint32_t>(cut), image);
      const std::string copy = image + "/" + kFile;
      {
        auto pages = test::OpenDatabase(copy);
        const std::int32_t claimed = pages->GetPageCount();
        EXPECT_TRUE(claimed == count || claimed == count + 1) << claimed;
      }
      // A kill leaves the unit whole or undone; a power cut may tear the
      // bitmaps of a unit that flushes nothing, never the file's length.
      if (fate == test::PowerCutFate::kKeepAll) test::ExpectFreeSpaceConsistent(test::ReadWholeFile(copy));
    }
  }
}

}  // namespace
}  // namespace qbx
