// Locked internal files in a real database file: chains sized by their
// content, direct reads and writes at the page boundaries, byte locks on the
// content bytes and the file lock on the header, damaged chains, and the
// bounded wait on a file another handle keeps locked.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/internal_locked_db_file.h"
#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/disk/little_endian.h"
#include "tests/engine/support/disk_files_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

constexpr std::uint16_t kPageSize = 128;
// Content bytes per page. The first page holds only 76, as the file's own 12-byte header comes out
// of its data area.
constexpr std::int32_t kData = kPageSize - 40;  // 88
constexpr std::uint16_t kType = PageTypeIDTableLocks;

// Two handles are open on one database file, so what is written or locked through pages_ can be
// checked through other_.
class InternalLockedDBFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CreateDatabaseWithSystemFiles(path_, 8, kPageSize);
    pages_ = test::OpenDatabase(path_);
    other_ = test::OpenDatabase(path_);  // a second handle, as another process has
  }
  // The creating object is a temporary, so tests open the returned first page with an object of
  // their own.
  std::int32_t Create(std::int64_t size) { return TQBXInternalLockedDBFile(*pages_, kType).CreateFile(size, 7); }

  // The order of these members matters: path_ is built from folder_, and the two handles, declared
  // last, are destroyed before the folder.
  test::ScratchFolder folder_;
  std::string path_ = folder_.File("locked.qbd");
  std::unique_ptr<TQBXDiskPageManager> pages_;
  std::unique_ptr<TQBXDiskPageManager> other_;
};

TEST_F(InternalLockedDBFileTest, AChainHoldsExactlyThePagesItsSizeNeeds) {
  struct Case {
    std::int64_t size;
    std::int32_t pages;
  };
  // 76 bytes fill the first page and 77 need a second. 264 bytes need a fourth, since three pages
  // hold 76 + 88 + 88 = 252.
  for (const Case& c : {Case{1, 1}, Case{kData - 12, 1}, Case{kData - 11, 2}, Case{3 * kData, 4}}) {
    TQBXInternalLockedDBFile file(*pages_, kType);
    file.OpenFile(Create(c.size));
    EXPECT_EQ(file.Size(), c.size);
    EXPECT_EQ(file.PageList().Count(), c.pages) << c.size;
    // Filled with 0xAA so that a read which skips bytes cannot pass for a file of zeros.
    std::vector<std::uint8_t> content(static_cast<std::size_t>(c.size), 0xAA);
    file.DirectReadBuffer(content.data(), static_cast<std::int32_t>(c.size), 0);
    EXPECT_EQ(content, std::vector<std::uint8_t>(content.size(), 0)) << "a new file is zero";
  }
}

TEST_F(InternalLockedDBFileTest, DirectWritesReachEveryByteAndStopAtTheSize) {
  const std::int32_t size = 2 * kData - 12;  // ends exactly at the end of page 2's data
  TQBXInternalLockedDBFile file(*pages_, kType);
  file.OpenFile(Create(size));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // Gives the values 1 to 164 without wrapping, so each byte is distinct and a misplaced one is
  // noticed.
  std::iota(bytes.begin(), bytes.end(), 1);
  file.DirectWriteBuffer(bytes.data(), size, 0);

  // Read through the other handle with no commit in between: direct writes must reach the file
  // itself.
  TQBXInternalLockedDBFile seen(*other_, kType);
  seen.OpenFile(file.FirstPage());
  std::vector<std::uint8_t> back(static_cast<std::size_t>(size));
  seen.DirectReadBuffer(back.data(), size, 0);
  EXPECT_EQ(back, bytes);
  std::uint8_t last = 0;
  seen.DirectReadBuffer(&last, 1, size - 1);
  EXPECT_EQ(last, bytes.back());
  // The file has 164 bytes. Two bytes from position 163 run one past the end, while position 252
  // starts beyond it and has a code of its own. The refusal must come before any copying, since
  // last has room for one byte only.
  EXPECT_EQ(testing_support::RaisedCode([&] { seen.DirectReadBuffer(&last, 2, size - 1); }), 10649);
  EXPECT_EQ(testing_support::RaisedCode([&] { seen.DirectReadBuffer(&last, 1, size + kData); }), 10647);
  EXPECT_EQ(testing_support::RaisedCode([&] { seen.DirectWriteBuffer(&last, 2, size - 1); }), 10653);
  EXPECT_EQ(testing_support::RaisedCode([&] { seen.IsRegionLocked(size - 1, 2); }), 10660);
  EXPECT_EQ(testing_support::RaisedCode([&] { seen.IsRegionLocked(0, 0); }), 10729);
  // Positions count from zero, so size itself is the first one outside the file.
  EXPECT_EQ(testing_support::RaisedCode([&] { seen.LockByte(size); }), 10655);
}

TEST_F(InternalLockedDBFileTest, ByteLocksCoverTheContentByteAndTheFileLockTheHeader) {
  TQBXInternalLockedDBFile file(*pages_, kType);
  file.OpenFile(Create(3 * kData));
  TQBXInternalLockedDBFile seen(*other_, kType);
  seen.OpenFile(file.FirstPage());
  TQBXDatabaseFile& raw = other_->GetDatabaseFile();

  // The first byte of the file, the last on the first page (75), the first on the second page (76)
  // and the last of the file (263).
  for (std::int64_t position : {std::int64_t{0}, std::int64_t{kData - 13}, std::int64_t{kData - 12},
                                std::int64_t{3 * kData - 1}}) {
    ASSERT_TRUE(file.LockByte(position));
    // The 12 header bytes come before the content, so position + 12 divided by 88 gives the chain
    // index and the remainder the place in the data area. Position 75 gives 87, the last byte of
    // page 0; position 76 gives 88, which is index 1, remainder 0.
    const std::int32_t page = file.PageList()[static_cast<std::int32_t>((position + 12) / kData)];
    const std::int64_t at = pages_->PageOffset(page) + 40 + (position + 12) % kData;
    EXPECT_TRUE(raw.IsByteLocked(at)) << position;
    // The byte before must be free, which shows that the lock does not start early.
    EXPECT_FALSE(raw.IsByteLocked(at - 1)) << position;
    EXPECT_TRUE(seen.IsByteLocked(position));
    EXPECT_TRUE(seen.IsRegionLocked(0, 3 * kData));
    EXPECT_FALSE(seen.LockByte(position));
    EXPECT_TRUE(file.UnlockByte(position));
    EXPECT_FALSE(seen.IsRegionLocked(0, 3 * kData));
  }
  ASSERT_TRUE(file.LockFile());
  // The file lock sits on the very first byte of the first page, ahead of the content, so it
  // cannot collide with a byte lock.
  EXPECT_TRUE(raw.IsByteLocked(pages_->PageOffset(file.FirstPage())));
  EXPECT_FALSE(seen.IsRegionLocked(0, 3 * kData)) << "the file lock is no content byte";
  EXPECT_FALSE(seen.LockFile());
  EXPECT_TRUE(file.UnlockFile());
  EXPECT_TRUE(seen.LockFile());
  EXPECT_TRUE(seen.UnlockFile());
}

TEST_F(InternalLockedDBFileTest, OpeningAFileSomeoneKeepsLockedWaitsOnlyAsLongAsALock) {
  const std::int32_t first = Create(10);
  TQBXInternalLockedDBFile holder(*other_, kType);
  holder.OpenFile(first);
  ASSERT_TRUE(holder.LockFile());
  TQBXInternalLockedDBFile waiting(*pages_, kType);
  // The same locked file gives two outcomes: TryOpenFile returns false, OpenFile raises. Neither
  // may stop the object from opening the file once the holder lets go.
  EXPECT_FALSE(waiting.TryOpenFile(first));
  EXPECT_EQ(testing_support::RaisedCode([&] { waiting.OpenFile(first); }), 10697);
  holder.UnlockFile();
  EXPECT_TRUE(waiting.TryOpenFile(first));
}

TEST_F(InternalLockedDBFileTest, OpeningAgainKeepsTheChainOnlyWhileNoCommitCameBetween) {
  std::int32_t counter = 0;
  ASSERT_TRUE(pages_->PeekFileStateCounter(counter)) << "the kept chain needs the mapped counter";
  const std::int32_t first = Create(3 * kData);
  TQBXInternalLockedDBFile file(*pages_, kType);
  file.OpenFile(first);
  // Opens the same first page on an object that already has it open; size and chain must be as
  // before.
  ASSERT_TRUE(file.TryOpenFile(first));
  EXPECT_EQ(file.Size(), 3 * kData);
  EXPECT_EQ(file.PageList().Count(), 4);

  // A kept chain is not read, so another's file lock does not hold it up:
  // taking the file lock is what meets the holder. A chain read afresh
  // still waits.
  TQBXInternalLockedDBFile holder(*other_, kType);
  holder.OpenFile(first);
  ASSERT_TRUE(holder.LockFile());
  EXPECT_TRUE(file.TryOpenFile(first));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_FALSE(file.LockFile());
  // Closing gives up the kept chain, so the next open has to read it again and is held off by the
  // lock.
  file.CloseFile();
  EXPECT_FALSE(file.TryOpenFile(first));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(holder.UnlockFile());
  ASSERT_TRUE(file.TryOpenFile(first));

  // Another handle gives the chain up and builds a shorter file on its first page.
  holder.DeleteFile();
  // The commit completes the deletion and lets the new file take the same first page, as asserted
  // next. The page number alone therefore cannot tell file that its kept chain of four pages is
  // out of date.
  other_->CommitSessionPages(kSystemSession);
  ASSERT_EQ(TQBXInternalLockedDBFile(*other_, kType).CreateFile(10, 7), first);
  ASSERT_TRUE(file.TryOpenFile(first));
  // Must be the new size; a chain wrongly kept would still say 264 bytes on four pages.
  EXPECT_EQ(file.Size(), 10);
  EXPECT_EQ(file.PageList().Count(), 1);
  TQBXInternalLockedDBFile fresh(*pages_, kType);
  fresh.OpenFile(first);
  EXPECT_EQ(fresh.Size(), file.Size());
}

TEST_F(InternalLockedDBFileTest, DamagedChainsRaise) {
  struct Case {
    const char* what;
    std::int32_t page_index;  // chain page to damage
    std::int32_t offset;      // in the page
    std::int32_t value;
    int error;
  };
  // Offsets 40 and 44 lie just past the page header, in the file's own header: the signature, then
  // the size.
  const Case cases[] = {
      {"cycle", 2, TQBXDiskPageHeader::kNextPageOffset, -2, 10697},  // -2: back to page 1 below
      {"cut short", 1, TQBXDiskPageHeader::kNextPageOffset, -1, 10697},
      {"link past the file", 1, TQBXDiskPageHeader::kNextPageOffset, 100000, 10697},
      {"size beyond the database", 0, 44, 0x7ffffff0, 10645},
      {"size zero", 0, 44, 0, 10645},
      {"signature", 0, 40, 0x12345678, 10644},
  };
  for (const Case& c : cases) {
    // A new file for each case, so earlier damage plays no part.
    const std::int32_t first = Create(3 * kData);
    std::vector<std::int32_t> chain;
    {
      TQBXInternalLockedDBFile file(*pages_, kType);
      file.OpenFile(first);
      for (std::int32_t i = 0; i < file.PageList().Count(); ++i) chain.push_back(file.PageList()[i]);
    }
    std::uint8_t bytes[4];
    // The page numbers are known only at run time, so -2 in the table is replaced here by the
    // second page of this chain.
    StoreInt32LE(bytes, c.value == -2 ? chain[1] : c.value);
    // Writes straight into the database file at the page's offset, not through a locked file
    // object.
    pages_->GetDatabaseFile().WriteBuffer(bytes, 0, pages_->PageOffset(chain[c.page_index]) + c.offset, 4);
    TQBXInternalLockedDBFile damaged(*other_, kType);
    EXPECT_EQ(testing_support::RaisedCode([&] { damaged.OpenFile(first); }), c.error) << c.what;
  }
  TQBXInternalLockedDBFile wrong_type(*other_, PageTypeIDActiveSessionList);
  // Create makes a file of kType, so opening it as another type is refused with its own code. As
  // both opens fail, the object is still closed when LockFile is called and raises too.
  EXPECT_EQ(testing_support::RaisedCode([&] { wrong_type.OpenFile(Create(5)); }), 10643);
  EXPECT_EQ(testing_support::RaisedCode([&] { wrong_type.OpenFile(3); }), 10697);
  EXPECT_EQ(testing_support::RaisedCode([&] { wrong_type.LockFile(); }), 10642);
}

TEST_F(InternalLockedDBFileTest, DeletingGivesThePagesBackAtTheNextCommit) {
  const std::int32_t before = pages_->GetPageCount();
  TQBXInternalLockedDBFile file(*pages_, kType);
  file.OpenFile(Create(3 * kData));
  // 264 bytes take four pages, all added to the page count when the file is created.
  EXPECT_EQ(pages_->GetPageCount(), before + 4);
  file.DeleteFile();
  // The object closes at once, but the pages are given back only by the commit that follows.
  EXPECT_FALSE(file.IsOpen());
  pages_->CommitSessionPages(kSystemSession);
  EXPECT_EQ(pages_->GetPageCount(), before) << "the freed tail is cut off the file";
}

}  // namespace
}  // namespace qbx
