// Item places of small-item pages, kept while the page's map stays the same.
#include "engine/storage/disk/rows/item_places.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/disk/little_endian.h"

namespace qbx {

void TQBXItemPlaces::Remember(std::int32_t page_no, std::uint64_t stamp, const std::uint8_t* data,
                              std::int32_t data_size, std::int32_t error_code) {
  std::size_t entry = Remembered(page_no);
  bool same = false;
  if (entry != kPages) {
    const Page& page = pages_[entry];
    // A trusted stamp names the bytes last matched; otherwise the map is
    // compared (the page's own count word sizes it).
    if (stamp != 0 && page.Stamp == stamp) {
      same = true;
    } else {
      const std::int32_t count = LoadUInt16LE(data + data_size - TQBXDataItemsMap::kCountSize);
      const std::int32_t map_bytes =
          TQBXDataItemsMap::kCountSize + TQBXDataItemsMap::kEntrySize * count;
      same = map_bytes <= data_size &&
             page.MapBytes.size() == static_cast<std::size_t>(map_bytes) &&
             std::memcmp(page.MapBytes.data(), data + data_size - map_bytes,
                         static_cast<std::size_t>(map_bytes)) == 0;
    }
  }
  if (!same) {
    // A page whose map changed is worked out again in its own entry.
    const std::size_t first = FirstEntryOf(page_no);
    if (entry == kPages) entry = first + next_way_[first / kWays];
    Build(entry, page_no, data, data_size, error_code);
  }
  // The other way of the pair goes first when a new page needs one.
  next_way_[entry / kWays] = static_cast<std::uint8_t>((entry % kWays) ^ 1U);
  pages_[entry].Stamp = stamp;
  last_ = entry;
}

void TQBXItemPlaces::PrefetchPlace(std::int32_t page_no, std::uint16_t item_id) const {
  const std::size_t entry = Remembered(page_no);
  if (entry == kPages || item_id >= spans_[entry].count) return;
  __builtin_prefetch(spans_[entry].places + item_id);
}

void TQBXItemPlaces::PrefetchItem(std::int32_t page_no, std::uint16_t item_id,
                                  const std::uint8_t* data) const {
  const std::size_t entry = Remembered(page_no);
  if (entry == kPages || item_id >= spans_[entry].count) return;
  const std::int32_t offset = spans_[entry].places[item_id].Offset;
  if (offset >= 0) __builtin_prefetch(data + offset);
}

std::size_t TQBXItemPlaces::FirstEntryOf(std::int32_t page_no) {
  // Spread by a multiplicative hash: item pages often lie at a fixed
  // stride among the table's other pages.
  const std::uint32_t mixed = static_cast<std::uint32_t>(page_no) * 0x9E3779B1U;
  return static_cast<std::size_t>(mixed >> (32 - 7)) * kWays;
}

std::size_t TQBXItemPlaces::Remembered(std::int32_t page_no) const {
  static_assert(kSets == 128, "FirstEntryOf takes 7 bits");
  const std::size_t first = FirstEntryOf(page_no);
  for (std::size_t way = 0; way < kWays; ++way) {
    if (page_no_[first + way] == page_no) return first + way;
  }
  return kPages;
}

void TQBXItemPlaces::Build(std::size_t entry, std::int32_t page_no, const std::uint8_t* data,
                           std::int32_t data_size, std::int32_t error_code) {
  // Forgotten first: a map that raises below leaves no entry behind.
  page_no_[entry] = kNoPage;
  Page& page = pages_[entry];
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
  page.Count = count;
  spans_[entry] = {page.ByID.data(), page.ByID.size()};
  page_no_[entry] = page_no;
}

}  // namespace qbx
