// Item headers and the item map of small-item pages.
#include "engine/storage/disk/rows/data_item_layout.h"

#include <array>
#include <cstdint>

#include "engine/core/base/exception.h"
#include "engine/storage/disk/little_endian.h"

namespace qbx {

// Translates between the tail of a small-item page and an in-memory list of entries, and stores
// item headers. Reading first bounds the entry table by the page size, then checks the entries
// against each other and against the space before the table; lookups afterwards use the list
// alone. Entry order is the items' physical order, so offsets are summed from sizes, never stored,
// and reordering entries without moving the items would misplace them.
[[noreturn]] void RaiseItemCount(std::int32_t error_code, std::int32_t count) {
  throw EQBXException::CreateFmt(error_code, "Invalid item count - ItemCount = %d", {count});
}

std::int32_t ItemMapOffset(const std::uint8_t* data, std::int32_t data_size,
                           std::int32_t error_code, std::int32_t& count) {
  count = LoadUInt16LE(data + data_size - TQBXDataItemsMap::kCountSize);
  if (count == 0) RaiseItemCount(error_code, count);
  // With data_size 100 and 3 entries the table starts at 100 - 2 - 12 = 86, which is also the
  // upper bound for the items' bytes.
  const std::int32_t map_offset =
      data_size - TQBXDataItemsMap::kCountSize - TQBXDataItemsMap::kEntrySize * count;
  // The map and the items it describes must share the page without overlapping.
  if (map_offset < 0) RaiseItemCount(error_code, count);
  return map_offset;
}

void TQBXDataItemHeader::Store(std::uint8_t* at) const {
  StoreInt32LE(at + kMarkerOffset, BlockCount);
  StoreInt64LE(at + kUncompressedSizeOffset, UncompressedSize);
  StoreInt64LE(at + kStoredSizeOffset, StoredSize);
}

std::int32_t TQBXDataItemsMap::ItemBytes() const {
  std::int32_t bytes = 0;
  for (const TQBXDataItemsMapEntry& entry : Entries) bytes += entry.ItemSize;
  return bytes;
}

std::int32_t TQBXDataItemsMap::IndexOf(std::uint16_t item_id) const {
  for (std::size_t k = 0; k < Entries.size(); ++k) {
    if (Entries[k].ItemID == item_id) return static_cast<std::int32_t>(k);
  }
  return -1;
}

// An index equal to the entry count gives the end of the last item. A -1 from IndexOf gives 0, a
// valid offset, so test for it first.
std::int32_t TQBXDataItemsMap::OffsetOf(std::int32_t index) const {
  std::int32_t offset = 0;
  for (std::int32_t k = 0; k < index; ++k) offset += Entries[static_cast<std::size_t>(k)].ItemSize;
  return offset;
}

// Ids 0, 1 and 3 give 2; ids 5 and 9 lie beyond the three marks, are skipped, and give 0.
std::uint16_t TQBXDataItemsMap::FreeItemID() const {
  // One pass marking the ids in use: a full page holds hundreds of items.
  // Among n entries some id up to n is free, so n + 1 marks suffice.
  std::vector<bool> used(Entries.size() + 1, false);
  for (const TQBXDataItemsMapEntry& entry : Entries) {
    if (entry.ItemID < used.size()) used[entry.ItemID] = true;
  }
  std::uint16_t id = 0;
  while (used[id]) ++id;
  return id;
}

// For data_size 100 and items of 30 and 25 bytes: 100 - 2 - 8 - 55 = 35. A new item also needs its
// own 4-byte entry, so at most 31 of these can go to it.
std::int32_t TQBXDataItemsMap::FreeBytes(std::int32_t data_size) const {
  return data_size - kCountSize - kEntrySize * static_cast<std::int32_t>(Entries.size()) -
         ItemBytes();
}

TQBXDataItemsMap ReadItemMap(const std::uint8_t* data, std::int32_t data_size,
                             std::int32_t error_code) {
  std::int32_t count = 0;
  const std::int32_t map_offset = ItemMapOffset(data, data_size, error_code, count);
  TQBXDataItemsMap map;
  map.Entries.resize(static_cast<std::size_t>(count));
  // One bit per possible id: every record read maps its page, so the check
  // for duplicate ids must not allocate.
  std::array<std::uint64_t, 65536 / 64> seen{};
  // 64 bits, since 65535 sizes of up to 65535 would overflow an int32.
  std::int64_t item_bytes = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::uint8_t* at = data + map_offset + TQBXDataItemsMap::kEntrySize * k;
    TQBXDataItemsMapEntry& entry = map.Entries[static_cast<std::size_t>(k)];
    entry.ItemID = LoadUInt16LE(at);
    entry.ItemSize = LoadUInt16LE(at + 2);
    item_bytes += entry.ItemSize;
    // Id 130 is bit 2 of word 2.
    std::uint64_t& word = seen[entry.ItemID / 64];
    const std::uint64_t bit = std::uint64_t{1} << (entry.ItemID % 64);
    if (entry.ItemSize < TQBXDataItemHeader::kSize || (word & bit) != 0) {
      RaiseItemCount(error_code, count);
    }
    word |= bit;
  }
  // Equality passes: the page is then exactly full.
  if (item_bytes > map_offset) RaiseItemCount(error_code, count);
  return map;
}

// Checks nothing: the entries must already fit in the page. Items are not moved, and an empty map
// stores count 0, which ReadItemMap rejects.
void WriteItemMap(std::uint8_t* data, std::int32_t data_size, const TQBXDataItemsMap& map) {
  const auto count = static_cast<std::int32_t>(map.Entries.size());
  const std::int32_t map_offset =
      data_size - TQBXDataItemsMap::kCountSize - TQBXDataItemsMap::kEntrySize * count;
  for (std::int32_t k = 0; k < count; ++k) {
    std::uint8_t* at = data + map_offset + TQBXDataItemsMap::kEntrySize * k;
    StoreUInt16LE(at, map.Entries[static_cast<std::size_t>(k)].ItemID);
    StoreUInt16LE(at + 2, map.Entries[static_cast<std::size_t>(k)].ItemSize);
  }
  StoreUInt16LE(data + data_size - TQBXDataItemsMap::kCountSize, static_cast<std::uint16_t>(count));
}

}  // namespace qbx
