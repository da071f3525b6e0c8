// The stored form of data items: the values of a disk table's variable-length
// string and BLOB fields, kept outside the stored row, which holds a 6-byte
// item reference (int32 page, uint16 item; the layout of TQBXRecordID).
//
// Item = 20-byte header + stored bytes; item size = 20 + stored bytes.
//
//   offset  width  string item                     BLOB item
//   0       4      int32 -1                        int32 block count
//   4       8      int64 length with terminator    int64 uncompressed size
//   12      8      int64 stored bytes              int64 stored bytes
//
// Small-item page (type 10, next page -1), for an item of size < D - 6
// (D = page data size). Items are packed from data offset 0 in map order
// without gaps; the item map sits at the end of the data area:
//
//   data offset            width  field
//   0                      ...    items, entry k's at the sum of sizes 0 .. k-1
//   ...                    ...    free bytes
//   D - 2 - 4c + 4k        2      uint16 item id of entry k    } c entries,
//   D - 2 - 4c + 4k + 2    2      uint16 item size of entry k  } insertion order
//   D - 2                  2      uint16 entry count c
//
// Page-map value of a small-item page = free bytes = D - 2 - 4c - sizes.
//
// Large-item chain (type 11 pages linked by the page header's next page, -1
// on the last), for an item of size >= D - 6: the first page holds the
// header at offset 0 and min(D - 20, stored) bytes after it, every later page
// the next min(D, remaining) bytes from offset 0. Item number 0; every page's
// map value is 0.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/disk/little_endian.h"

namespace qbx {

class TQBXPage;

struct TQBXDataItemHeader {
  static constexpr std::int32_t kSize = 20;
  static constexpr std::int32_t kStringMarker = -1;

  std::int32_t BlockCount = kStringMarker;  // -1 for a string item
  std::int64_t UncompressedSize = 0;        // string length with terminator, or BLOB size
  std::int64_t StoredSize = 0;              // bytes that follow the header

  void Store(std::uint8_t* at) const;
  // Inline: every string of a row read goes through it.
  static TQBXDataItemHeader Load(const std::uint8_t* at) {
    TQBXDataItemHeader header;
    header.BlockCount = LoadInt32LE(at + kMarkerOffset);
    header.UncompressedSize = LoadInt64LE(at + kUncompressedSizeOffset);
    header.StoredSize = LoadInt64LE(at + kStoredSizeOffset);
    return header;
  }

 private:
  static constexpr std::int32_t kMarkerOffset = 0;
  static constexpr std::int32_t kUncompressedSizeOffset = 4;
  static constexpr std::int32_t kStoredSizeOffset = 12;
};

struct TQBXDataItemsMapEntry {
  std::uint16_t ItemID = 0;
  std::uint16_t ItemSize = 0;  // header included
};

// The item map of a small-item page.
struct TQBXDataItemsMap {
  static constexpr std::int32_t kCountSize = 2;
  static constexpr std::int32_t kEntrySize = 4;

  std::vector<TQBXDataItemsMapEntry> Entries;

  // Sum of the item sizes.
  std::int32_t ItemBytes() const;
  // Position of the entry with the id, -1 when none.
  std::int32_t IndexOf(std::uint16_t item_id) const;
  // Offset of entry index's item: the sizes of the entries before it.
  std::int32_t OffsetOf(std::int32_t index) const;
  // The smallest id no entry uses.
  std::uint16_t FreeItemID() const;
  // Free bytes of a page of data size D holding this map.
  std::int32_t FreeBytes(std::int32_t data_size) const;
};

// Reads a small-item page's map. Raises error_code ("Invalid item count -
// ItemCount = %d") for a count of 0, and also for a map that cannot be right:
// a count whose entries do not fit in the page, items that overrun the map,
// an item smaller than its header or two entries with one id.
TQBXDataItemsMap ReadItemMap(const std::uint8_t* data, std::int32_t data_size,
                             std::int32_t error_code);
// Where one item of a small-item page lies (TQBXItemPlaces finds it).
struct TQBXDataItemPlace {
  std::int32_t Offset = -1;  // -1: no entry has the id
  std::int32_t Size = 0;     // header included
};
// The entry count of a small-item page's map (into count) and the data
// offset where its entries start. Raises error_code like ReadItemMap for a
// count of 0 or one whose entries do not fit in the page.
std::int32_t ItemMapOffset(const std::uint8_t* data, std::int32_t data_size,
                           std::int32_t error_code, std::int32_t& count);
// Raises error_code: "Invalid item count - ItemCount = %d".
[[noreturn]] void RaiseItemCount(std::int32_t error_code, std::int32_t count);
// Writes the entries and the count word at the end of the data area.
void WriteItemMap(std::uint8_t* data, std::int32_t data_size, const TQBXDataItemsMap& map);

}  // namespace qbx
