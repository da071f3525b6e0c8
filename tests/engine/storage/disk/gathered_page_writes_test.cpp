// A commit writes each run of neighbouring pages in one gathered write. The
// journal must still hear of every page, and save it, before any page of
// the run lands; a write torn inside the run (a refused piece, a cut
// between its pages) is put back from the journal; an encrypted file's
// run carries each page enciphered under its own number.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/disk/crypto/crypto_algorithm.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/file_header.h"
#include "platform/file_operation_hook.h"
#include "tests/engine/storage/disk/crypto/crypto_test_support.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/power_cut_recorder.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

constexpr std::int32_t kSession = 1;
constexpr int kRunPages = 4;
constexpr std::uint16_t kFilePageSize = 1024;
constexpr const char kFile[] = "gathered.qbs";

// Hears every write to the database file; refuses the one at one offset.
class DatabaseWrites final : public platform::FileOperationHook {
 public:
  explicit DatabaseWrites(std::int64_t refused_offset = -1) : refused_(refused_offset) {
    platform::SetFileOperationHook(this);
  }
  ~DatabaseWrites() override { platform::SetFileOperationHook(nullptr); }
  int Before(const platform::FileOperationEvent& event) override {
    if (event.operation != platform::FileOperation::kWrite ||
        event.path.size() < sizeof kFile - 1 ||
        event.path.compare(event.path.size() - (sizeof kFile - 1), sizeof kFile - 1, kFile) != 0) {
      return 0;
    }
    told.push_back({event.offset, static_cast<std::int64_t>(event.count)});
    return event.offset == refused_ ? EIO : 0;
  }
  struct Write {
    std::int64_t offset;
    std::int64_t count;
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> told;

 private:
  std::int64_t refused_;
};

using test::FileCase;

class GatheredPageWritesTest : public ::testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override {
    ::mkdir(LiveFolder().c_str(), 0755);
    test::CreateDatabase(Path(), kFilePageSize, 8, Crypto());
    auto pages = Open(Path());
    for (int i = 0; i < kRunPages; ++i) {
      TQBXPage* page = pages->AddNewPage(kSession);
      run_.push_back(page->GetPageNo());
      Stamp(*page, "before", i);
      pages->PutPage(page);
    }
    pages->CommitSessionPages(kSession);
    for (int i = 1; i < kRunPages; ++i) ASSERT_EQ(run_[i], run_[0] + i) << "the pages lie side by side";
  }

  TQBXCryptoInfo Crypto() const { return test::KeySettings(GetParam().algorithm, qcmCBC); }
  std::string LiveFolder() const { return folder_.path() + "/live"; }
  std::string ImageFolder() const { return folder_.path() + "/image"; }
  std::string Path() const { return LiveFolder() + "/" + kFile; }
  std::unique_ptr<TQBXDiskPageManager> Open(const std::string& path) const {
    return test::OpenDatabase(path, false, Crypto());
  }
  std::int64_t Offset(std::int32_t page_no) const {
    return TQBXFileHeader::kPrefixSize + std::int64_t{page_no} * kFilePageSize;
  }
  static std::string Text(const char* word, int i) { return std::string(word) + " #" + std::to_string(i); }
  static void Stamp(TQBXPage& page, const char* word, int i) {
    const std::string text = Text(word, i);
    std::memcpy(page.GetData(), text.c_str(), text.size() + 1);
  }
  // Marks every page of the run changed, the last first.
  void ChangeRun(TQBXDiskPageManager& pages, const char* word) const {
    for (int i = kRunPages - 1; i >= 0; --i) {
      TQBXPage* page = pages.GetPage(kSession, run_[i]);
      Stamp(*page, word, i);
      page->SetDirty(true);
      pages.PutPage(page);
    }
  }
  // Every page of the run, read by a handle of its own, holds word.
  void ExpectRun(const std::string& path, const char* word) const {
    auto pages = Open(path);
    for (int i = 0; i < kRunPages; ++i) {
      TQBXPage* page = pages->GetPage(kSession, run_[i]);
      EXPECT_STREQ(reinterpret_cast<const char*>(page->GetData()), Text(word, i).c_str()) << "page " << i;
      pages->PutPage(page);
    }
  }

  test::ScratchFolder folder_;
  std::vector<std::int32_t> run_;
};

// The pages were changed last first; the write goes out in the order of
// their numbers, and is told page by page, each at its own offset, so that
// a recorder of power cuts can cut between them.
TEST_P(GatheredPageWritesTest, ACommitWritesItsRunPageByPageInOrderAndItReadsBack) {
  auto pages = Open(Path());
  ChangeRun(*pages, "after");
  DatabaseWrites writes;
  pages->CommitSessionPages(kSession);
  std::vector<DatabaseWrites::Write> page_writes;
  for (const DatabaseWrites::Write& write : writes.told) {
    if (write.offset >= Offset(run_[0]) && write.offset < Offset(run_[0] + kRunPages)) {
      page_writes.push_back(write);
    }
  }
  std::vector<DatabaseWrites::Write> expected;
  for (std::int32_t page_no : run_) expected.push_back({Offset(page_no), kFilePageSize});
  EXPECT_EQ(page_writes, expected);
  ExpectRun(Path(), "after");
}

// A write refused at the third page of the run lands the two before it
// and then fails: the commit is undone from its journal, the pages as
// they were, and the next commit goes through.
TEST_P(GatheredPageWritesTest, AGatheredWriteTornInsideTheRunIsPutBack) {
  auto pages = Open(Path());
  ChangeRun(*pages, "torn");
  {
    DatabaseWrites refuse(Offset(run_[2]));
    EXPECT_EQ(testing_support::RaisedCode([&] {
                pages->CommitSessionPages(kSession, TQBXCommitFlush::kFlush);
              }),
              GetParam().algorithm == craNone ? 10469 : 10715);
  }
  pages->RollbackSessionPages(kSession);
  ExpectRun(Path(), "before");
  ChangeRun(*pages, "again");
  pages->CommitSessionPages(kSession);
  ExpectRun(Path(), "again");
}

// Outside a commit nothing is saved ahead: each page of the run is saved
// as it is announced, and all of them before the run is written. Undoing
// the unit puts every page back, also those the write landed.
TEST_P(GatheredPageWritesTest, ARunTheJournalHadNotSavedIsSavedWholeBeforeItIsWritten) {
  auto pages = Open(Path());
  ASSERT_TRUE(pages->LockStateForWrite());
  std::vector<TQBXPage*> held;
  for (int i = kRunPages - 1; i >= 0; --i) {
    TQBXPage* page = pages->GetPage(kSession, run_[i]);
    Stamp(*page, "unsaved", i);
    page->SetDirty(true);
    held.push_back(page);
  }
  {
    DatabaseWrites refuse(Offset(run_[kRunPages - 1]));
    EXPECT_ANY_THROW(pages->WritePages(held));
  }
  pages->AbandonStateWrite();
  for (TQBXPage* page : held) pages->PutPage(page);
  pages->RollbackSessionPages(kSession);
  ExpectRun(Path(), "before");
}

// A cut between any two pages of the run, or after it, leaves a file that
// the next open puts back to the pages before the commit.
TEST_P(GatheredPageWritesTest, ACutBetweenThePagesOfARunLeavesThePagesBefore) {
  auto pages = Open(Path());
  ChangeRun(*pages, "cut");
  test::PowerCutRecorder recorder(LiveFolder());
  pages->CommitSessionPages(kSession);
  std::size_t cuts = 0;
  for (std::size_t cut = 0; cut < recorder.OperationCount(); ++cut) {
    const std::string after = cut > 0 ? recorder.OperationText(cut - 1) : "";
    const std::string first = std::string(kFile) + " write " + std::to_string(Offset(run_[0])) + "+";
    const std::string last =
        std::string(kFile) + " write " + std::to_string(Offset(run_[kRunPages - 1])) + "+";
    if (cuts == 0 && after.rfind(first, 0) != 0) continue;
    SCOPED_TRACE("cut after " + after);
    recorder.BuildImage(cut, test::PowerCutFate::kKeepAll, 0, ImageFolder());
    ExpectRun(ImageFolder() + "/" + kFile, "before");
    ++cuts;
    if (after.rfind(last, 0) == 0) break;
  }
  EXPECT_EQ(cuts, static_cast<std::size_t>(kRunPages)) << "a cut after each page of the run";
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, GatheredPageWritesTest,
                         ::testing::Values(FileCase{"Plain", craNone}, FileCase{"Rijndael", craRijndael_128}),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qbx
