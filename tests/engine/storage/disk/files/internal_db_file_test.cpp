// Cached internal files on small pages: contents of every size across page
// boundaries, chains that grow, shrink, empty and go away, and damaged chains
// that must raise instead of looping or reading past the file.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/internal_db_file.h"
#include "engine/storage/disk/files/internal_file_layout.h"
#include "engine/storage/disk/little_endian.h"
#include "tests/engine/support/page_fake_manager.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::testing {
namespace {

constexpr std::int32_t kSession = -2;
constexpr std::uint16_t kPageSize = 256;
constexpr std::uint16_t kHeader = 40;
// Content bytes a page holds after its header. The first page of a file holds 12 fewer, 204,
// because the file's own header sits at the start of its data area.
constexpr std::int32_t kData = kPageSize - kHeader;  // 216
constexpr std::uint16_t kType = 7;

// Byte i is seed + 7 * i modulo 256. As 7 is odd, values repeat only every 256 bytes, and a step
// of 216 bytes shifts them by 232, so swapped neighbouring pages show up in a comparison.
std::vector<std::uint8_t> Pattern(std::int32_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  for (std::int32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// Tests write through file_ and check what the fake manager has stored, so a result never rests on
// file_'s own buffer alone.
class InternalDBFileTest : public ::testing::Test {
 public:  // the damage table's lambdas reach in
  void SetUp() override {
    // Pages 0 to 2 stand for the free-space bitmaps a database starts with.
    for (int i = 0; i < 3; ++i) pages_.PutPage(pages_.AddNewPage(kSession));
    pages_.CommitSessionPages(kSession);
    // CreateFile leaves file_ open with a single page, so the tests use it without OpenFile. With
    // SetUp's three pages, the count in use is 3 plus the chain length.
    file_.CreateFile(kSession, -4);
    pages_.CommitSessionPages(kSession);
  }

  // Commits after writing, because StoredPage and the write counter are checked against stored
  // pages. The copy is skipped for empty content, where data() may be null.
  void Write(TQBXInternalDBFile& file, const std::vector<std::uint8_t>& content) {
    file.SetBufferSize(static_cast<std::int32_t>(content.size()));
    if (!content.empty()) std::memcpy(file.Content(), content.data(), content.size());
    file.WriteFile(kSession);
    pages_.CommitSessionPages(kSession);
  }
  // Reads with a new object that knows only the first page number, so the content must come
  // through the chain and not from what file_ still holds in memory.
  std::vector<std::uint8_t> ReadFresh() {
    TQBXInternalDBFile reader(pages_, nullptr, kType);
    reader.OpenFile(file_.FirstPage(), false);
    reader.ReadFile(kSession);
    return std::vector<std::uint8_t>(reader.Content(), reader.Content() + reader.Size());
  }
  // The chain as stored: page numbers from the first page along the links.
  std::vector<std::int32_t> StoredChain() {
    std::vector<std::int32_t> chain;
    // The limit of 100 pages ends the walk if a faulty write ever links the chain into a cycle;
    // the size checks then fail instead of the test hanging.
    for (std::int32_t page = file_.FirstPage(); page != -1 && chain.size() < 100;) {
      chain.push_back(page);
      EXPECT_EQ(TQBXDiskPageHeader::GetPageType(pages_.StoredPage(page).data()), kType);
      page = TQBXDiskPageHeader::GetNextPage(pages_.StoredPage(page).data());
    }
    return chain;
  }
  // Overwrites stored bytes as damage from outside would.
  void Damage(std::int32_t page, std::size_t offset, std::int32_t value) {
    // Pokes the value into the store low byte first, without going through a file object or a
    // commit.
    std::uint8_t bytes[4];
    StoreInt32LE(bytes, value);
    for (std::size_t i = 0; i < 4; ++i) pages_.PokeStore(page, offset + i, bytes[i]);
  }

  FakePageManager pages_{kPageSize, kHeader};
  TQBXInternalDBFile file_{pages_, nullptr, kType};
};

TEST_F(InternalDBFileTest, ContentsOfEverySizeComeBackAcrossPageBoundaries) {
  struct Case {
    std::int32_t size;
    std::size_t pages;
  };
  // The sizes sit on either side of each page limit: 204 fills the first page and 205 needs a
  // second, 420 fills two and 421 needs a third. 1080 leaves 12 bytes for a sixth page, since five
  // hold 204 + 4 * 216 = 1068.
  const Case cases[] = {{1, 1},           {kData - 12, 1},    {kData - 11, 2},
                        {2 * kData - 12, 2}, {2 * kData - 11, 3}, {5 * kData, 6}};
  for (const Case& c : cases) {
    const auto content = Pattern(c.size, static_cast<std::uint8_t>(c.size));
    Write(file_, content);
    EXPECT_EQ(ReadFresh(), content) << c.size;
    EXPECT_EQ(StoredChain().size(), c.pages) << c.size;
    EXPECT_EQ(pages_.PagesInUse(), 3 + c.pages) << "no page is leaked at size " << c.size;
  }
}

TEST_F(InternalDBFileTest, AChainGrowsToThreePagesAndShrinksBackFreeingTheRest) {
  // 432 bytes are 204 + 216 + 12, hence three pages.
  Write(file_, Pattern(2 * kData, 1));
  const auto grown = StoredChain();
  ASSERT_EQ(grown.size(), 3u);
  EXPECT_EQ(file_.PageList().Count(), 3);

  Write(file_, Pattern(10, 2));
  // The first page has to survive the shrink, because a file is opened by that page's number.
  EXPECT_EQ(StoredChain(), std::vector<std::int32_t>{grown[0]});
  EXPECT_TRUE(pages_.IsFree(grown[1]));
  EXPECT_TRUE(pages_.IsFree(grown[2]));
  EXPECT_EQ(ReadFresh(), Pattern(10, 2));
}

TEST_F(InternalDBFileTest, RepeatedWritesWithoutAReadKeepTheChainIntact) {
  // A kept-loaded file is written again and again without being re-read.
  TQBXInternalDBFile kept(pages_, nullptr, kType);
  kept.OpenFile(file_.FirstPage(), true);
  kept.ReadFile(kSession);
  // The sizes need 4, 1, 3, 5 and 1 pages, so growing and shrinking alternate. Each write depends
  // on the page list the previous one left in kept; a stale list would leak pages or link to freed
  // ones.
  for (std::int32_t size : {3 * kData, kData / 2, 2 * kData, 4 * kData, 1}) {
    Write(kept, Pattern(size, 9));
    EXPECT_EQ(ReadFresh(), Pattern(size, 9)) << size;
    // StoredChain starts from file_'s first page, which kept shares, so it follows the links kept
    // wrote even though file_ itself took no part.
    EXPECT_EQ(pages_.PagesInUse(), 3 + StoredChain().size()) << size;
  }
}

TEST_F(InternalDBFileTest, AWriteCommitsOnlyThePagesWhoseBytesChange) {
  // Three pages of content: 204 bytes on the first, 216 on the second, the
  // rest on the third.
  const std::int32_t size = 2 * kData + 40;
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    std::vector<std::size_t> written;  // chain pages the commit writes
  };
  // Content byte 221 (kData + 5) lies in the second page's range, 204 to 419. Growing to 473 bytes
  // still fits the third page, and cutting to 412 leaves 208 bytes on the second.
  const std::vector<Case> cases = {
      {"the same bytes", [](std::vector<std::uint8_t>&) {}, {}},
      {"one byte of the middle page", [](std::vector<std::uint8_t>& c) { c[kData + 5] ^= 0xFF; }, {1}},
      {"the first and the last byte", [](std::vector<std::uint8_t>& c) { c.front() ^= 1; c.back() ^= 1; },
       {0, 2}},
      // The size in the first page's header changes with the last page.
      {"one byte longer", [](std::vector<std::uint8_t>& c) { c.push_back(42); }, {0, 2}},
      // The second page's link ends the chain; the third goes.
      {"cut to two pages", [](std::vector<std::uint8_t>& c) { c.resize(2 * kData - 20); }, {0, 1}},
  };
  for (const Case& c : cases) {
    // Rewriting the full pattern restores the three-page chain whatever the previous case left,
    // including the one that cut it to two pages.
    Write(file_, Pattern(size, 3));
    const std::vector<std::int32_t> chain = StoredChain();
    ASSERT_EQ(chain.size(), 3u);
    std::vector<std::vector<std::uint8_t>> before;
    for (const std::int32_t page : chain) before.push_back(pages_.StoredPage(page));
    std::vector<std::uint8_t> content = Pattern(size, 3);
    c.change(content);
    // Taken after the starting content is committed, so only the writes of the changed content are
    // counted.
    const int writes_before = pages_.writes;
    Write(file_, content);
    EXPECT_EQ(ReadFresh(), content) << c.what;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      // A page the write gave up is no longer part of the file, so its stored bytes are not
      // compared.
      if (!pages_.IsFree(chain[i]) && pages_.StoredPage(chain[i]) != before[i]) changed.push_back(i);
    }
    EXPECT_EQ(changed, c.written) << c.what;
    // The counter catches what the byte comparison cannot: a page written again with identical
    // bytes, or a write to a page outside the chain.
    EXPECT_EQ(pages_.writes - writes_before, static_cast<int>(c.written.size())) << c.what;
  }
}

TEST_F(InternalDBFileTest, EmptyKeepsTheFirstPageAndDeleteGivesEveryPageUp) {
  // 648 bytes take four pages, as three hold only 636.
  Write(file_, Pattern(3 * kData, 4));
  const auto chain = StoredChain();
  EXPECT_EQ(file_.EmptyFile(kSession), -1);
  pages_.CommitSessionPages(kSession);
  EXPECT_EQ(StoredChain(), std::vector<std::int32_t>{chain[0]});
  EXPECT_TRUE(ReadFresh().empty());

  // An emptied file must be able to grow again from its one remaining page.
  Write(file_, Pattern(2 * kData, 5));
  // The chain is noted before DeleteFile, which closes the file and so ends its use as a starting
  // point for the walk.
  const auto again = StoredChain();
  file_.DeleteFile(kSession, file_.FirstPage());
  pages_.CommitSessionPages(kSession);
  EXPECT_FALSE(file_.IsOpen());
  for (std::int32_t page : again) EXPECT_TRUE(pages_.IsFree(page)) << page;
  // Deleting closes the object, so reading raises the same code as for a file that was never
  // opened.
  EXPECT_EQ(testing_support::RaisedCode([&] { file_.ReadFile(kSession); }), 30389);
}

TEST_F(InternalDBFileTest, AKeptLoadedFileIsReadOnce) {
  Write(file_, Pattern(50, 1));
  TQBXInternalDBFile kept(pages_, nullptr, kType);
  kept.OpenFile(file_.FirstPage(), true);
  kept.ReadFile(kSession);
  const int reads = pages_.reads;
  // Changes the first four content bytes in the store. A second real read would show up twice, in
  // the read counter and in the content.
  Damage(file_.FirstPage(), kHeader + kInternalFileHeaderSize, 0x7f7f7f7f);
  kept.ReadFile(kSession);
  EXPECT_EQ(pages_.reads, reads);
  EXPECT_EQ(std::vector<std::uint8_t>(kept.Content(), kept.Content() + 50), Pattern(50, 1));
}

TEST_F(InternalDBFileTest, DamagedChainsRaiseInsteadOfLoopingOrOverReading) {
  // damage gets the chain's page numbers in order and changes stored bytes; action then runs on a
  // newly opened file and must raise error.
  struct Case {
    const char* what;
    std::function<void(InternalDBFileTest&, const std::vector<std::int32_t>&)> damage;
    std::function<void(TQBXInternalDBFile&)> action;
    int error;
  };
  auto read = [](TQBXInternalDBFile& f) { f.ReadFile(kSession); };
  auto empty = [](TQBXInternalDBFile& f) { f.EmptyFile(kSession); };
  auto remove = [](TQBXInternalDBFile& f) { f.DeleteFile(kSession, f.FirstPage()); };
  // Writes 1296 bytes, which need seven pages. That is more than the stored four, so the write has
  // to follow the old links as far as they go and meets the cycle.
  auto write = [](TQBXInternalDBFile& f) {
    f.SetBufferSize(6 * kData);
    std::memset(f.Content(), 1, 6 * kData);
    f.WriteFile(kSession);
  };
  // Links the third page back to the second, so the walk goes 0, 1, 2, 1, 2 and the fourth page is
  // never reached.
  auto cycle = [](InternalDBFileTest& t, const std::vector<std::int32_t>& chain) {
    t.Damage(chain[2], TQBXDiskPageHeader::kNextPageOffset, chain[1]);
  };
  auto huge_size = [](InternalDBFileTest& t, const std::vector<std::int32_t>& chain) {
    t.Damage(chain[0], kHeader + kInternalFileSizeOffset, 0x7fffffff);
  };
  // In the read case with a cycle, 1080 bytes need six pages but only three different ones can be
  // reached. In "size beyond the chain", 864 bytes need five pages while the four present hold
  // 852. Page 1, used as a link target, is one of those SetUp added and not a page of this file
  // type.
  const Case cases[] = {
      {"cycle, empty", cycle, empty, 10698},
      {"cycle, delete", cycle, remove, 10698},
      {"cycle, write", cycle, write, 10698},
      {"cycle with a size past the cycle, read", [&](InternalDBFileTest& t, const auto& chain) {
         cycle(t, chain);
         t.Damage(chain[0], kHeader + kInternalFileSizeOffset, 5 * kData);
       }, read, 10698},
      {"link past the file", [](InternalDBFileTest& t, const auto& chain) {
         t.Damage(chain[1], TQBXDiskPageHeader::kNextPageOffset, 5000);
       }, remove, 10698},
      {"link to a page of another type", [](InternalDBFileTest& t, const auto& chain) {
         t.Damage(chain[1], TQBXDiskPageHeader::kNextPageOffset, 1);
       }, empty, 10698},
      {"size beyond the database", huge_size, read, 10663},
      {"size beyond the chain", [](InternalDBFileTest& t, const auto& chain) {
         t.Damage(chain[0], kHeader + kInternalFileSizeOffset, 4 * kData);
       }, read, 10663},
      {"negative size", [](InternalDBFileTest& t, const auto& chain) {
         t.Damage(chain[0], kHeader + kInternalFileSizeOffset, -5);
       }, read, 10663},
      {"signature", [](InternalDBFileTest& t, const auto& chain) {
         t.Damage(chain[0], kHeader, 0x46534251 + 1);
       }, read, 10644},
  };
  // Each case builds its own chain of 648 bytes on four pages, so damage does not carry over to
  // the next.
  for (const Case& c : cases) {
    TQBXInternalDBFile damaged(pages_, nullptr, kType);
    damaged.CreateFile(kSession, 9);
    damaged.SetBufferSize(3 * kData);
    std::memset(damaged.Content(), 3, 3 * kData);
    damaged.WriteFile(kSession);
    pages_.CommitSessionPages(kSession);
    const std::vector<std::int32_t> chain(damaged.PageList().Items(),
                                          damaged.PageList().Items() + damaged.PageList().Count());
    ASSERT_EQ(chain.size(), 4u);
    c.damage(*this, chain);
    TQBXInternalDBFile reopened(pages_, nullptr, kType);
    // This call stands outside the error check, so opening must succeed despite the damage; the
    // expected error has to come from the action.
    reopened.OpenFile(chain[0], false);
    EXPECT_EQ(testing_support::RaisedCode([&] { c.action(reopened); }), c.error) << c.what;
    // Drops whatever the failed action changed before it raised. Otherwise the next case's commit
    // would store those half-done pages.
    pages_.RollbackSessionPages(kSession);
  }
}

TEST_F(InternalDBFileTest, OpeningBelowPageThreeOrUsingAClosedFileRaises) {
  TQBXInternalDBFile closed(pages_, nullptr, kType);
  EXPECT_EQ(testing_support::RaisedCode([&] { closed.WriteFile(kSession); }), 30389);
  EXPECT_EQ(testing_support::RaisedCode([&] { closed.EmptyFile(kSession); }), 30389);
  // Page 2 is the last of the three pages that stand for the bitmaps, so 3 is the lowest number a
  // file may start at. The refused open does not stop the same object from opening page 3 next.
  EXPECT_EQ(testing_support::RaisedCode([&] { closed.OpenFile(2, false); }), 10698);
  closed.OpenFile(3, false);
  EXPECT_TRUE(closed.IsOpen());
}

}  // namespace
}  // namespace qbx::testing
