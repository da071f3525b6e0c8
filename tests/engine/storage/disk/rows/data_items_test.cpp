// Data items on 4096-byte pages (D = 4056): the small/large decision at the
// page's limits, packing and compaction of small-item pages, kinds kept
// apart, and references and pages checked before an item is read or freed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/little_endian.h"
#include "engine/storage/disk/rows/data_items.h"
#include "tests/engine/support/disk_rows_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::rows_testing {
namespace {

using testing_support::ExpectRaises;

// A 4096-byte page less its 40-byte page header. Small items lie from offset 0 of this area, each
// as a 20-byte item header and its stored bytes. The map lies at the end: a 2-byte count, with 4
// bytes for each item before it. An item of 100 stored bytes thus costs 120 + 4 bytes, and the
// expected free values below all follow from these figures.
constexpr std::int32_t kData = 4056;

// Hands back the object it was given, so that the fixture can fill its field definitions inside
// the initializer of the table holder.
TQBXFieldDefs& OneIntField(TQBXFieldDefs& fields) {
  engine_testing::AddField(fields, "ID", kAdvInteger);
  return fields;
}

// Describes bytes stored as they are: one block, with the uncompressed size equal to the stored
// size.
TQBXDataItemHeader BlobHeader(std::int64_t stored) {
  TQBXDataItemHeader header;
  header.BlockCount = 1;
  header.UncompressedSize = stored;
  header.StoredSize = stored;
  return header;
}

// Runs the item code against a fake page manager and a real page map. Writes stay in the session
// until Commit, so a test that looks at stored pages, through StoredPage, Chain or StoredType, has
// to commit first.
class DataItemsTest : public ::testing::Test {
 protected:
  // The order matters: the map file must exist before the manager opens it, and the map is loaded
  // before the item code, which holds a reference to the manager, uses it.
  void SetUp() override {
    const std::int32_t map_file = CreatePageMapFile(pages_);
    maps_ = std::make_unique<TQBXTablePageMapsManager>(holder_.Table(), pages_, nullptr);
    maps_->OpenMapFile(map_file, false);
    maps_->LoadMap(kSession);
    items_ = std::make_unique<TQBXDataItems>(holder_.Table(), pages_, *maps_, nullptr);
  }
  TQBXRecordID Write(const std::vector<std::uint8_t>& bytes,
                     TQBXTablePageKind kind = kTablePageBlobItems) {
    return items_->WriteDataItem(kSession, BlobHeader(static_cast<std::int64_t>(bytes.size())),
                                 kind, bytes.data());
  }
  // Returns a copy cut to the size the read reports, and checks on the way that the item's header
  // gives the same size.
  std::vector<std::uint8_t> Read(const TQBXRecordID& reference) {
    std::int64_t size = 0;
    TQBXDataItemHeader header;
    QBXMemPtr buffer = items_->ReadDataItem(kSession, reference, size, header);
    EXPECT_EQ(header.StoredSize, size);
    return std::vector<std::uint8_t>(buffer.get(), buffer.get() + size);
  }
  // The map is saved before the commit, so that its changes go out together with the item pages
  // they describe.
  void Commit() {
    maps_->SaveMap(kSession);
    pages_.CommitSessionPages(kSession);
  }
  // The chain of pages from a large item's first page.
  std::vector<std::int32_t> Chain(std::int32_t page) {
    std::vector<std::int32_t> chain;
    // A next-page link of -1 ends the chain. The limit of 10 pages keeps a chain that links back
    // to itself from looping for ever.
    for (; page != -1 && chain.size() < 10;
         page = TQBXDiskPageHeader::GetNextPage(pages_.StoredPage(page).data())) {
      chain.push_back(page);
    }
    return chain;
  }
  std::uint16_t StoredType(std::int32_t page) {
    return TQBXDiskPageHeader::GetPageType(pages_.StoredPage(page).data());
  }

  // Members are built in the order they are declared: the holder takes a reference to the fields,
  // and the map and item objects refer to the holder's table and the pages. Destruction runs the
  // other way, so the users go before what they use.
  TQBXFieldDefs fields_;
  RowsTableHolder holder_{OneIntField(fields_)};
  testing::FakePageManager pages_{4096, 40};
  std::unique_ptr<TQBXTablePageMapsManager> maps_;
  std::unique_ptr<TQBXDataItems> items_;
};

TEST_F(DataItemsTest, ItemSizeDecidesBetweenSmallPagesAndChains) {
  struct Case {
    std::int32_t stored;
    std::uint16_t page_type;
    std::size_t chain_pages;
    std::uint16_t free_value;  // page-map value of the first page
  };
  // An item stays small while it leaves at least one byte free on an empty page: 4029 + 20 + 6 =
  // 4055 leaves 1. At 4030 the sum is exactly 4056, and the item becomes a chain. A chain page has
  // no map, so one page holds up to 4056 - 20 = 4036 stored bytes and 4037 needs a second. For 3 *
  // 4056 bytes, the 20 header bytes push the item onto a fourth page.
  for (const Case c : {Case{0, PageTypeIDTableDataSmall, 1, kData - 6 - 20},
                       Case{4029, PageTypeIDTableDataSmall, 1, 1},
                       Case{4030, PageTypeIDTableDataLarge, 1, 0},
                       Case{4036, PageTypeIDTableDataLarge, 1, 0},
                       Case{4037, PageTypeIDTableDataLarge, 2, 0},
                       Case{3 * kData, PageTypeIDTableDataLarge, 4, 0}}) {
    SCOPED_TRACE(c.stored);
    const std::vector<std::uint8_t> bytes = Pattern(static_cast<std::size_t>(c.stored));
    const TQBXRecordID reference = Write(bytes);
    Commit();
    EXPECT_EQ(reference.PageItemNo, 0);
    EXPECT_EQ(StoredType(reference.PageNo), c.page_type);
    if (c.page_type == PageTypeIDTableDataLarge) {
      const std::vector<std::int32_t> chain = Chain(reference.PageNo);
      EXPECT_EQ(chain.size(), c.chain_pages);
      // Each page of the chain, not just the first, is entered in the map with its kind and with
      // no free space, so no small item can be sent there.
      for (std::int32_t page : chain) {
        EXPECT_EQ(maps_->GetPageEntry(kSession, page).Value, 0);
        EXPECT_EQ(maps_->GetPageEntry(kSession, page).Kind, kTablePageBlobItems);
      }
    }
    EXPECT_EQ(maps_->GetPageValue(kSession, reference.PageNo), c.free_value);
    EXPECT_EQ(Read(reference), bytes);
  }
  // The 4037-byte item's second page holds its last byte.
  const std::vector<std::uint8_t> bytes = Pattern(4037, 9);
  const TQBXRecordID reference = Write(bytes);
  Commit();
  const std::vector<std::int32_t> chain = Chain(reference.PageNo);
  ASSERT_EQ(chain.size(), 2u);
  // The first page takes the 20-byte header and 4036 stored bytes, so byte 4037 lands at offset 40
  // of the second page, directly after the page header.
  EXPECT_EQ(pages_.StoredPage(chain[1])[40], bytes.back());
}

TEST_F(DataItemsTest, SmallItemsShareAPageAndDeletionCompactsIt) {
  const std::vector<std::uint8_t> a = Pattern(100, 1);
  const std::vector<std::uint8_t> b = Pattern(200, 2);
  const TQBXRecordID ra = Write(a);
  const TQBXRecordID rb = Write(b);
  ASSERT_EQ(ra.PageNo, rb.PageNo);
  EXPECT_EQ(ra.PageItemNo, 0);
  EXPECT_EQ(rb.PageItemNo, 1);
  // The count takes 2 bytes, two map entries 8, and the items 100 + 20 and 200 + 20, which leaves
  // 3706.
  EXPECT_EQ(maps_->GetPageValue(kSession, ra.PageNo), kData - 2 - 8 - 120 - 220);
  items_->DeleteDataItem(kSession, ra, kTablePageBlobItems, "Data");
  Commit();
  // Item 1 now starts at offset 0 and is the only map entry.
  const std::uint8_t* data = pages_.StoredPage(rb.PageNo).data() + 40;
  // The count is now 1 and the remaining entry sits right before it: the id at kData - 6, the size
  // at kData - 4. The size in the map includes the 20-byte item header, hence 220 here against a
  // stored size of 200. The item keeps id 1 although it moved, so references to it stay valid.
  EXPECT_EQ(LoadUInt16LE(data + kData - 2), 1);
  EXPECT_EQ(LoadUInt16LE(data + kData - 6), 1);
  EXPECT_EQ(LoadUInt16LE(data + kData - 4), 220);
  EXPECT_EQ(TQBXDataItemHeader::Load(data).StoredSize, 200);
  EXPECT_EQ(maps_->GetPageValue(kSession, rb.PageNo), kData - 2 - 4 - 220);
  EXPECT_EQ(Read(rb), b);
  // The free id 0 is given again.
  const TQBXRecordID rc = Write(a);
  EXPECT_EQ(rc.PageNo, rb.PageNo);
  EXPECT_EQ(rc.PageItemNo, 0);
  EXPECT_EQ(Read(rc), a);
  EXPECT_EQ(Read(rb), b);
}

// Reads remember where a page's items lie; every write and delete between
// them moves items and ids on the page, and each read must see the page as
// it is now, also after a rollback puts the older bytes back.
TEST_F(DataItemsTest, ReadsFollowItemsMovedByWritesDeletesAndRollback) {
  // The seed is fixed, and the standard defines this generator's output, so each run makes the
  // same sequence of writes and deletes.
  std::mt19937 random(7);
  std::map<std::uint16_t, std::vector<std::uint8_t>> live;  // item id -> bytes
  std::int32_t page = -1;
  const auto read_all = [&] {
    // A failed ASSERT inside a lambda leaves only the lambda; the test itself goes on to its next
    // step.
    for (const auto& [id, bytes] : live) ASSERT_EQ(Read({page, id}), bytes) << "item " << id;
  };
  for (int step = 0; step < 300; ++step) {
    // Below three items the step always writes; otherwise about two steps in three do. Deletes
    // therefore never empty the page, which would free it and end the scenario.
    if (live.size() < 3 || random() % 3 != 0) {
      const auto size = static_cast<std::size_t>(20 + random() % 60);
      const std::vector<std::uint8_t> bytes = Pattern(size, static_cast<std::uint8_t>(step));
      const TQBXRecordID reference = Write(bytes);
      if (page == -1) page = reference.PageNo;
      // The item that went to another page is not added to the live ones, so all the items
      // compared afterwards lie on the one page.
      if (reference.PageNo != page) break;  // the page is full
      // The smallest id no item uses is given.
      std::uint16_t expected = 0;
      while (live.count(expected) != 0) ++expected;
      ASSERT_EQ(reference.PageItemNo, expected);
      live[reference.PageItemNo] = bytes;
    } else {
      auto victim = live.begin();
      std::advance(victim, static_cast<long>(random() % live.size()));
      items_->DeleteDataItem(kSession, {page, victim->first}, kTablePageBlobItems, "Data");
      live.erase(victim);
    }
    read_all();
  }
  // Guards against a run that ended early and would have tested hardly any movement.
  ASSERT_GT(live.size(), 20u);
  Commit();
  // Changes rolled back: the page's committed bytes are read again.
  const auto committed = live;
  items_->DeleteDataItem(kSession, {page, live.begin()->first}, kTablePageBlobItems, "Data");
  live.erase(live.begin());
  read_all();
  pages_.RollbackSessionPages(kSession);
  // The rollback puts back the page's bytes; the map is loaded again so that its free values
  // describe those bytes and not the deleted state.
  maps_->LoadMap(kSession);
  live = committed;
  read_all();
  // The page is valid but holds no item with this id, which raises its own code.
  ExpectRaises(10549, [&] { Read({page, 0x7FFF}); });
}

TEST_F(DataItemsTest, ReadsFollowAPageAnotherProcessRewrote) {
  // Two committed states of one page whose items lie in different places.
  std::vector<TQBXRecordID> ids;
  for (std::uint8_t n = 0; n < 4; ++n) ids.push_back(Write(Pattern(30 + 10 * n, n)));
  Commit();
  const std::int32_t page = ids[0].PageNo;
  const std::vector<std::uint8_t> before = pages_.StoredPage(page);
  // Item 0 took 30 + 20 bytes at the start of the page, so compaction moves the other three 50
  // bytes down. Places worked out in one state are wrong in the other.
  items_->DeleteDataItem(kSession, ids[0], kTablePageBlobItems, "Data");
  Commit();
  for (int pass = 0; pass < 2; ++pass) {  // the places are worked out, then trusted
    for (std::uint8_t n = 1; n < 4; ++n) ASSERT_EQ(Read(ids[n]), Pattern(30 + 10 * n, n));
  }
  // Another process brings the first state back: same page, other places.
  pages_.StoredPage(page) = before;
  // Byte 0 is written with the value it already has, so the page's content stays exactly the
  // restored state.
  pages_.PokeStore(page, 0, before[0]);
  // Item 0 must be found again, and items 1 to 3 at their earlier places, not at those the two
  // passes above had used.
  for (std::uint8_t n = 0; n < 4; ++n) EXPECT_EQ(Read(ids[n]), Pattern(30 + 10 * n, n));
}

TEST_F(DataItemsTest, ReadsJumpingBetweenMorePagesThanArePlacedStayRight) {
  // Two items a page over some 300 pages, more than the places kept: each
  // pass jumps between pages, so entries are replaced while others answer.
  std::vector<TQBXRecordID> ids;
  // Each item costs 1800 + 20 + 4 = 1824 bytes. Two and the count take 3650 of 4056, and the 406
  // left cannot hold a third, so 600 items spread over about 300 pages. The seed is cut to a byte,
  // so items 256 apart hold the same bytes.
  for (int n = 0; n < 600; ++n) ids.push_back(Write(Pattern(1800, static_cast<std::uint8_t>(n))));
  Commit();
  std::set<std::int32_t> pages;
  for (const TQBXRecordID& id : ids) {
    const std::int32_t page = id.PageNo;  // a copy: the id's fields are packed
    pages.insert(page);
  }
  ASSERT_GT(pages.size(), 280u);
  // None of the strides shares a factor with 600, so each pass reads every item exactly once.
  // Stride 1 reads neighbours on a page one after the other, while 299 jumps about 150 pages each
  // time.
  for (std::size_t stride : {1u, 7u, 299u, 1u}) {
    for (std::size_t k = 0, n = 0; k < ids.size(); ++k, n = (n + stride) % ids.size()) {
      ASSERT_EQ(Read(ids[n]), Pattern(1800, static_cast<std::uint8_t>(n))) << "item " << n;
    }
  }
}

TEST_F(DataItemsTest, DeletingTheLastItemOrAChainFreesThePages) {
  const TQBXRecordID small = Write(Pattern(10));
  // With its header the item takes 8132 bytes, 20 more than two pages hold, hence the three pages
  // expected below.
  const TQBXRecordID large = Write(Pattern(2 * kData));
  Commit();
  // The chain is noted before the delete, while its links can still be followed from the stored
  // pages.
  const std::vector<std::int32_t> chain = Chain(large.PageNo);
  ASSERT_EQ(chain.size(), 3u);
  items_->DeleteDataItem(kSession, small, kTablePageBlobItems, "Data");
  items_->DeleteDataItem(kSession, large, kTablePageBlobItems, "Data");
  Commit();
  EXPECT_TRUE(pages_.IsFree(small.PageNo));
  for (std::int32_t page : chain) {
    EXPECT_TRUE(pages_.IsFree(page)) << page;
    // A page that left the table has no value at all, which differs from the 0 of a full page that
    // still belongs to it.
    EXPECT_EQ(maps_->GetPageValue(kSession, page), kNoTablePageValue);
  }
}

TEST_F(DataItemsTest, StringAndBlobItemsNeverShareAPage) {
  const TQBXRecordID text = Write(Pattern(30), kTablePageStringItems);
  // The string page has ample room for these 30 bytes, so only the kind can send the item
  // elsewhere. The third item shows that the string page is still found afterwards.
  const TQBXRecordID blob = Write(Pattern(30), kTablePageBlobItems);
  const TQBXRecordID text2 = Write(Pattern(30), kTablePageStringItems);
  EXPECT_NE(text.PageNo, blob.PageNo);
  EXPECT_EQ(text.PageNo, text2.PageNo);
  EXPECT_EQ(maps_->GetPageEntry(kSession, text.PageNo).Kind, kTablePageStringItems);
  EXPECT_EQ(maps_->GetPageEntry(kSession, blob.PageNo).Kind, kTablePageBlobItems);
}

TEST_F(DataItemsTest, AFullPageSendsTheNextItemElsewhere) {
  // 3000 stored bytes leave 4056 - 6 - 3020 = 1030 free bytes on the page.
  const TQBXRecordID first = Write(Pattern(3000));
  // 1006 + 20 for the item and 4 for its map entry. A later item may fill a page to the last byte,
  // although an item that would do so alone on an empty page becomes a chain.
  const TQBXRecordID second = Write(Pattern(1006));  // needs exactly 1030
  EXPECT_EQ(second.PageNo, first.PageNo);
  EXPECT_EQ(maps_->GetPageValue(kSession, first.PageNo), 0);
  const TQBXRecordID third = Write(Pattern(1));
  EXPECT_NE(third.PageNo, first.PageNo);
}

TEST_F(DataItemsTest, ReferencesAreCheckedBeforeAnItemIsFreed) {
  const TQBXRecordID only = Write(Pattern(40));
  const TQBXRecordID text = Write(Pattern(40), kTablePageStringItems);
  const TQBXRecordID large = Write(Pattern(kData + 5));
  Commit();
  struct Case {
    const char* what;
    TQBXRecordID reference;
    TQBXTablePageKind kind;
    std::int32_t code;
  };
  // Two codes are told apart: 10544 when the page is not one of this table's pages for that kind
  // of item, 10546 when the page is right but the item number is not. A chain holds a single item,
  // so only number 0 fits it.
  const Case cases[] = {
      {"id not on the page", {only.PageNo, 3}, kTablePageBlobItems, 10546},
      {"item of the other kind", text, kTablePageBlobItems, 10544},
      {"page of no item", {3, 0}, kTablePageBlobItems, 10544},
      {"page beyond the table", {1 << 20, 0}, kTablePageBlobItems, 10544},
      {"negative page", {-1, 0}, kTablePageBlobItems, 10544},
      {"chain with an item number", {large.PageNo, 1}, kTablePageBlobItems, 10546},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRaises(c.code, [&] { items_->DeleteDataItem(kSession, c.reference, c.kind, "Data"); });
    // Drops whatever the refused delete may have changed in the session, so that each case starts
    // from the committed pages.
    pages_.RollbackSessionPages(kSession);
  }
  // Nothing was freed: every item still reads.
  Commit();
  EXPECT_EQ(Read(only), Pattern(40));
  EXPECT_EQ(Read(text), Pattern(40));
  EXPECT_EQ(Read(large), Pattern(kData + 5));
  EXPECT_FALSE(pages_.IsFree(only.PageNo));
  // A page of another table (same type, other owner) is refused too.
  pages_.PokeStore(only.PageNo, TQBXDiskPageHeader::kOwnerOffset, kTableID + 1);
  ExpectRaises(10544, [&] { items_->DeleteDataItem(kSession, only, kTablePageBlobItems, "Data"); });
  ExpectRaises(10536, [&] { Read(only); });
}

TEST_F(DataItemsTest, TwoMapEntriesWithOneIdAreRefused) {
  const TQBXRecordID first = Write(Pattern(40));
  const TQBXRecordID second = Write(Pattern(30));
  Commit();
  ASSERT_EQ(first.PageNo, second.PageNo);
  ASSERT_NE(first.PageItemNo, second.PageItemNo);
  // The map ends the page: entries of an id and a size (two bytes each),
  // then the count; the last entry is the second item's.
  const std::size_t second_id_at = 40 + kData - 6;
  // The id is two bytes, low byte first, and both are replaced. The first item's own entry stays
  // intact, yet reading it must fail, because its id no longer names one item.
  pages_.PokeStore(second.PageNo, second_id_at, static_cast<std::uint8_t>(first.PageItemNo));
  pages_.PokeStore(second.PageNo, second_id_at + 1, static_cast<std::uint8_t>(first.PageItemNo >> 8));
  ExpectRaises(10537, [&] { Read(first); });
}

TEST_F(DataItemsTest, DamagedItemPagesAreRefusedWhenRead) {
  const TQBXRecordID small = Write(Pattern(40));
  // 8122 stored bytes and the header take 8142, so the chain has three pages: a first, a middle
  // and a last one for the cases to damage.
  const TQBXRecordID large = Write(Pattern(2 * kData + 10));
  Commit();
  const std::vector<std::int32_t> chain = Chain(large.PageNo);
  const std::size_t count_at = 40 + kData - 2;
  const std::size_t entry_at = 40 + kData - 6;  // the only entry's id, then its size
  struct Case {
    const char* what;
    std::int32_t page;
    std::size_t offset;
    std::uint8_t value;
    std::function<void()> read;
    std::int32_t code;
  };
  // The small item's map entry says 60: 40 stored bytes and the header. Setting the count's high
  // byte gives 0xFF01 entries, and setting the size's high byte to 0x10 gives 0x103C = 4156, more
  // than the whole data area. The stored size is 8 bytes from offset 12 of the item header, so
  // offset 19 is its highest byte.
  const Case cases[] = {
      {"item count 0", small.PageNo, count_at, 0, [&] { Read(small); }, 10537},
      {"item count beyond the page", small.PageNo, count_at + 1, 0xFF, [&] { Read(small); }, 10537},
      {"item size past the map", small.PageNo, entry_at + 3, 0x10, [&] { Read(small); }, 10537},
      {"item size below its header", small.PageNo, entry_at + 2, 3, [&] { Read(small); }, 10537},
      {"stored size unlike the map's", small.PageNo, 40 + 12, 41, [&] { Read(small); }, 10538},
      {"page type", small.PageNo, TQBXDiskPageHeader::kPageTypeOffset, 12, [&] { Read(small); },
       10536},
      {"huge stored size", large.PageNo, 40 + 19, 0x7F, [&] { Read(large); }, 10538},
      {"stored size one below the largest", large.PageNo, 40 + 12, 0xFE, [&] {
         // Together with the byte set by the case this makes 0x7FFFFFFFFFFFFFFE. Adding the 20
         // header bytes to it would overflow a signed 64-bit number, so the size has to be refused
         // before such a sum is trusted.
         for (std::size_t at = 40 + 13; at < 40 + 19; ++at) pages_.PokeStore(large.PageNo, at, 0xFF);
         pages_.PokeStore(large.PageNo, 40 + 19, 0x7F);
         Read(large);
       },
       10538},
      {"chain link outside the file", chain[0], TQBXDiskPageHeader::kNextPageOffset + 3, 0x70,
       [&] { Read(large); }, 10247},
      {"chain link to itself", chain[1], TQBXDiskPageHeader::kNextPageOffset,
       static_cast<std::uint8_t>(chain[1]), [&] { Read(large); }, 10538},
      {"chain cut short", chain[1], TQBXDiskPageHeader::kNextPageOffset, 0xFF, [&] {
         // With the byte set by the case, the link becomes -1, the end of a chain: the item stops
         // after two pages while its header promises bytes for three.
         pages_.PokeStore(chain[1], TQBXDiskPageHeader::kNextPageOffset + 1, 0xFF);
         pages_.PokeStore(chain[1], TQBXDiskPageHeader::kNextPageOffset + 2, 0xFF);
         pages_.PokeStore(chain[1], TQBXDiskPageHeader::kNextPageOffset + 3, 0xFF);
         Read(large);
       },
       10538},
      {"chain page of another type", chain[2], TQBXDiskPageHeader::kPageTypeOffset, 10,
       [&] { Read(large); }, 10538},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole page is kept, since some cases change more bytes from inside their read than the
    // one named in the table.
    const std::vector<std::uint8_t> kept = pages_.StoredPage(c.page);
    pages_.PokeStore(c.page, c.offset, c.value);
    ExpectRaises(c.code, c.read);
    for (std::size_t i = 0; i < kept.size(); ++i) pages_.PokeStore(c.page, i, kept[i]);
    // Both items must read again once the bytes are back, so a refused read may leave nothing
    // behind that spoils the next one.
    EXPECT_EQ(Read(small), Pattern(40));
    EXPECT_EQ(Read(large), Pattern(2 * kData + 10));
  }
  // A page number outside the file and an unknown id on a good page fail with different codes.
  ExpectRaises(10248, [&] { Read({1 << 24, 0}); });
  ExpectRaises(10549, [&] { Read({small.PageNo, 9}); });
}

TEST_F(DataItemsTest, ReadingIntoABufferNeverPassesItsEnd) {
  const TQBXRecordID reference = Write(Pattern(64));
  std::vector<std::uint8_t> buffer(70, 0xEE);
  TQBXDataItemHeader header;
  // The limit counts stored bytes without the item header. One byte too few refuses the read
  // before anything is written to the buffer; exactly 64 is enough, and the byte after stays
  // untouched.
  ExpectRaises(10538, [&] {
    items_->ReadDataItemInto(kSession, reference, header, buffer.data(), 63);
  });
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(items_->ReadDataItemInto(kSession, reference, header, buffer.data(), 64), 64);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 64), Pattern(64));
  EXPECT_EQ(buffer[64], 0xEE);
}

TEST_F(DataItemsTest, ViewsOfKeptSmallItemsShowWhatReadsGive) {
  struct Case {
    std::size_t stored;
    bool viewed;  // small: seen where it lies; a chain's item is left to reads
  };
  const Case cases[] = {{0, true}, {1, true}, {40, true}, {4029, true}, {4030, false},
                        {2 * kData + 10, false}};
  std::vector<TQBXRecordID> ids;
  for (const Case& c : cases) {
    ids.push_back(Write(Pattern(c.stored, static_cast<std::uint8_t>(c.stored))));
  }
  Commit();
  const auto view = [&](const TQBXRecordID& reference, std::vector<std::uint8_t>& bytes) {
    TQBXDataItemHeader header;
    const std::uint8_t* at = nullptr;
    std::int64_t stored = -1;
    // A false return means the item cannot be seen in place and has to be read instead. The bytes
    // are copied out at once, since the pointer leads into a page the test does not own.
    if (!items_->ViewKeptSmallItem(kSession, reference, header, at, stored)) return false;
    EXPECT_EQ(header.StoredSize, stored);
    bytes.assign(at, at + stored);
    return true;
  };
  std::vector<std::uint8_t> bytes;
  // Before keeping starts, even a small item gives no view.
  EXPECT_FALSE(view(ids[2], bytes)) << "pages not kept";
  items_->StartKeepingPages(kSession);
  // Twice over, the second time with a read of another page between views.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t n = 0; n < ids.size(); ++n) {
      SCOPED_TRACE(cases[n].stored);
      // The item three places on lies on another page: the items of 0, 1 and 40 bytes share one,
      // and the other three have pages of their own.
      if (pass == 1) Read(ids[(n + 3) % ids.size()]);
      ASSERT_EQ(view(ids[n], bytes), cases[n].viewed);
      if (cases[n].viewed) { EXPECT_EQ(bytes, Read(ids[n])); }
    }
  }
  // A bad reference raises the same codes as a read does; it is not reported as an item without a
  // view.
  ExpectRaises(10549, [&] { view({ids[2].PageNo, 9}, bytes); });
  ExpectRaises(10248, [&] { view({1 << 24, 0}, bytes); });
  // A change stops keeping pages.
  Write(Pattern(12));
  EXPECT_FALSE(view(ids[2], bytes));
}

}  // namespace
}  // namespace qbx::rows_testing
