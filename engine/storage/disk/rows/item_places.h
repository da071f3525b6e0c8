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
#include <unordered_map>
#include <vector>

#include "engine/storage/disk/rows/data_item_layout.h"

namespace qbx {

class TQBXItemPlaces {
 public:
  // The place of the item with that id on the small-item page page_no whose
  // data area is data (data_size bytes), its bytes named by stamp (0: not
  // named). Raises error_code like ReadItemMap for a map that cannot be
  // right and for an id two entries share.
  TQBXDataItemPlace Find(std::int32_t page_no, std::uint64_t stamp, const std::uint8_t* data,
                         std::int32_t data_size, std::uint16_t item_id, std::int32_t error_code);

 private:
  // Pages remembered: enough for the string pages of a few thousand rows
  // read through an index, in an order that jumps between them (each entry
  // costs about twice its page's map).
  static constexpr std::size_t kPages = 256;
  // Marks an id that two entries of the map share.
  static constexpr std::int32_t kRepeatedID = -2;

  struct Page {
    std::int32_t PageNo = -1;
    std::uint64_t Stamp = 0;                  // of the bytes last found to match; 0: none
    std::vector<std::uint8_t> MapBytes;       // entries and count word, as on the page
    std::vector<TQBXDataItemPlace> ByID;      // indexed by item id; Offset -1: none
  };

  // Works the page's places out into page; raises like ReadItemMap.
  static void Build(Page& page, std::int32_t page_no, const std::uint8_t* data,
                    std::int32_t data_size, std::int32_t error_code);

  // The entry of a page number; erased with the entry's page when replaced.
  Page* Remembered(std::int32_t page_no);

  std::array<Page, kPages> pages_;
  std::unordered_map<std::int32_t, std::size_t> entry_of_page_;
  std::size_t next_ = 0;  // the entry the next page replaces
  std::size_t last_ = 0;  // the entry that answered last: a scan asks it again
};

}  // namespace qbx
