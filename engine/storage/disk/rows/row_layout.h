// Where a disk table's stored rows go, decided once from the stored row size
// S (1 .. kMaxStoredRowSize) and the page data size D:
//   - large-row layout when S > (D - 1) div 2: each row is a chain of
//     ceil(S / D) row pages; RecordsPerPage is 1;
//   - fixed-row layout otherwise: R = D div S, lowered while
//     ceil(R / 8) + R * S > D; R slots per row page.
// Fixed-row page (type 12, next page -1):
//
//   data offset            size         field
//   0                      ceil(R / 8)  slot bitmap, bit i set = slot i free
//                                       (byte i div 8, least significant first)
//   ceil(R / 8) + i * S    S            slot i
//
// Large-row chain (type 12 pages linked by next page, -1 on the last): piece
// k of the row, D bytes, is the whole data area of page k; the last page
// holds the rest.
#pragma once

#include <cstdint>
#include <string>

namespace qbx {

// The largest stored row S a disk table holds. Rows beyond a few KiB come
// only from wide CHAR or BYTES columns (texts of VARCHAR and BLOBs are kept
// apart), so 1 MiB leaves room for any real table while bounding what one
// row costs: a table is not created with larger rows, and a definition read
// from a file that gives larger ones is damaged, since a row's chain would
// otherwise take pages by the million on every insert.
inline constexpr std::int32_t kMaxStoredRowSize = 1 << 20;

struct TQBXRowLayout {
  bool LargeRows = false;
  std::int32_t RecordsPerPage = 0;  // R
  std::int32_t RowSize = 0;         // S
  std::int32_t DataSize = 0;        // D

  // Bytes of the slot bitmap: ceil(R / 8).
  std::int32_t BitmapSize() const { return (RecordsPerPage + 7) / 8; }
  // Data offset of slot.
  std::int64_t SlotOffset(std::int64_t slot) const {
    return BitmapSize() + slot * static_cast<std::int64_t>(RowSize);
  }
  // Pages of a large row's chain: ceil(S / D).
  std::int32_t ChainLength() const { return (RowSize + DataSize - 1) / DataSize; }
};

// The layout for S and D. Raises 10522 when a fixed-row page would hold one
// row or none (also for S or D below 1), and when S is beyond
// kMaxStoredRowSize.
TQBXRowLayout DecideRowLayout(std::int32_t row_size, std::int32_t data_size);

// Slot bitmap of a fixed-row page. Inline: a walk asks for every slot.
inline bool IsSlotFree(const std::uint8_t* bitmap, std::int32_t slot) {
  return (bitmap[slot / 8] >> (slot % 8) & 1) != 0;
}
void MarkSlotFree(std::uint8_t* bitmap, std::int32_t slot);
void MarkSlotUsed(std::uint8_t* bitmap, std::int32_t slot);

}  // namespace qbx
