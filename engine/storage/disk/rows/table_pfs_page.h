// The bytes of one table PFS page (page type 13, owner = the table's ID):
// the page-map entries of n consecutive database pages. With D the page data
// size, n = (D * 8) div 18: 16 bits of value and 2 bits of kind per entry
// (n = 1802 for 4096-byte pages).
//
//   data offset        size         field
//   0                  2n           uint16 value of entry i at 2i
//   2n                 ceil(n / 4)  2-bit kinds, four per byte: entry i in
//                                   byte 2n + i div 4, bits 2(i mod 4) and
//                                   2(i mod 4) + 1 (entry 0 least significant)
//   2n + ceil(n / 4)   rest         unused
//
// A new map page has every value 0xFFFF (not one of the table's pages) and
// every kind 0. What a value means depends on the kind (TQBXTablePageKind).
#pragma once

#include <cstdint>

#include "engine/storage/disk/little_endian.h"

namespace qbx {

class TQBXPage;

// What a database page is to the table whose page maps list it.
enum TQBXTablePageKind : std::uint8_t {
  kTablePageRows = 0,            // row page: rows on it (1 on a large row's first page)
  kTablePageRowContinuation = 1, // later page of a large row: 0
  kTablePageStringItems = 2,     // string items: free bytes (small) or 0 (large chain)
  kTablePageBlobItems = 3,       // BLOB items: free bytes (small) or 0 (large chain)
};

// An entry's value for a page that is not one of the table's pages.
inline constexpr std::uint16_t kNoTablePageValue = 0xFFFF;

struct TQBXTablePageEntry {
  std::uint16_t Value = kNoTablePageValue;
  TQBXTablePageKind Kind = kTablePageRows;
};

// Entries per map page for a page data size. REQUIRES: data_size >= 3.
std::uint16_t TablePFSEntriesPerPage(std::int32_t data_size);

// Reads and writes the entries in a map page's data area.
class TQBXTablePFSPageView {
 public:
  // data is the page's data area; entries its n.
  TQBXTablePFSPageView(std::uint8_t* data, std::uint16_t entries) : data_(data), entries_(entries) {}

  // Inline: a search for a page with room reads every entry of a map page
  // for each row it places.
  std::uint16_t GetValue(std::int32_t entry) const { return LoadUInt16LE(data_ + entry * kValueSize); }
  void SetValue(std::int32_t entry, std::uint16_t value);
  TQBXTablePageKind GetKind(std::int32_t entry) const {
    const std::uint8_t byte = data_[entries_ * kValueSize + entry / kKindsPerByte];
    return static_cast<TQBXTablePageKind>((byte >> (2 * (entry % kKindsPerByte))) & kKindMask);
  }
  void SetKind(std::int32_t entry, TQBXTablePageKind kind);
  // Every value 0xFFFF, every kind 0: the content of a new map page.
  void Initialize();

 private:
  static constexpr std::int32_t kValueSize = 2;     // bytes of an entry's value
  static constexpr std::int32_t kKindsPerByte = 4;  // 2-bit kinds
  static constexpr std::uint8_t kKindMask = 0x03;

  std::uint8_t* data_;       // the page's data area
  std::uint16_t entries_;    // n; the kind bits start at 2n
};

// Raises error_code ("Error - invalid page type = %d, table name = '%s',
// pageNo = %d") unless the page carries the page header of one of the
// table's map pages (signature, type 13, owner table_id): a page map that
// came back from the file damaged or belonging to someone else is never
// trusted.
void CheckTablePFSPage(const TQBXPage& page, std::int32_t table_id, const char* table_name,
                       std::int32_t error_code);

}  // namespace qbx
