// TQBXItemPlaces: where the items of recently read small-item pages lie
// (layout in data_item_layout.h). A scan reads the strings of many rows from
// one page; walking that page's map for every item made each read cost as
// much as the page has items. The places of a page are worked out once and
// kept with a copy of the map bytes they come from: they serve only while
// the page's map is byte for byte the same, so a page changed here, by a
// rollback or by another process never answers from a stale copy. Comparing
// the map costs as much as a scan's whole item read, so a page whose cache
// stamp (TQBXPage::TrustedContentStamp) is the one seen when the places were
// checked last is trusted without it.
//
// Thread safety: none; the owner's callers are serialised (see data_items.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/disk/rows/data_item_layout.h"

namespace qbx {

class TQBXItemPlaces {
 public:
  TQBXItemPlaces() { page_no_.fill(kNoPage); }

  // The place of the item with that id on the small-item page page_no whose
  // data area is data (data_size bytes), its bytes named by stamp (0: not
  // named). Raises error_code like ReadItemMap for a map that cannot be
  // right and for an id two entries share.
  // Inline for the page asked last with the same stamp: a scan asks it again
  // for item after item.
  TQBXDataItemPlace Find(std::int32_t page_no, std::uint64_t stamp, const std::uint8_t* data,
                         std::int32_t data_size, std::uint16_t item_id, std::int32_t error_code) {
    if (stamp == 0 || page_no_[last_] != page_no || pages_[last_].Stamp != stamp) {
      Remember(page_no, stamp, data, data_size, error_code);
    }
    const Page& found = pages_[last_];
    if (item_id >= found.ByID.size()) return TQBXDataItemPlace{};
    const TQBXDataItemPlace place = found.ByID[item_id];
    if (place.Offset == kRepeatedID) RaiseItemCount(error_code, found.Count);
    return place;
  }
  // Hints for a read that takes the item's page from the cache first: when
  // page_no's places are remembered, the item's place, then (once the page's
  // data area is known) the item's bytes where that place says, start coming
  // in meanwhile. Nothing is checked or changed: a stale place only costs a
  // useless fetch.
  void PrefetchPlace(std::int32_t page_no, std::uint16_t item_id) const;
  void PrefetchItem(std::int32_t page_no, std::uint16_t item_id, const std::uint8_t* data) const;

 private:
  // Pages remembered: enough for the string pages of a few thousand rows
  // read through an index, in an order that jumps between them (each entry
  // costs about twice its page's map). A page has two entries it may use,
  // picked by its number: finding it touches one small array of page
  // numbers rather than the nodes of a hash map, which a read through an
  // index paid for in cache misses on every string.
  static constexpr std::size_t kWays = 2;
  static constexpr std::size_t kSets = 128;
  static constexpr std::size_t kPages = kWays * kSets;
  // Marks an id that two entries of the map share.
  static constexpr std::int32_t kRepeatedID = -2;
  static constexpr std::int32_t kNoPage = -1;

  struct Page {
    std::uint64_t Stamp = 0;                  // of the bytes last found to match; 0: none
    std::int32_t Count = 0;                   // entries of the map
    std::vector<std::uint8_t> MapBytes;       // entries and count word, as on the page
    std::vector<TQBXDataItemPlace> ByID;      // indexed by item id; Offset -1: none
  };

  // Makes page_no's entry, its places checked against the page's map (or
  // trusted by stamp), the one Find answers from next; raises like
  // ReadItemMap.
  void Remember(std::int32_t page_no, std::uint64_t stamp, const std::uint8_t* data,
                std::int32_t data_size, std::int32_t error_code);
  // Works the places of page_no's page out into entry; raises like ReadItemMap.
  void Build(std::size_t entry, std::int32_t page_no, const std::uint8_t* data,
             std::int32_t data_size, std::int32_t error_code);
  // The first of the entries page_no may use.
  static std::size_t FirstEntryOf(std::int32_t page_no);
  // The entry holding page_no, or kPages when none does.
  std::size_t Remembered(std::int32_t page_no) const;

  // Where each entry's places lie, beside the page numbers rather than in
  // the larger entries: the hints read them before the page is taken, and
  // asking an entry itself then cost a miss of its own.
  struct PlacesSpan {
    const TQBXDataItemPlace* places = nullptr;
    std::size_t count = 0;
  };

  std::array<std::int32_t, kPages> page_no_;  // of each entry; kNoPage: none
  std::array<PlacesSpan, kPages> spans_;      // of each entry's ByID, as Build left it
  std::array<Page, kPages> pages_;
  std::array<std::uint8_t, kSets> next_way_{};  // per pair: the way a new page replaces
  std::size_t last_ = 0;  // the entry that answered last: a scan asks it again
};

}  // namespace qbx
