// Memory page manager: number reuse, errors for numbers not in use, the
// stream image, and a B-tree living in it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/stream.h"
#include "engine/storage/pages/page_memory_manager.h"
#include "tests/engine/support/btree_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::testing {
namespace {

using testing_support::RaisedCode;

constexpr std::int32_t kSession = 1;

// Returns the numbers in the order they were given out. Byte 5 holds the position in this call
// plus one, which equals page number plus one only when the manager started empty.
std::vector<std::int32_t> AllocateCommitted(TQBXMemoryPageManager& pages, int count) {
  std::vector<std::int32_t> numbers;
  for (int i = 0; i < count; ++i) {
    TQBXPage* page = pages.AddNewPage(kSession);
    page->GetBuffer()[5] = static_cast<std::uint8_t>(i + 1);
    numbers.push_back(page->GetPageNo());
    pages.PutPage(page);
  }
  pages.CommitSessionPages(kSession);
  return numbers;
}

TEST(MemoryPageManager, AFreedNumberIsGivenOutAgainFirst) {
  TQBXMemoryPageManager pages(128);
  EXPECT_EQ(AllocateCommitted(pages, 10), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(pages.GetPageCount(), 10);
  pages.FreeSessionPage(kSession, 3);
  pages.CommitSessionPages(kSession);
  EXPECT_EQ(pages.GetPageCount(), 9);
  // The freed 3 is used before the numbering goes on with 10, the first number never given out.
  EXPECT_EQ(AllocateCommitted(pages, 2), (std::vector<std::int32_t>{3, 10}));
  // Eleven numbers in use still fit in the first 50; the stream test below needs 60 and ends up at
  // 100.
  EXPECT_EQ(pages.GetCapacity(), 50);
}

TEST(MemoryPageManager, NumbersNotInUseCannotBeReadOrWritten) {
  TQBXMemoryPageManager pages(128);
  AllocateCommitted(pages, 1);
  EXPECT_EQ(RaisedCode([&] { pages.GetPage(kSession, 7); }), 10392);
  TQBXPage loose(&pages);
  loose.SetPageNo(7);
  // The page has a number and belongs to this manager, but number 7 was never given out, so there
  // is nowhere to write it.
  EXPECT_EQ(RaisedCode([&] { pages.WritePage(loose); }), 10393);
  EXPECT_EQ(RaisedCode([&] { pages.CloseMemoryPages(); }), 20023);
}

TEST(MemoryPageManager, TheStreamImageRoundTrips) {
  TQBXMemoryPageManager pages(128);
  AllocateCommitted(pages, 60);  // beyond one growth step
  TQBXMemoryStream image;
  pages.SaveToStream(image);
  // For a capacity of 100 this is 20 + 8 + 13 + 12800 = 12841 bytes. The image covers the whole
  // capacity, not just the 60 pages in use, with one bit for each number rounded up to bytes.
  EXPECT_EQ(image.GetSize(), 20 + 8 + (100 + 7) / 8 + 100 * 128);
  // Numbers never handed out are stored as zero pages.
  std::vector<std::uint8_t> tail(40 * 128, 0xFF);
  // Goes to the last 40 pages, numbers 60 to 99. The buffer was filled with 0xFF, so the zeros
  // must come from the image.
  image.SetPosition(image.GetSize() - static_cast<std::int64_t>(tail.size()));
  image.ReadBuffer(tail.data(), static_cast<std::int32_t>(tail.size()));
  EXPECT_EQ(tail, std::vector<std::uint8_t>(tail.size(), 0));

  TQBXMemoryPageManager copy(128);
  image.SetPosition(0);
  copy.LoadFromStream(image);
  EXPECT_EQ(copy.GetPageCount(), 60);
  EXPECT_EQ(copy.GetCapacity(), 100);
  EXPECT_EQ(copy.GetHighestPage(), 59);
  for (std::int32_t n : {0, 30, 59}) {
    TQBXPage* page = copy.GetPage(kSession, n);
    EXPECT_EQ(page->GetBuffer()[5], n + 1);
    copy.PutPage(page);
  }
  // The copy must know which numbers are taken: with 0 to 59 in use, the next one is 60.
  EXPECT_EQ(AllocateCommitted(copy, 1), (std::vector<std::int32_t>{60}));
}

TEST(MemoryPageManager, AShortOrImpossibleImageIsRefused) {
  TQBXMemoryPageManager pages(128);
  AllocateCommitted(pages, 3);
  TQBXMemoryStream image;
  pages.SaveToStream(image);
  // One missing byte at the very end is enough for the image to be refused.
  image.SetSize(image.GetSize() - 1);
  image.SetPosition(0);
  TQBXMemoryPageManager copy(128);
  EXPECT_EQ(RaisedCode([&] { copy.LoadFromStream(image); }), 10375);
  TQBXMemoryStream empty;
  EXPECT_EQ(RaisedCode([&] { copy.LoadFromStream(empty); }), 10369);
}

TEST(MemoryPageManager, AnImageOfPagesTooSmallForTheirContentsIsRefused) {
  TQBXMemoryPageManager pages(128);
  AllocateCommitted(pages, 3);
  TQBXMemoryStream saved;
  pages.SaveToStream(saved);
  struct Sizes {
    std::uint16_t page_size;
    std::uint16_t header_size;
  };
  // A damaged image once stated 24-byte pages: a B-tree root laid out in
  // one ran past its buffer.
  for (const Sizes sizes : {Sizes{24, 0}, Sizes{127, 0}, Sizes{200, 100}, Sizes{100, 200}}) {
    SCOPED_TRACE(::testing::Message() << sizes.page_size << " / " << sizes.header_size);
    TQBXMemoryStream image;
    image.LoadFromStream(saved);
    // The two 16-bit sizes stand next to each other in the image, the page size at byte 12 and the
    // header size at byte 14.
    image.SetPosition(12);
    image.WriteBuffer(&sizes.page_size, 2);
    image.WriteBuffer(&sizes.header_size, 2);
    image.SetPosition(0);
    TQBXMemoryPageManager copy(128);
    // Gives the manager content of its own, so the checks below can tell that a refused load
    // changed nothing.
    AllocateCommitted(copy, 1);
    EXPECT_EQ(RaisedCode([&] { copy.LoadFromStream(image); }), 10375);
    EXPECT_EQ(copy.GetPageSize(), 128);  // the manager keeps what it held
    EXPECT_EQ(copy.GetPageCount(), 1);
  }
}

TEST(MemoryPageManager, PagesStayOneObjectEachPastTheCacheCapacity) {
  TQBXMemoryPageManager pages(128);
  // Ten pages more than the default capacity, so a manager that evicted would have to let some go
  // and make new objects for them.
  const int count = TQBXPageManager::kDefaultCapacity + 10;
  AllocateCommitted(pages, count);
  std::vector<TQBXPage*> first;
  for (std::int32_t n = 0; n < count; ++n) {
    first.push_back(pages.GetPage(kSession, n));
    pages.PutPage(first.back());
  }
  for (std::int32_t n = 0; n < count; ++n) {
    TQBXPage* again = pages.GetPage(kSession + 1, n);
    // The pointers were kept after their puts, which works only because this manager keeps a
    // single object for each number, whichever session asks.
    EXPECT_EQ(again, first[static_cast<std::size_t>(n)]) << "page " << n;
    EXPECT_EQ(again->GetBuffer()[5], n + 1);
    pages.PutPage(again);
  }
  EXPECT_EQ(pages.SharedPageCount(), 0u) << "nothing went through the evicting list";
}

TEST(MemoryPageManager, APageHeldByOneSessionIsRefusedToAnother) {
  for (const bool serialised : {false, true}) {
    TQBXMemoryPageManager pages(128);
    // Both settings must give the same errors for a page held by another session and for a put too
    // many.
    pages.SetOwnerSerialisesCalls(serialised);
    AllocateCommitted(pages, 1);
    TQBXPage* page = pages.GetPage(kSession, 0);
    EXPECT_EQ(RaisedCode([&] { pages.GetPage(kSession + 1, 0); }), 20090);
    pages.PutPage(page);
    EXPECT_EQ(RaisedCode([&] { pages.PutPage(page); }), 10665);
    pages.PutPage(pages.GetPage(kSession + 1, 0));
  }
}

// A page that enlarged its buffer (a B-tree page between overflow and
// split) keeps its bytes to itself until commit; rollback forgets them.
TEST(MemoryPageManager, AnEnlargedPageReachesTheStoreAtCommitOnly) {
  TQBXMemoryPageManager pages(128);
  AllocateCommitted(pages, 2);
  for (const bool commit : {true, false}) {
    // The commit pass uses page 0 and the rollback pass page 1, so the second starts from
    // untouched bytes.
    const std::int32_t n = commit ? 0 : 1;
    TQBXPage* page = pages.GetPage(kSession, n);
    page->EnlargeBuffer(256);
    page->GetBuffer()[5] = 77;
    page->SetDirty(true);
    pages.PutPage(page);
    EXPECT_EQ(pages.SessionPageCount(kSession), 1u);
    // The page has been put back, but its change is uncommitted, so closing is refused.
    EXPECT_EQ(RaisedCode([&] { pages.Close(); }), 20097);
    if (commit) {
      pages.CommitSessionPages(kSession);
    } else {
      pages.RollbackSessionPages(kSession);
    }
    EXPECT_EQ(pages.SessionPageCount(kSession), 0u);
    TQBXPage* again = pages.GetPage(kSession + 1, n);
    // After the rollback page 1 shows 2 again, the value AllocateCommitted gave it.
    EXPECT_EQ(again->GetBuffer()[5], commit ? 77 : n + 1);
    EXPECT_FALSE(again->OwnsBuffer()) << "the store's bytes, not a second copy";
    pages.PutPage(again);
  }
  TQBXMemoryStream image;
  pages.SaveToStream(image);
  // Skips the 28 bytes in front and the 7 bytes of bits for a capacity of 50, (50 + 7) / 8, then
  // goes to byte 5 of page 0.
  EXPECT_EQ(image.Memory()[20 + 8 + 7 + 5], 77) << "page 0 in the image";
}

TEST(MemoryPageManager, AFreedOrRolledBackNumberIsNotReadAnyMore) {
  TQBXMemoryPageManager pages(128);
  AllocateCommitted(pages, 2);
  pages.FreeSessionPage(kSession, 1);
  pages.CommitSessionPages(kSession);
  EXPECT_EQ(RaisedCode([&] { pages.GetPage(kSession, 1); }), 10392);
  TQBXPage* fresh = pages.AddNewPage(kSession);
  const std::int32_t fresh_no = fresh->GetPageNo();
  pages.PutPage(fresh);
  // The new page was never committed, so the rollback gives its number back and reading it fails
  // like any number not in use.
  pages.RollbackSessionPages(kSession);
  EXPECT_EQ(RaisedCode([&] { pages.GetPage(kSession, fresh_no); }), 10392);
  EXPECT_EQ(pages.GetPageCount(), 1) << "only page 0 is left";
}

TEST(MemoryPageManager, HoldsABTreeAcrossCommits) {
  TQBXMemoryPageManager pages;
  ColumnTable table({{kBaseInt32, 4}});
  TQBXBTreeKeyRef keys;
  table.DescribeKey(keys);
  BTreeOperations ops(pages, keys, kSession);
  const std::int32_t root = ops.CreateRoot();
  for (std::int32_t i = 0; i < 3000; ++i) {
    Bytes record = table.NewRecord();
    // 7919 and 3000 have no common factor, so each value from 0 to 2999 comes up exactly once, but
    // out of order: 0, 1919, 838 and so on.
    table.SetInt(record, 0, (i * 7919) % 3000);
    Bytes key(keys.GetKeySize());
    keys.MakeKey(record.data(), key.data());
    TQBXKeyPath path;
    ops.InsertKey(root, key.data(), path, Reference(i).data());
    // Commits after the first insert and then every hundred, so the tree goes on growing from
    // pages already committed.
    if (i % 100 == 0) pages.CommitSessionPages(kSession);
  }
  pages.CommitSessionPages(kSession);
  TQBXKeyPath path;
  Bytes key(keys.GetKeySize());
  std::int32_t expected = 0;
  // Expected goes up with each key, so a missing, repeated or misplaced value stops the test at
  // the first difference.
  for (bool more = ops.First(root, path); more; more = ops.NextKeyPath(path), ++expected) {
    ops.ReadKey(path, key.data());
    std::int32_t value;
    // The value starts at byte 1 of the key, not at byte 0.
    std::memcpy(&value, key.data() + 1, 4);
    ASSERT_EQ(value, expected);
  }
  // The loop alone would also pass if the walk ended early, so the number of keys is checked as
  // well.
  EXPECT_EQ(expected, 3000);
  // Close raises on uncommitted pages; passing here shows that the reading walk left none behind.
  EXPECT_NO_THROW(pages.Close());
}

}  // namespace
}  // namespace qbx::testing
