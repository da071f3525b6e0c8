// Item places found through the kept places of pages against the page's map
// read in full: many pages, more than are kept, sharing the entries they may
// use, changed under the same or a new stamp, and damaged maps; the read
// hints given from such places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "engine/storage/disk/little_endian.h"
#include "engine/storage/disk/rows/item_places.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::RaisedCode;

constexpr std::int32_t kData = 4056;
constexpr std::int32_t kCode = 10537;

// A small-item page's data area holding items of the sizes given, ids in map order.
std::vector<std::uint8_t> PageWith(const std::vector<TQBXDataItemsMapEntry>& entries) {
  std::vector<std::uint8_t> data(kData, 0);
  TQBXDataItemsMap map;
  map.Entries = entries;
  WriteItemMap(data.data(), kData, map);
  return data;
}

// The place the map read in full gives the id.
TQBXDataItemPlace PlaceFromMap(const std::vector<std::uint8_t>& data, std::uint16_t id) {
  const TQBXDataItemsMap map = ReadItemMap(data.data(), kData, kCode);
  const std::int32_t index = map.IndexOf(id);
  if (index < 0) return TQBXDataItemPlace{};
  return {map.OffsetOf(index), map.Entries[static_cast<std::size_t>(index)].ItemSize};
}

std::vector<TQBXDataItemsMapEntry> RandomEntries(std::mt19937& random) {
  std::vector<TQBXDataItemsMapEntry> entries;
  const int count = 1 + static_cast<int>(random() % 40);
  std::vector<std::uint16_t> ids(60);
  for (std::uint16_t id = 0; id < ids.size(); ++id) ids[id] = id;
  std::shuffle(ids.begin(), ids.end(), random);
  for (int k = 0; k < count; ++k) {
    entries.push_back({ids[static_cast<std::size_t>(k)],
                       static_cast<std::uint16_t>(TQBXDataItemHeader::kSize + random() % 60)});
  }
  return entries;
}

TEST(ItemPlacesTest, PlacesMatchTheFullMapAcrossManyChangingPages) {
  std::mt19937 random(20261215);
  // More pages than are kept, numbered densely, at a stride and far apart,
  // so that pages compete for the same entries.
  std::vector<std::int32_t> page_nos;
  for (std::int32_t n = 0; n < 300; ++n) page_nos.push_back(n);
  for (std::int32_t n = 1; n <= 200; ++n) page_nos.push_back(1000 + 128 * n);
  for (std::int32_t n = 1; n <= 100; ++n) page_nos.push_back(n * 1048576 + 7);
  struct Page {
    std::vector<std::uint8_t> data;
    std::uint64_t stamp = 0;
  };
  std::map<std::int32_t, Page> pages;
  std::uint64_t stamps = 0;
  for (const std::int32_t page_no : page_nos) {
    pages[page_no] = {PageWith(RandomEntries(random)), ++stamps};
  }
  TQBXItemPlaces places;
  for (int step = 0; step < 40000; ++step) {
    // Half the reads stay among a few pages, as a scan's do.
    const std::int32_t page_no =
        random() % 2 == 0 ? page_nos[random() % 8] : page_nos[random() % page_nos.size()];
    Page& page = pages[page_no];
    switch (random() % 16) {
      case 0:  // rewritten: a new stamp
        page = {PageWith(RandomEntries(random)), ++stamps};
        break;
      case 1:  // rewritten where no stamp names the bytes
        page.data = PageWith(RandomEntries(random));
        page.stamp = 0;
        break;
      default:
        break;
    }
    // A page not trusted by its stamp this time is compared by its map.
    const std::uint64_t stamp = random() % 8 == 0 ? 0 : page.stamp;
    const auto id = static_cast<std::uint16_t>(random() % 64);
    // The hints come before a read, from places that may be stale or
    // missing: they must stay inside what is remembered (sanitised builds).
    places.PrefetchPlace(page_no, id);
    places.PrefetchItem(page_no, id, page.data.data());
    const TQBXDataItemPlace found = places.Find(page_no, stamp, page.data.data(), kData, id, kCode);
    const TQBXDataItemPlace expected = PlaceFromMap(page.data, id);
    ASSERT_EQ(found.Offset, expected.Offset) << "page " << page_no << " id " << id;
    ASSERT_EQ(found.Size, expected.Size) << "page " << page_no << " id " << id;
  }
}

TEST(ItemPlacesTest, DamagedMapsRaiseAndLeaveNoPlacesBehind) {
  const std::vector<TQBXDataItemsMapEntry> good = {{0, 30}, {1, 40}, {2, 25}};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    std::uint16_t id;  // the id read: a repeated id raises only for itself
  };
  std::vector<std::uint8_t> no_entries(kData, 0);
  std::vector<std::uint8_t> too_many(kData, 0);
  StoreUInt16LE(too_many.data() + kData - 2, 2000);
  const std::vector<Case> cases = {
      {"no entries", no_entries, 0},
      {"entries past the page", too_many, 0},
      {"item smaller than its header", PageWith({{0, 30}, {1, 19}}), 0},
      {"items over the map", PageWith({{0, 4000}, {1, 60}}), 0},
      {"one id twice", PageWith({{0, 30}, {1, 40}, {0, 25}}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RaisedCode([&] { ReadItemMap(c.data.data(), kData, kCode); }), kCode);
    TQBXItemPlaces places;
    // The good map of the same page first: the damaged one must not answer from it.
    const std::vector<std::uint8_t> before = PageWith(good);
    EXPECT_EQ(places.Find(5, 11, before.data(), kData, 1, kCode).Offset, 30);
    for (const std::uint64_t stamp : {std::uint64_t{12}, std::uint64_t{0}}) {
      EXPECT_EQ(RaisedCode([&] { places.Find(5, stamp, c.data.data(), kData, c.id, kCode); }),
                kCode);
      // Nor do hints use the places the refused map left half made.
      places.PrefetchPlace(5, c.id);
      places.PrefetchItem(5, c.id, c.data.data());
    }
    // Written back good under a new stamp, it is read right again.
    EXPECT_EQ(places.Find(5, 13, before.data(), kData, 2, kCode).Offset, 70);
  }
  // A page with an id twice answers its other ids.
  TQBXItemPlaces places;
  const std::vector<std::uint8_t> repeated = PageWith({{0, 30}, {1, 40}, {0, 25}});
  EXPECT_EQ(places.Find(9, 21, repeated.data(), kData, 1, kCode).Offset, 30);
  EXPECT_EQ(RaisedCode([&] { places.Find(9, 21, repeated.data(), kData, 0, kCode); }), kCode);
}

}  // namespace
}  // namespace qbx
