// Table page maps on small pages (n = 209 entries per map page): entries and
// row counts, map pages added as the table grows and kept in coverage order
// whatever numbers they get, the bounded search for room (the last page
// handed out tried first, against a model of every page), row-page walks,
// positions, freeing everything, and damaged map pages and lists refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/system_file_ids.h"
#include "engine/storage/disk/little_endian.h"
#include "engine/storage/disk/rows/table_page_maps_manager.h"
#include "tests/engine/support/disk_rows_test_support.h"
#include "tests/engine/support/engine_test_cursor.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::rows_testing {
namespace {

using testing_support::ExpectRaises;

// Every map page size below follows from this. Of the 512 bytes, 40 are the page header, which
// leaves 472 bytes of data.
constexpr std::uint16_t kPageSize = 512;  // D = 472
// An entry costs 18 bits, a 16-bit value and a 2-bit kind. 472 * 8 = 3776 bits hold 209 whole
// entries: 418 bytes of values, then 53 bytes of kinds, 471 of the 472 bytes.
constexpr std::int32_t kEntries = 209;    // (472 * 8) div 18

// Hands back the list it was given, so that the fixture can fill fields_ inside the initializer of
// holder_.
TQBXFieldDefs& OneIntField(TQBXFieldDefs& fields) {
  engine_testing::AddField(fields, "ID", kAdvInteger);
  return fields;
}

// Holds one table's maps over a scripted page manager. Numbers put in pages_.script are handed out
// in order by the next allocations, first to the table page and then to any map pages it makes
// necessary. With no script left the manager picks the numbers itself.
class TablePageMapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map_file_ = CreatePageMapFile(pages_);
    maps_ = NewMaps();
  }
  // A fresh manager knows only what the map file holds, so changes have to go through Commit()
  // before another manager can see them. The file must be open before LoadMap can read the list.
  std::unique_ptr<TQBXTablePageMapsManager> NewMaps(std::int32_t retries = 10) {
    auto maps = std::make_unique<TQBXTablePageMapsManager>(holder_.Table(), pages_, nullptr, retries);
    maps->OpenMapFile(map_file_, false);
    maps->LoadMap(kSession);
    return maps;
  }
  // A new table page of the kind with its value set; answers its number.
  std::int32_t AddPage(TQBXTablePageKind kind, std::uint16_t value) {
    TQBXPage* page = maps_->AllocateTablePage(kSession, kind);
    // The number is read while the page is still held, because the pointer is not to be used after
    // PutPage.
    const std::int32_t page_no = page->GetPageNo();
    pages_.PutPage(page);
    maps_->SetPageValue(kSession, page_no, kind, value);
    return page_no;
  }
  // The list of map pages is saved first, so that it becomes part of the session's pages and is
  // committed together with the map pages it describes.
  void Commit() {
    maps_->SaveMap(kSession);
    pages_.CommitSessionPages(kSession);
  }
  // Row pages in ascending order as NextRowPage links them. A negative number ends the walk, also
  // when there is no row page at all.
  std::vector<std::int32_t> WalkUp() {
    std::vector<std::int32_t> walked;
    for (std::int32_t p = maps_->FirstRowPage(kSession); p >= 0; p = maps_->NextRowPage(kSession, p)) {
      walked.push_back(p);
    }
    return walked;
  }
  // Walks from the last row page backwards but puts each page in front, so the result can be
  // compared directly with that of WalkUp().
  std::vector<std::int32_t> WalkDown() {
    std::vector<std::int32_t> walked;
    for (std::int32_t p = maps_->LastRowPage(kSession); p >= 0; p = maps_->PriorRowPage(kSession, p)) {
      walked.insert(walked.begin(), p);
    }
    return walked;
  }

  // The order of these members matters: holder_ is built from fields_, and maps_ refers to holder_
  // and pages_, so it comes last and is destroyed first.
  TQBXFieldDefs fields_;
  RowsTableHolder holder_{OneIntField(fields_)};
  ScriptedPageManager pages_{kPageSize, 40};
  std::int32_t map_file_ = -1;
  std::unique_ptr<TQBXTablePageMapsManager> maps_;
};

TEST_F(TablePageMapsTest, EntriesPerMapPageFollowThePageDataSize) {
  EXPECT_EQ(maps_->EntriesPerMapPage(), kEntries);
  // The same rule on a page with 4056 data bytes: 4056 * 8 = 32448 bits, divided by 18 and rounded
  // down, is 1802.
  EXPECT_EQ(TablePFSEntriesPerPage(4056), 1802);
}

TEST_F(TablePageMapsTest, KindBitsPackFourEntriesToAByteLowBitsFirst) {
  // The buffer starts with a pattern other than zero, so the checks after Initialize() show that
  // it really writes both the values and the kind bits.
  std::vector<std::uint8_t> data(472, 0xAA);
  TQBXTablePFSPageView view(data.data(), kEntries);
  view.Initialize();
  EXPECT_EQ(view.GetValue(0), kNoTablePageValue);
  EXPECT_EQ(data[2 * kEntries], 0);
  view.SetKind(0, kTablePageRowContinuation);
  view.SetKind(1, kTablePageStringItems);
  view.SetKind(3, kTablePageBlobItems);
  view.SetKind(4, kTablePageBlobItems);
  // Entry 0 takes the lowest two bits, so the byte reads from the right: entry 0 is 01, entry 1 is
  // 10, the untouched entry 2 is 00 and entry 3 is 11. Entry 4 opens the next byte.
  EXPECT_EQ(data[2 * kEntries], 0b11'00'10'01);
  EXPECT_EQ(data[2 * kEntries + 1], 0b11);
  // Kind 0 has to clear bits that are already set, without touching the neighbours in the same
  // byte.
  view.SetKind(1, kTablePageRows);
  EXPECT_EQ(view.GetKind(1), kTablePageRows);
  EXPECT_EQ(view.GetKind(3), kTablePageBlobItems);
  // The last entry lies at byte 2 * 208 = 416, directly before the kind bytes that start at 418.
  // An offset too large by one entry would overwrite kinds.
  view.SetValue(208, 0x1234);
  EXPECT_EQ(LoadUInt16LE(data.data() + 416), 0x1234);
}

TEST_F(TablePageMapsTest, APageBeyondTheCoveredRangeAddsMapPages) {
  const std::int32_t first = AddPage(kTablePageRows, 3);
  EXPECT_EQ(maps_->MapPageCount(), 1);
  // Coverage ends right after the highest page entered, not at the end of the map page, so it is a
  // page count and not a multiple of kEntries.
  EXPECT_EQ(maps_->CoveredPageCount(), first + 1);
  // Page 208 is the last entry of the first map page, so no second one is needed. Page 209, the
  // next one scripted, is entry 0 of a second map page.
  pages_.script = {kEntries - 1};
  AddPage(kTablePageRows, 1);
  EXPECT_EQ(maps_->MapPageCount(), 1);
  pages_.script = {kEntries};
  AddPage(kTablePageRows, 2);
  EXPECT_EQ(maps_->MapPageCount(), 2);
  EXPECT_EQ(maps_->CoveredPageCount(), kEntries + 1);
  EXPECT_EQ(maps_->GetRecordCount(), 6);
  // Page 1049 is entry 4 of the sixth range (1049 = 5 * 209 + 4). The ranges between get map pages
  // too, although they hold no table pages, because the place of a map page in the list tells
  // which pages it covers.
  pages_.script = {5 * kEntries + 4};
  AddPage(kTablePageRows, 1);
  EXPECT_EQ(maps_->MapPageCount(), 6);
  // The walk has to step over the three map pages without any row page between 209 and 1049.
  EXPECT_EQ(WalkUp(), (std::vector<std::int32_t>{first, kEntries - 1, kEntries, 5 * kEntries + 4}));
}

TEST_F(TablePageMapsTest, MapPagesStayInCoverageOrderWhenALaterOneHasALowerNumber) {
  // Data page 300 needs two map pages; the second gets a lower number.
  pages_.script = {300, 250, 200};
  const std::int32_t page = AddPage(kTablePageRows, 4);
  ASSERT_EQ(maps_->MapFile().Entries().size(), 2u);
  // The list keeps the order in which ranges are covered: map page 250 covers pages 0 to 208 and
  // map page 200 covers 209 to 417. Sorting by page number would swap the two ranges.
  EXPECT_EQ(maps_->MapFile().Entries()[0].PageNo, 250);
  EXPECT_EQ(maps_->MapFile().Entries()[1].PageNo, 200);
  // Row counts are kept for each map page. Page 300 lies in the second range, so its 4 rows are
  // counted there.
  EXPECT_EQ(maps_->MapFile().Entries()[1].RowCount, 4);
  Commit();
  // The entry of page 300 is entry 91 of map page 200, the second map page.
  const std::vector<std::uint8_t>& stored = pages_.StoredPage(200);
  // The values start after the 40 header bytes, two bytes each. Page 300 is entry 300 - 209 = 91,
  // at byte 40 + 182 = 222 of the stored page.
  EXPECT_EQ(LoadUInt16LE(stored.data() + 40 + 2 * (page - kEntries)), 4);
  // A manager that reads the list back finds the same pages.
  maps_ = NewMaps();
  EXPECT_EQ(maps_->GetPageValue(kSession, page), 4);
  EXPECT_EQ(WalkUp(), std::vector<std::int32_t>{page});
  // A third map page numbered below both still covers the third range.
  pages_.script = {2 * kEntries + 3, 4};
  const std::int32_t later = AddPage(kTablePageRows, 1);
  EXPECT_EQ(maps_->MapFile().Entries()[2].PageNo, 4);
  EXPECT_EQ(WalkUp(), (std::vector<std::int32_t>{page, later}));
  // The rows before page 421 are the 4 on page 300. They are found only if the ranges are added up
  // in coverage order.
  EXPECT_EQ(maps_->GetRowsBeforePage(kSession, {later, 0}), 4);
}

// The value of a row page is its number of rows, while that of an item page is its free bytes.
// Only the former may enter the record count, so the 400 free bytes here must not show up as rows.
TEST_F(TablePageMapsTest, RowCountsFollowKindZeroValuesOnly) {
  const std::int32_t rows = AddPage(kTablePageRows, 1);
  const std::int32_t items = AddPage(kTablePageStringItems, 400);
  EXPECT_EQ(maps_->GetRecordCount(), 1);
  maps_->SetPageValue(kSession, items, kTablePageStringItems, 12);
  // Setting a value replaces the old one. The count moves by the difference, from 1 to 5 and not
  // to 6.
  maps_->SetPageValue(kSession, rows, kTablePageRows, 5);
  EXPECT_EQ(maps_->GetRecordCount(), 5);
  // Clearing the entry takes the page's 5 rows out of the count as well.
  maps_->ClearPageEntry(kSession, rows, kTablePageRows);
  EXPECT_EQ(maps_->GetRecordCount(), 0);
  EXPECT_EQ(maps_->GetPageEntry(kSession, items).Value, 12);
  EXPECT_EQ(maps_->GetPageEntry(kSession, items).Kind, kTablePageStringItems);
  EXPECT_EQ(maps_->FirstRowPage(kSession), -1);
}

// Changing or reading an entry outside the covered range raises, with a code that tells which
// operation failed. Walking on or counting rows from such a page is no error and answers -1.
TEST_F(TablePageMapsTest, PagesNoMapPageCoversRaiseTheOperationsCode) {
  EXPECT_EQ(maps_->MapPageCount(), 0);
  ExpectRaises(10512, [&] { maps_->SetPageKind(kSession, 5, kTablePageRows); });
  ExpectRaises(10513, [&] { maps_->SetPageValue(kSession, 5, kTablePageRows, 1); });
  ExpectRaises(10515, [&] { maps_->GetPageValue(kSession, 5); });
  ExpectRaises(10515, [&] { maps_->GetPageEntry(kSession, -1); });
  EXPECT_EQ(maps_->NextRowPage(kSession, 5), -1);
  EXPECT_EQ(maps_->GetRowsBeforePage(kSession, {5, 0}), -1);
}

// The threshold is read by kind: a row page passes while it has fewer rows than the threshold, an
// item page when it has at least that many free bytes. Each page handed out has to be given back
// with PutPage.
TEST_F(TablePageMapsTest, FindPageWithRoomTakesTheFirstPassingEntryOfItsKind) {
  const std::int32_t full = AddPage(kTablePageRows, 4);
  const std::int32_t roomy = AddPage(kTablePageRows, 2);
  const std::int32_t items = AddPage(kTablePageBlobItems, 100);
  std::uint16_t value = 0;
  // With a limit of 4 rows the first page, holding 4, does not pass, and the second, holding 2,
  // does. The value comes back along with the page.
  TQBXPage* page = maps_->FindPageWithRoom(kSession, kTablePageRows, value, 4);
  EXPECT_EQ(page->GetPageNo(), roomy);
  EXPECT_EQ(value, 2);
  pages_.PutPage(page);
  // Exactly 100 free bytes are enough for 100. The search for 101 further down has to take a new
  // page.
  page = maps_->FindPageWithRoom(kSession, kTablePageBlobItems, value, 100);
  EXPECT_EQ(page->GetPageNo(), items);
  pages_.PutPage(page);
  // No string-item page yet, and no BLOB page with 101 free bytes: new pages.
  page = maps_->FindPageWithRoom(kSession, kTablePageStringItems, value, 1);
  // kNoTablePageValue tells the caller that the page is new. Its kind is entered already, but the
  // value is left for the caller to set.
  EXPECT_EQ(value, kNoTablePageValue);
  EXPECT_EQ(maps_->GetPageEntry(kSession, page->GetPageNo()).Kind, kTablePageStringItems);
  pages_.PutPage(page);
  page = maps_->FindPageWithRoom(kSession, kTablePageBlobItems, value, 101);
  EXPECT_NE(page->GetPageNo(), items);
  EXPECT_EQ(value, kNoTablePageValue);
  pages_.PutPage(page);
  EXPECT_NE(full, roomy);
}

TEST_F(TablePageMapsTest, SearchScansEveryMapPageUpToTheRetryCountThenProbes) {
  struct Case {
    std::int32_t map_pages;
    int draws;  // random probes made by a search that finds nothing
  };
  // The manager is built here without a retry count and uses its default of 10. Ten map pages are
  // all scanned without a random draw; with eleven the search probes at random, ten times at most.
  for (const Case c : {Case{10, 0}, Case{11, 10}}) {
    SCOPED_TRACE(c.map_pages);
    ScriptedPageManager pages(kPageSize, 40);
    const std::int32_t map_file = CreatePageMapFile(pages);
    TQBXTablePageMapsManager maps(holder_.Table(), pages, nullptr);
    maps.OpenMapFile(map_file, false);
    maps.LoadMap(kSession);
    int draws = 0;
    // Every probe picks map page 0 again: repeats still use up attempts.
    maps.SetRandomSource([&draws] {
      ++draws;
      return 0;
    });
    // A single page number is enough to create all the map pages: with ten, page 9 * 209 + 5 =
    // 1886 falls into the tenth range.
    pages.script = {(c.map_pages - 1) * kEntries + 5};
    pages.PutPage(maps.AllocateTablePage(kSession, kTablePageRows));
    ASSERT_EQ(maps.MapPageCount(), c.map_pages);
    // The one table page never got a value, so the search finds nothing that passes and uses up
    // its attempts before it takes a new page.
    std::uint16_t value = 0;
    TQBXPage* page = maps.FindPageWithRoom(kSession, kTablePageRows, value, 1);
    EXPECT_EQ(value, kNoTablePageValue);
    pages.PutPage(page);
    EXPECT_EQ(draws, c.draws);
    pages.RollbackSessionPages(kSession);
  }
}

TEST_F(TablePageMapsTest, BeyondTheRetryCountInsertsFillTheLastPageHandedOutFirst) {
  constexpr std::int32_t kRowsPerPage = 4;
  // Eleven map pages, and every probe picks map page 5, which has no pages:
  // only the page the last search handed out can offer room.
  pages_.script = {10 * kEntries + 5};
  pages_.PutPage(maps_->AllocateTablePage(kSession, kTablePageRowContinuation));
  ASSERT_EQ(maps_->MapPageCount(), 11);
  maps_->SetRandomSource([] { return 5; });
  std::map<std::int32_t, std::uint16_t> rows_on;  // page -> rows
  for (int row = 0; row < 3 * kRowsPerPage; ++row) {
    std::uint16_t value = 0;
    TQBXPage* page = maps_->FindPageWithRoom(kSession, kTablePageRows, value, kRowsPerPage);
    const std::int32_t page_no = page->GetPageNo();
    pages_.PutPage(page);
    // A page seen before must come with the number of rows put on it so far, and a page seen for
    // the first time with kNoTablePageValue.
    EXPECT_EQ(value, rows_on.count(page_no) ? rows_on[page_no] : kNoTablePageValue) << row;
    maps_->SetPageValue(kSession, page_no, kTablePageRows, ++rows_on[page_no]);
    // Each commit outside a transaction reads the maps back.
    Commit();
    // The page last handed out has to be remembered across this reload. If it were forgotten, each
    // probe would find nothing and the 12 rows would end up on 12 pages instead of 3.
    maps_->LoadMap(kSession);
  }
  EXPECT_EQ(rows_on.size(), 3u);
  for (const auto& [page_no, rows] : rows_on) EXPECT_EQ(rows, kRowsPerPage) << page_no;
  EXPECT_EQ(maps_->GetRecordCount(), 3 * kRowsPerPage);
}

// The maps beside a model of every page's value, through inserts of rows
// and data items, deletes anywhere, pages given up and reloads of the list
// and earlier states put back: a search hands
// out a page whose entry passes with that entry's value, and within the
// retry count it takes a new page only when no page of the kind has room,
// whatever the searches before it learnt.
TEST_F(TablePageMapsTest, SearchesForRoomAgreeWithAModelOfEveryPage) {
  constexpr std::int32_t kRowsPerPage = 4;
  constexpr std::int32_t kItemPageRoom = 100;
  // The model of one kind. For rows the value is the number of rows on the page, for items the
  // free bytes.
  struct Kind {
    TQBXTablePageKind kind;
    std::map<std::int32_t, std::int32_t> pages;  // page -> value
  };
  Kind rows{kTablePageRows, {}};
  Kind items{kTablePageStringItems, {}};
  // The test's own statement of when an entry has room, written apart from the manager so that the
  // two can be compared.
  const auto passes = [](const Kind& k, std::int32_t value, std::int32_t threshold) {
    return k.kind == kTablePageRows ? value < threshold : value >= threshold;
  };
  // One search and the change that follows it, made in the maps and the model alike. The amount
  // taken is added to the value: 1 for a row, but the negative size for an item, since its value
  // is free space. An item of 30 bytes turns 100 into 70.
  const auto insert = [&](Kind& k, std::int32_t threshold, std::int32_t taken) {
    std::uint16_t value = 0;
    TQBXPage* page = maps_->FindPageWithRoom(kSession, k.kind, value, threshold);
    const std::int32_t page_no = page->GetPageNo();
    pages_.PutPage(page);
    // For a new page this adds a model entry with value 0. The loop below therefore leaves page_no
    // out, as 0 rows would count as room.
    std::int32_t& stored = k.pages[page_no];
    if (value == kNoTablePageValue) {
      for (const auto& [other, other_value] : k.pages) {
        ASSERT_FALSE(other != page_no && passes(k, other_value, threshold))
            << "new page " << page_no << " while page " << other << " had room";
      }
      stored = k.kind == kTablePageRows ? 0 : kItemPageRoom;
    } else {
      ASSERT_EQ(value, stored) << "page " << page_no;
      ASSERT_TRUE(passes(k, value, threshold)) << "page " << page_no;
    }
    stored += taken;
    maps_->SetPageValue(kSession, page_no, k.kind, static_cast<std::uint16_t>(stored));
  };
  // Frees part of a random page, or in one case of eight gives the whole page up. Values stay
  // between empty and full: row counts stop at 0, free bytes at kItemPageRoom.
  const auto free_some = [&](Kind& k, std::mt19937& random, std::int32_t freed) {
    if (k.pages.empty()) return;
    auto page = std::next(k.pages.begin(), static_cast<long>(random() % k.pages.size()));
    if (random() % 8 == 0) {
      maps_->ClearPageEntry(kSession, page->first, k.kind);
      k.pages.erase(page);
      return;
    }
    page->second = k.kind == kTablePageRows ? std::max(0, page->second - freed)
                                            : std::min(kItemPageRoom, page->second + freed);
    maps_->SetPageValue(kSession, page->first, k.kind, static_cast<std::uint16_t>(page->second));
  };
  // A fixed seed makes a failing step repeatable.
  std::mt19937 random(11);
  // A failed ASSERT inside a lambda only leaves that lambda, so the loop has to ask for fatal
  // failures itself.
  for (int step = 0; step < 6000 && !HasFatalFailure(); ++step) {
    // Of 20 draws, 10 insert a row, 4 insert an item, 3 free rows, 2 free item space and 1 commits
    // and reloads. Inserts outweigh deletes, so the table grows.
    const std::uint32_t pick = random() % 20;
    if (pick < 10) {
      insert(rows, kRowsPerPage, 1);
    } else if (pick < 14) {
      const auto size = static_cast<std::int32_t>(10 + random() % 60);
      insert(items, size, -size);
    } else if (pick < 17) {
      free_some(rows, random, 1 + static_cast<std::int32_t>(random() % 2));
    } else if (pick < 19) {
      free_some(items, random, static_cast<std::int32_t>(10 + random() % 50));
    } else {
      Commit();
      maps_->LoadMap(kSession);
    }
  }
  // Enough pages for several map pages, all of them searched.
  EXPECT_GT(maps_->MapPageCount(), 2);
  // The check on new pages in insert holds only while a search scans every map page. With more map
  // pages than the retry count, a page with room could rightly be missed.
  EXPECT_LE(maps_->MapPageCount(), maps_->RandomSearchRetryCount());
}

TEST_F(TablePageMapsTest, WalksSkipOtherKindsAndFreedPagesInBothDirections) {
  std::vector<std::int32_t> rows;
  for (int i = 0; i < 6; ++i) {
    rows.push_back(AddPage(kTablePageRows, 1));
    // Pages of other kinds lie between the row pages, so neighbouring entries are never both row
    // pages in this stretch.
    AddPage(i % 2 ? kTablePageStringItems : kTablePageRowContinuation, 0);
  }
  pages_.script = {kEntries + 10};
  rows.push_back(AddPage(kTablePageRows, 2));
  // Page 629 falls into the fourth range and leaves the third, pages 418 to 626, empty. Both walks
  // have to cross it.
  pages_.script = {3 * kEntries + 2};
  rows.push_back(AddPage(kTablePageRows, 3));
  maps_->ClearPageEntry(kSession, rows[2], kTablePageRows);
  rows.erase(rows.begin() + 2);
  EXPECT_EQ(WalkUp(), rows);
  EXPECT_EQ(WalkDown(), rows);
  // A start far beyond the covered range is allowed when walking down and leads to the last row
  // page.
  EXPECT_EQ(maps_->PriorRowPage(kSession, 100 * kEntries), rows.back());
  EXPECT_EQ(maps_->NextRowPage(kSession, rows.back()), -1);
}

TEST_F(TablePageMapsTest, PositionsAndRowsBeforePagesAgree) {
  const std::int32_t a = AddPage(kTablePageRows, 3);
  AddPage(kTablePageBlobItems, 50);
  pages_.script = {kEntries + 1};
  const std::int32_t b = AddPage(kTablePageRows, 2);
  EXPECT_EQ(maps_->GetRowsBeforePage(kSession, {a, 0}), 0);
  // Only whole pages before the given one count. Item number 1 within page b adds nothing to the 3
  // rows of page a.
  EXPECT_EQ(maps_->GetRowsBeforePage(kSession, {b, 1}), 3);
  EXPECT_EQ(maps_->GetRowsBeforePage(kSession, {9 * kEntries, 0}), -1);
  struct Case {
    std::int64_t position;
    TQBXRecordID expected;
  };
  // Positions start at 0: page a holds 0 to 2 and page b 3 and 4. Position 5, one past the last
  // row, and negative positions answer page -1.
  for (const Case c : {Case{0, {a, 0}}, Case{2, {a, 2}}, Case{3, {b, 0}}, Case{4, {b, 1}},
                       Case{5, {-1, 0}}, Case{-1, {-1, 0}}}) {
    TQBXRecordID found;
    maps_->FindRowByPosition(kSession, found, c.position);
    EXPECT_EQ(found.PageNo, c.expected.PageNo) << c.position;
    EXPECT_EQ(found.PageItemNo, c.expected.PageItemNo) << c.position;
  }
}

TEST_F(TablePageMapsTest, FreeAllPagesLeavesNothing) {
  std::vector<std::int32_t> given;
  given.push_back(AddPage(kTablePageRows, 1));
  given.push_back(AddPage(kTablePageStringItems, 7));
  pages_.script = {kEntries + 3};
  given.push_back(AddPage(kTablePageRows, 2));
  Commit();
  std::vector<std::int32_t> map_pages;
  // The numbers are copied beforehand, because FreeAllPages empties the list they come from.
  for (const auto& entry : maps_->MapFile().Entries()) map_pages.push_back(entry.PageNo);
  maps_->FreeAllPages(kSession);
  // No SaveMap is called here: FreeAllPages has to record the empty list itself, as the new
  // manager at the end reads it from the file.
  pages_.CommitSessionPages(kSession);
  EXPECT_EQ(maps_->MapPageCount(), 0);
  EXPECT_EQ(maps_->CoveredPageCount(), 0);
  EXPECT_EQ(maps_->GetRecordCount(), 0);
  EXPECT_EQ(maps_->FirstRowPage(kSession), -1);
  EXPECT_EQ(maps_->LastRowPage(kSession), -1);
  for (std::int32_t page : given) EXPECT_TRUE(pages_.IsFree(page)) << page;
  for (std::int32_t page : map_pages) EXPECT_TRUE(pages_.IsFree(page)) << page;
  maps_ = NewMaps();
  EXPECT_EQ(maps_->MapPageCount(), 0);
}

TEST_F(TablePageMapsTest, StatesPutBackAnEarlierList) {
  AddPage(kTablePageRows, 2);
  auto state = maps_->GetMapState();
  pages_.script = {kEntries + 3};
  AddPage(kTablePageRows, 1);
  EXPECT_EQ(maps_->GetRecordCount(), 3);
  // Putting the state back restores the row counts and the number of map pages together. The state
  // stays with the caller, who frees it afterwards.
  maps_->SetMapState(state.get());
  EXPECT_EQ(maps_->GetRecordCount(), 2);
  EXPECT_EQ(maps_->MapPageCount(), 1);
  TQBXTablePageMapsManager::FreeMapState(state);
  EXPECT_EQ(state, nullptr);
  ExpectRaises(10840, [&] { maps_->SetMapState(nullptr); });
}

TEST_F(TablePageMapsTest, DamagedMapPagesAreRefused) {
  const std::int32_t row = AddPage(kTablePageRows, 1);
  // The damage below is done to stored bytes, so the map page has to be in the store first.
  Commit();
  const std::int32_t map_page = maps_->MapFile().Entries()[0].PageNo;
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
  };
  // Each case changes a single header byte: the page type, the table the page belongs to, or the
  // signature. Each must be enough to refuse the page.
  for (const Case c : {Case{"page type", TQBXDiskPageHeader::kPageTypeOffset, 12},
                       Case{"owner", TQBXDiskPageHeader::kOwnerOffset, kTableID + 1},
                       Case{"signature", 0, 'X'}}) {
    SCOPED_TRACE(c.what);
    const std::uint8_t kept = pages_.StoredByte(map_page, c.offset);
    pages_.PokeStore(map_page, c.offset, c.value);
    ExpectRaises(10515, [&] { maps_->GetPageValue(kSession, row); });
    ExpectRaises(10513, [&] { maps_->SetPageValue(kSession, row, kTablePageRows, 2); });
    ExpectRaises(10515, [&] { maps_->FirstRowPage(kSession); });
    pages_.PokeStore(map_page, c.offset, kept);
    // With the byte restored the same manager works again, and the value is still 1: the refused
    // SetPageValue left nothing behind.
    EXPECT_EQ(maps_->GetPageValue(kSession, row), 1);
  }
}

TEST_F(TablePageMapsTest, DamagedListsAreRefusedAndForgotten) {
  AddPage(kTablePageRows, 1);
  Commit();
  struct Case {
    const char* what;
    std::function<void(TQBXTablePFSMapState&)> damage;
  };
  // The list here has one map page, good for 1 to 209 covered pages. A count of 210 would need two
  // map pages and a count of 0 none, so both contradict the list.
  const Case cases[] = {
      {"negative covered count", [](TQBXTablePFSMapState& s) { s.CoveredPageCount = -4; }},
      {"covered count far past its map pages",
       [](TQBXTablePFSMapState& s) { s.CoveredPageCount = 1 << 30; }},
      {"too few map pages", [](TQBXTablePFSMapState& s) { s.CoveredPageCount = kEntries + 1; }},
      {"too many map pages", [](TQBXTablePFSMapState& s) { s.CoveredPageCount = 0; }},
      {"map page beyond the file", [](TQBXTablePFSMapState& s) { s.Entries[0].PageNo = 1 << 30; }},
      {"negative row count", [](TQBXTablePFSMapState& s) { s.Entries[0].RowCount = -1; }},
      {"map page twice", [](TQBXTablePFSMapState& s) { s.Entries.push_back(s.Entries[0]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The damage is written through a separate map file object, which stores the state without
    // objecting. The refusal has to come from LoadMap, while maps_ keeps the sound list in memory.
    TQBXTablePFSMapFile file(pages_, nullptr);
    file.OpenFile(map_file_, false);
    file.Load(kSession);
    auto state = file.GetState();
    c.damage(*state);
    file.SetState(state.get());
    file.Save(kSession);
    pages_.CommitSessionPages(kSession);
    auto maps = std::make_unique<TQBXTablePageMapsManager>(holder_.Table(), pages_, nullptr);
    maps->OpenMapFile(map_file_, false);
    ExpectRaises(10663, [&] { maps->LoadMap(kSession); });
    // A refused list must not stay behind in part, so the manager is as empty as before the load.
    EXPECT_EQ(maps->MapPageCount(), 0);
    EXPECT_EQ(maps->GetRecordCount(), 0);
    maps_->SaveMap(kSession);  // the sound list back for the next case
    pages_.CommitSessionPages(kSession);
  }
}

}  // namespace
}  // namespace qbx::rows_testing
