// The disk page manager in one process: pages through the cache, page data
// bounds, read-only files, counters, damaged headers and bitmap pages.
#include "engine/storage/disk/disk_page_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/free_space_manager.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;

class DiskPageManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { test::CreateDatabase(Path()); }
  std::string Path() const { return folder_.File("db.qbs"); }
  std::int64_t PagePosition(std::int32_t page) const { return 298 + std::int64_t{page} * 4096; }

  test::ScratchFolder folder_;
};

TEST_F(DiskPageManagerTest, TheFirstAllocationIsPageThreeAndClaimsOnePageOfTheFileGrownAhead) {
  auto manager = test::OpenDatabase(Path());
  EXPECT_EQ(manager->AllocatePageNumber(), kSystemDirectoryPage);
  EXPECT_EQ(manager->GetPageCount(), 4);
  const auto file = test::ReadWholeFile(Path());
  ASSERT_EQ(file.size(), static_cast<std::size_t>(PagePosition(4 + TQBXDiskPageManager::PagesGrownAhead(3))));
  EXPECT_EQ(file[PagePosition(kFirstPFSPage) + 40], 0x0F);  // pages 0-3 in use
  EXPECT_EQ(file[PagePosition(kFirstGAMPage) + 40], 0x01);
  EXPECT_EQ(manager->GetFreeSpaceManager()->GetFreePageCount(), 0);
}

TEST_F(DiskPageManagerTest, AnExtentFillsAndEmptiesThroughItsSGAMAndGAMBits) {
  auto manager = test::OpenDatabase(Path());
  for (int i = 0; i < 13; ++i) manager->AllocatePageNumber();  // pages 3 to 15
  auto bitmap_byte = [&](std::int32_t page) {
    std::uint8_t byte = 0;
    manager->ReadPageData(&byte, page, 1, 0);
    return byte;
  };
  EXPECT_EQ(bitmap_byte(kFirstSGAMPage), 0x03);  // extents 0 and 1 full
  manager->FreePage(9);
  EXPECT_EQ(bitmap_byte(kFirstSGAMPage), 0x01);
  EXPECT_EQ(bitmap_byte(kFirstGAMPage), 0x03);
  for (std::int32_t page : {8, 10, 11, 12, 13, 14}) manager->FreePage(page);
  EXPECT_EQ(bitmap_byte(kFirstGAMPage), 0x03);  // page 15 still holds extent 1
  manager->FreePage(15);
  EXPECT_EQ(bitmap_byte(kFirstGAMPage), 0x01);
  EXPECT_EQ(manager->GetPageCount(), 8);  // the free tail is cut off the count
  // and its pages stay in the file, ahead of the next growth
  EXPECT_EQ(test::ReadWholeFile(Path()).size(),
            static_cast<std::size_t>(PagePosition(4 + TQBXDiskPageManager::PagesGrownAhead(3))));
}

// Each bitmap page an operation needs is read once, and one whose bits
// cannot change is not read at all: the GAM bit of an extent already in
// use, the SGAM bit of an extent an allocation does not fill; the trim of
// the tail looks again at the PFS page the free has just written.
TEST_F(DiskPageManagerTest, AllocationsAndFreesReadOnlyTheBitmapPagesWhoseBitsChange) {
  auto manager = test::OpenDatabase(Path());
  for (int i = 0; i < 5; ++i) manager->AllocatePageNumber();  // pages 3 to 7: extent 0 full
  struct Step {
    const char* what;
    std::int32_t free_page;  // -1: allocate
    std::int32_t expected_page;
    std::int64_t bitmap_reads;
  };
  const Step steps[] = {
      {"growth starting extent 1: SGAM, PFS and GAM", -1, 8, 3},
      {"growth inside extent 1: SGAM and PFS", -1, 9, 2},
      {"free in the full extent 0: PFS and SGAM", 5, 5, 2},
      {"free in extent 0, no longer full: PFS and SGAM", 6, 6, 2},
      {"reuse inside extent 0: SGAM and PFS", -1, 5, 2},
      {"free of page 9, the tail cut: PFS and SGAM", 9, 9, 2},
      {"free emptying extent 1, the tail cut: PFS, GAM and SGAM", 8, 8, 3},
  };
  for (const Step& step : steps) {
    const std::int64_t before = manager->GetReadCounts().page_parts;
    if (step.free_page < 0) {
      EXPECT_EQ(manager->AllocatePageNumber(), step.expected_page) << step.what;
    } else {
      manager->FreePage(step.free_page);
    }
    EXPECT_EQ(manager->GetReadCounts().page_parts - before, step.bitmap_reads) << step.what;
  }
  EXPECT_EQ(manager->GetPageCount(), 8);
  const auto file = test::ReadWholeFile(Path());
  EXPECT_EQ(file[PagePosition(kFirstPFSPage) + 40], 0xBF);  // pages 0-5 and 7 in use
  EXPECT_EQ(file[PagePosition(kFirstGAMPage) + 40], 0x01);
  EXPECT_EQ(file[PagePosition(kFirstSGAMPage) + 40], 0x00);
}

TEST_F(DiskPageManagerTest, PFSPagesAndPagesBeyondTheFileCannotBeFreed) {
  auto manager = test::OpenDatabase(Path());
  manager->AllocatePageNumber();
  const std::int32_t bits = (4096 - 40) * 8;
  for (std::int32_t page : {0, bits, 4, -1}) {
    const auto error = Raised([&] { manager->FreePage(page); });
    EXPECT_EQ(error.code, 50001) << page;
    EXPECT_EQ(error.message, "Error - cannot free PFS page, pageNo = " + std::to_string(page) +
                                 " - Native error: 50001");
  }
}

TEST_F(DiskPageManagerTest, CommittedPagesReachAnotherHandleAndRaiseTheStateCounter) {
  auto writer = test::OpenDatabase(Path());
  auto reader = test::OpenDatabase(Path());
  EXPECT_EQ(reader->GetStateCounter(), 0);
  TQBXPage* page = writer->AddNewPage(1);
  const std::int32_t page_no = page->GetPageNo();
  EXPECT_EQ(TQBXDiskPageHeader::GetPageType(page->GetBuffer()), PageTypeIDEmpty);
  EXPECT_EQ(TQBXDiskPageHeader::GetOwner(page->GetBuffer()), kOwnerUnassigned);
  std::memcpy(page->GetData(), "player row", 10);
  writer->PutPage(page);
  writer->CommitSessionPages(1);
  EXPECT_EQ(reader->GetStateCounter(), 1);

  TQBXPage* seen = reader->GetPage(7, page_no);
  EXPECT_EQ(std::memcmp(seen->GetData(), "player row", 10), 0);
  EXPECT_TRUE(TQBXDiskPageHeader::HasSignature(seen->GetBuffer()));
  reader->PutPage(seen);
  EXPECT_EQ(writer->BeginCommit(), 2);
  EXPECT_EQ(reader->BeginCommit(), 3);
}

TEST_F(DiskPageManagerTest, APageReadWithoutAHeaderReadIsStampedNoNewerThanTheImage) {
  auto writer = test::OpenDatabase(Path());
  auto reader = test::OpenDatabase(Path());
  TQBXPage* page = writer->AddNewPage(1);
  const std::int32_t page_no = page->GetPageNo();
  std::memcpy(page->GetData(), "new score", 9);
  writer->PutPage(page);
  writer->CommitSessionPages(1);
  ASSERT_EQ(reader->GetKnownStateCounter(), 0) << "the reader has not read the header since";

  // The miss reads the page only; its bytes are the committed ones, its
  // stamp the counter the reader knew, so the next look asks the file again.
  TQBXPage* seen = reader->GetPage(7, page_no);
  EXPECT_EQ(std::memcmp(seen->GetData(), "new score", 9), 0);
  EXPECT_EQ(seen->GetStateCounter(), 0);
  EXPECT_EQ(reader->GetKnownStateCounter(), 0);
  reader->PutPage(seen);
  seen = reader->GetPage(7, page_no);
  EXPECT_EQ(seen->GetStateCounter(), 1) << "revalidated against the header";
  EXPECT_EQ(std::memcmp(seen->GetData(), "new score", 9), 0);
  reader->PutPage(seen);
}

// A cached page checked again for a number from the file's bytes takes the
// file's size and state counter from one read of the header: another
// handle's commit shows whole (the page's new bytes and the page it added),
// while an operation that pinned the counter before that commit sees
// neither.
TEST_F(DiskPageManagerTest, AStalePageCheckedAgainSeesTheSizeAndCounterOfOneHeaderRead) {
  struct Case {
    const char* name;
    bool pinned_before_commit;
  };
  for (const Case& c : {Case{"unpinned", false}, Case{"pinned", true}}) {
    SCOPED_TRACE(c.name);
    test::ScratchFolder folder;
    const std::string path = folder.File("db.qbs");
    test::CreateDatabase(path);
    auto writer = test::OpenDatabase(path);
    auto reader = test::OpenDatabase(path);
    TQBXPage* page = writer->AddNewPage(1);
    const std::int32_t page_no = page->GetPageNo();
    std::memcpy(page->GetData(), "old score", 9);
    writer->PutPage(page);
    writer->CommitSessionPages(1);
    reader->PutPage(reader->GetStoredPage(7, page_no, nullptr));  // cached at counter 1

    if (c.pinned_before_commit) { ASSERT_TRUE(reader->PinStateCounter()); }
    page = writer->GetPage(1, page_no);
    std::memcpy(page->GetData(), "new score", 9);
    page->SetDirty(true);
    writer->PutPage(page);
    TQBXPage* added = writer->AddNewPage(1);
    const std::int32_t added_no = added->GetPageNo();
    writer->PutPage(added);
    writer->CommitSessionPages(1);

    TQBXPage* seen = reader->GetStoredPage(7, page_no, nullptr);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(std::memcmp(seen->GetData(), c.pinned_before_commit ? "old score" : "new score", 9),
              0);
    EXPECT_EQ(seen->GetStateCounter(), c.pinned_before_commit ? 1 : 2);
    reader->PutPage(seen);
    TQBXPage* beyond = reader->GetStoredPage(7, added_no, nullptr);
    EXPECT_EQ(beyond != nullptr, !c.pinned_before_commit)
        << "the page the commit added lies beyond the size the pinned image holds";
    if (beyond != nullptr) reader->PutPage(beyond);
    if (c.pinned_before_commit) reader->UnpinStateCounter();
  }
}

// The handle's own commits, one after the other, keep the pages it cached
// current: a page read before them is not read again after them. Another
// handle's commit in between ends that: the page may have changed there.
TEST_F(DiskPageManagerTest, OwnCommitsKeepCachedPagesCurrentButAnotherHandlesCommitDoesNot) {
  auto writer = test::OpenDatabase(Path());
  auto other = test::OpenDatabase(Path());
  TQBXPage* page = writer->AddNewPage(1);
  const std::int32_t kept = page->GetPageNo();
  std::memcpy(page->GetData(), "kept score", 10);
  writer->PutPage(page);
  page = writer->AddNewPage(1);
  const std::int32_t changed = page->GetPageNo();
  writer->PutPage(page);
  writer->CommitSessionPages(1);
  const auto commit_change = [&](std::uint8_t value) {
    TQBXPage* held = writer->GetPage(1, changed);
    held->GetData()[0] = value;
    held->SetDirty(true);
    writer->PutPage(held);
    writer->CommitSessionPages(1);
  };
  for (std::uint8_t value = 1; value <= 3; ++value) commit_change(value);
  const std::int32_t counter = writer->GetStateCounter();

  std::int64_t reads = writer->GetReadCounts().pages;
  page = writer->GetPage(1, kept);
  EXPECT_EQ(writer->GetReadCounts().pages, reads) << "current after the handle's own commits";
  EXPECT_EQ(page->GetStateCounter(), counter);
  writer->PutPage(page);

  page = other->GetPage(2, kept);
  std::memcpy(page->GetData(), "kept elsewhere", 14);
  page->SetDirty(true);
  other->PutPage(page);
  other->CommitSessionPages(2);
  commit_change(4);
  reads = writer->GetReadCounts().pages;
  page = writer->GetPage(1, kept);
  EXPECT_EQ(writer->GetReadCounts().pages, reads + 1) << "read again after the other's commit";
  EXPECT_EQ(std::memcmp(page->GetData(), "kept elsewhere", 14), 0);
  writer->PutPage(page);
}

// A file's cache is sized in bytes: a pass over more pages than the
// engine's default count keeps them all for the next pass.
TEST_F(DiskPageManagerTest, TheCacheKeepsEightMebibytesOfPages) {
  auto manager = test::OpenDatabase(Path());
  EXPECT_EQ(manager->GetCapacity(), 2048);
  constexpr int kPages = 200;
  std::vector<std::int32_t> numbers;
  for (int i = 0; i < kPages; ++i) {
    TQBXPage* page = manager->AddNewPage(1);
    numbers.push_back(page->GetPageNo());
    manager->PutPage(page);
  }
  manager->CommitSessionPages(1);
  for (const std::int32_t page_no : numbers) manager->PutPage(manager->GetPage(1, page_no));
  EXPECT_EQ(manager->SharedPageCount(), static_cast<std::size_t>(kPages));
}

// A cold read fills a buffer cut from a block made present ahead: a file
// that reads a few pages holds the first, small block alone, and the blocks
// (heap blocks, then regions) stay within what the cache may hold, its
// pages and their stored images, however much it reads.
TEST_F(DiskPageManagerTest, TheCachesPageBuffersComeFromBlocksGrowingWithinItsCapacity) {
  auto manager = test::OpenDatabase(Path());
  ASSERT_NE(manager->GetBufferPool(), nullptr);
  std::vector<std::int32_t> numbers;
  for (int i = 0; i < 100; ++i) {
    TQBXPage* page = manager->AddNewPage(1);
    numbers.push_back(page->GetPageNo());
    manager->PutPage(page);
  }
  manager->CommitSessionPages(1);
  auto reader = test::OpenDatabase(Path());
  const PageBufferPool& read_pool = *reader->GetBufferPool();
  for (int i = 0; i < 3; ++i) reader->PutPage(reader->GetPage(1, numbers[i]));
  EXPECT_LE(read_pool.BuffersTaken(), PageBufferPool::kFirstBlockBuffers);
  EXPECT_EQ(read_pool.BuffersHeld(), PageBufferPool::kFirstBlockBuffers) << "a short read pays a small block";

  for (const std::int32_t page_no : numbers) reader->PutPage(reader->GetPage(1, page_no));
  EXPECT_EQ(read_pool.BuffersTaken(), 2 * reader->SharedPageCount())
      << "each page read for a change keeps its stored image in a pooled buffer too";
  EXPECT_GE(read_pool.BuffersTaken(), 2 * numbers.size());
  EXPECT_LE(read_pool.BuffersHeld(), 2 * static_cast<std::size_t>(reader->GetCapacity()));
  EXPECT_LT(read_pool.BuffersHeld() - read_pool.BuffersTaken(),
            std::max(PageBufferPool::kMaxBuffersPerBlock, read_pool.RegionBuffers()))
      << "no more free slots than the last block holds";
}

// A peek sees another handle's commit at once and leaves the header image
// alone; an operation that pinned the counter keeps seeing its own.
TEST_F(DiskPageManagerTest, APeekFollowsAnotherHandlesCommitsWithoutReadingTheHeader) {
  auto writer = test::OpenDatabase(Path());
  auto reader = test::OpenDatabase(Path());
  EXPECT_EQ(reader->PeekStateCounter(), 0);
  writer->BeginCommit();
  EXPECT_EQ(reader->PeekStateCounter(), 1);
  EXPECT_EQ(reader->GetKnownStateCounter(), 0) << "the header image was not read again";

  ASSERT_TRUE(reader->PinStateCounter());
  writer->BeginCommit();
  EXPECT_EQ(reader->PeekStateCounter(), 1) << "pinned: the counter the operation read";
  reader->UnpinStateCounter();
  EXPECT_EQ(reader->PeekStateCounter(), 2);
  EXPECT_EQ(writer->PeekStateCounter(), 2) << "the writer's own commits show as well";
}

TEST_F(DiskPageManagerTest, APageTheFileDoesNotHoldRaisesAndIsNotCached) {
  auto manager = test::OpenDatabase(Path());
  const auto error = Raised([&] { manager->GetPage(1, 50); });
  EXPECT_EQ(error.code, 10466);
  EXPECT_NE(error.message.find("the file ends after 0 of these bytes"), std::string::npos);
  EXPECT_EQ(manager->SharedPageCount(), 0u);
  EXPECT_EQ(Raised([&] { manager->PageOffset(-1); }).message,
            "Invalid PageNo = -1 - Native error: 10471");
}

TEST_F(DiskPageManagerTest, PageDataStaysInsideItsPage) {
  auto manager = test::OpenDatabase(Path());
  std::vector<std::uint8_t> bytes(4096, 0);
  struct Case {
    std::int32_t count, offset;
    bool fits;
  };
  for (const Case& c : {Case{4056, 0, true}, Case{4057, 0, false}, Case{1, 4055, true},
                        Case{1, 4056, false}, Case{40, -40, true}, Case{1, -41, false},
                        Case{4096, -40, true}}) {
    const auto read = Raised([&] { manager->ReadPageData(bytes.data(), 1, c.count, c.offset); });
    const auto write = Raised([&] { manager->WritePageData(bytes.data(), 2, c.count, c.offset); });
    if (c.fits) {
      EXPECT_EQ(read.code, 0) << c.count << "@" << c.offset << " " << read.message;
    } else {
      EXPECT_EQ(read.code, 10476) << c.count << "@" << c.offset;
      EXPECT_EQ(write.code, 10477) << c.count << "@" << c.offset;
      EXPECT_EQ(read.message, "Error - invalid page offset = " +
                                  std::to_string(c.offset + c.count + 40) +
                                  ", page size = 4096 - Native error: 10476");
    }
  }
  manager->ReadPageData(bytes.data(), kFirstGAMPage, 40, -40);
  EXPECT_EQ(TQBXDiskPageHeader::GetPageType(bytes.data()), PageTypeIDGAM);
}

TEST_F(DiskPageManagerTest, AReadOnlyDatabaseRefusesEveryWriteAndKeepsItsBytes) {
  auto writer = test::OpenDatabase(Path());
  writer->AllocatePageNumber();
  writer.reset();
  const auto before = test::ReadWholeFile(Path());

  TQBXDiskPageManager manager(test::QuickLockParams());
  bool read_only = true;
  manager.OpenDatabaseFile(Path(), read_only, false, false);
  EXPECT_TRUE(read_only);
  EXPECT_TRUE(manager.IsReadOnly());
  TQBXPage* page = manager.GetPage(1, kSystemDirectoryPage);
  EXPECT_EQ(Raised([&] { manager.WritePage(*page); }).code, 10469);
  manager.PutPage(page);
  EXPECT_NE(Raised([&] { manager.AllocatePageNumber(); }).code, 0);
  EXPECT_EQ(Raised([&] { manager.AddPages(1); }).code, 30370);
  EXPECT_NE(Raised([&] { manager.FreePage(kSystemDirectoryPage); }).code, 0);
  EXPECT_EQ(Raised([&] { manager.WritePageData("x", 3, 1, 0); }).code, 10475);
  EXPECT_EQ(manager.GetFreeSpaceManager()->GetFreePageCount(), 0);
  EXPECT_EQ(manager.BeginCommit(), 0);  // no counter it could not store
  manager.CloseDatabaseFile();
  EXPECT_EQ(test::ReadWholeFile(Path()), before);
}

TEST_F(DiskPageManagerTest, DamagedBitmapPagesRaiseTheirKindsError) {
  auto manager = test::OpenDatabase(Path());
  // Extent 0 full: the next allocation starts extent 1 and reads all three kinds.
  for (int i = 0; i < 5; ++i) manager->AllocatePageNumber();
  std::vector<std::uint8_t> file = test::ReadWholeFile(Path());
  manager.reset();
  struct Case {
    std::int32_t page;
    std::size_t byte;
    std::uint8_t value;
    std::int32_t code;
  };
  for (const Case& c : {Case{kFirstGAMPage, 8, PageTypeIDSGAM, 50016},
                        Case{kFirstSGAMPage, 0, 'X', 50017},
                        Case{kFirstPFSPage, 8, PageTypeIDEmpty, 50015}}) {
    std::vector<std::uint8_t> damaged = file;
    damaged[PagePosition(c.page) + c.byte] = c.value;
    test::WriteWholeFile(Path(), damaged);
    auto reopened = test::OpenDatabase(Path());
    const auto error = Raised([&] { reopened->AllocatePageNumber(); });
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.message.rfind("Error - invalid FSM page, pageNo = " + std::to_string(c.page), 0),
              0u)
        << error.message;
    // The State lock was given back: another handle can take it.
    auto other = test::OpenDatabase(Path());
    EXPECT_TRUE(other->LockState());
  }
}

TEST_F(DiskPageManagerTest, DamagedHeadersAreRefusedWithWhatIsWrong) {
  const std::vector<std::uint8_t> good = test::ReadWholeFile(Path());
  const auto with_version = [&](double version) {
    std::vector<std::uint8_t> bytes = good;
    std::memcpy(bytes.data() + 6, &version, 8);
    return bytes;
  };
  const auto with_int32 = [&](std::size_t offset, std::int32_t value) {
    std::vector<std::uint8_t> bytes = good;
    test::PutInt32At(bytes, offset, value);
    return bytes;
  };
  std::vector<std::uint8_t> short_file(good.begin(), good.end() - 1);
  std::vector<std::uint8_t> wrong_signature = good;
  wrong_signature[3] = '3';
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::int32_t code;
  };
  const Case cases[] = {
      {"version 1.3", with_version(1.3), 0},
      {"version 100.0", with_version(100.0), 0},
      {"version 1.2999", with_version(1.2999), 10637},
      {"version 100.01", with_version(100.01), 10637},
      {"signature", wrong_signature, 11289},
      {"page count beyond the file", with_int32(18, 4), 11289},
      {"page size 0", with_int32(14, 0x00080000), 11289},
      {"extent 3", with_int32(14, 0x00031000), 11289},
      {"header size", with_int32(4, static_cast<std::int32_t>(0xCCCD0000u | 295)), 11289},
      {"lock-byte count", with_int32(294, 3), 11289},
      {"file cut short", short_file, 11289},
  };
  for (const Case& c : cases) {
    test::WriteWholeFile(Path(), c.bytes);
    const auto error = Raised([&] { test::OpenDatabase(Path()); });
    EXPECT_EQ(error.code, c.code) << c.what << ": " << error.message;
  }
  test::WriteWholeFile(Path(), with_version(100.01));
  EXPECT_EQ(Raised([&] { test::OpenDatabase(Path()); }).message.rfind(
                "Invalid version number = 100.01", 0),
            0u);
}

TEST_F(DiskPageManagerTest, CreatingOverAnOpenDatabaseFailsAndLeavesItWhole) {
  auto open = test::OpenDatabase(Path());
  const auto before = test::ReadWholeFile(Path());
  TQBXDiskPageManager creator(test::QuickLockParams());
  EXPECT_EQ(Raised([&] { creator.CreateDatabaseFile(Path(), 4096, 8); }).code, 30361);
  EXPECT_EQ(test::ReadWholeFile(Path()), before);
  EXPECT_EQ(Raised([&] { open->CreateDatabaseFile(Path(), 4096, 8); }).code, 10461);
  bool read_only = false;
  EXPECT_EQ(Raised([&] { open->OpenDatabaseFile(Path(), read_only, false, false); }).message,
            "Error - database file " + Path() + " is in use. - Native error: 10462");
}

TEST_F(DiskPageManagerTest, AnExclusiveDatabaseTakesNoLockBytes) {
  auto exclusive = test::OpenDatabase(Path(), /*exclusive=*/true);
  EXPECT_TRUE(exclusive->IsExclusive());
  EXPECT_TRUE(exclusive->LockState());
  EXPECT_TRUE(exclusive->LockState());
  EXPECT_FALSE(exclusive->IsPageByteLocked(3, 0));
  EXPECT_EQ(exclusive->BeginCommit(), 1);
}

TEST_F(DiskPageManagerTest, StateTablesAndPageBytesAreLockedApart) {
  auto first = test::OpenDatabase(Path());
  auto second = test::OpenDatabase(Path());
  EXPECT_TRUE(first->LockState());
  EXPECT_FALSE(second->LockState());
  EXPECT_TRUE(second->LockTables());
  EXPECT_FALSE(first->LockTables());
  EXPECT_TRUE(first->LockPageByte(3, 0));
  EXPECT_TRUE(second->IsPageByteLocked(3, 0));
  EXPECT_FALSE(second->IsPageByteLocked(3, 1));
  // The commit of a process that cannot get the State lock fails and leaves
  // the counter alone.
  EXPECT_EQ(Raised([&] { second->BeginCommit(); }).message,
            "Error locking State in database '" + Path() + "' - Native error: 10638");
  EXPECT_EQ(second->GetStateCounter(), 0);
  EXPECT_TRUE(first->UnlockState());
  EXPECT_FALSE(first->UnlockState());
  EXPECT_EQ(second->BeginCommit(), 1);
  EXPECT_TRUE(second->LockState());  // BeginCommit gave it back
}

}  // namespace
}  // namespace qbx
