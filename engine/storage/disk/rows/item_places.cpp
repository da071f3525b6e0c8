// Item places of small-item pages, kept while the page's map stays the same.
#include "engine/storage/disk/rows/item_places.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/disk/little_endian.h"

namespace qbx {

TQBXDataItemPlace TQBXItemPlaces::Find(std::int32_t page_no, std::uint64_t stamp,
                                       const std::uint8_t* data, std::int32_t data_size,
                                       std::uint16_t item_id, std::int32_t error_code) {
  const std::int32_t count = LoadUInt16LE(data + data_size - TQBXDataItemsMap::kCountSize);
  Page* found = nullptr;
  if (stamp != 0 && pages_[last_].PageNo == page_no && pages_[last_].Stamp == stamp) {
    found = &pages_[last_];
  } else {
    const std::int32_t map_bytes =
        TQBXDataItemsMap::kCountSize + TQBXDataItemsMap::kEntrySize * count;
    Page* page = Remembered(page_no);
    if (page != nullptr && page->PageNo == page_no && map_bytes <= data_size &&
        ((stamp != 0 && page->Stamp == stamp) ||
         (page->MapBytes.size() == static_cast<std::size_t>(map_bytes) &&
          std::memcmp(page->MapBytes.data(), data + data_size - map_bytes,
                      static_cast<std::size_t>(map_bytes)) == 0))) {
      found = page;
    }
    if (found == nullptr) {
      // A page whose map changed is worked out again in its own entry.
      found = page != nullptr ? page : &pages_[next_];
      if (found == &pages_[next_]) next_ = (next_ + 1) % kPages;
      if (found->PageNo >= 0) entry_of_page_.erase(found->PageNo);
      Build(*found, page_no, data, data_size, error_code);
      entry_of_page_[page_no] = static_cast<std::size_t>(found - pages_.data());
    }
    found->Stamp = stamp;
    last_ = static_cast<std::size_t>(found - pages_.data());
  }
  if (item_id >= found->ByID.size()) return TQBXDataItemPlace{};
  const TQBXDataItemPlace place = found->ByID[item_id];
  if (place.Offset == kRepeatedID) RaiseItemCount(error_code, count);
  return place;
}

TQBXItemPlaces::Page* TQBXItemPlaces::Remembered(std::int32_t page_no) {
  const auto entry = entry_of_page_.find(page_no);
  return entry == entry_of_page_.end() ? nullptr : &pages_[entry->second];
}

void TQBXItemPlaces::Build(Page& page, std::int32_t page_no, const std::uint8_t* data,
                           std::int32_t data_size, std::int32_t error_code) {
  // Forgotten first: a map that raises below leaves no entry behind.
  page.PageNo = -1;
  std::int32_t count = 0;
  const std::int32_t map_offset = ItemMapOffset(data, data_size, error_code, count);
  const std::uint8_t* entries = data + map_offset;
  std::uint16_t highest = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    highest = std::max(highest, LoadUInt16LE(entries + TQBXDataItemsMap::kEntrySize * k));
  }
  page.ByID.assign(static_cast<std::size_t>(highest) + 1, TQBXDataItemPlace{});
  std::int32_t item_bytes = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::uint8_t* at = entries + TQBXDataItemsMap::kEntrySize * k;
    const std::int32_t size = LoadUInt16LE(at + 2);
    if (size < TQBXDataItemHeader::kSize) RaiseItemCount(error_code, count);
    TQBXDataItemPlace& place = page.ByID[LoadUInt16LE(at)];
    place = place.Offset == -1 ? TQBXDataItemPlace{item_bytes, size}
                               : TQBXDataItemPlace{kRepeatedID, 0};
    item_bytes += size;
  }
  if (item_bytes > map_offset) RaiseItemCount(error_code, count);
  page.MapBytes.assign(data + map_offset, data + data_size);
  page.PageNo = page_no;
}

}  // namespace qbx
