// The layout decision of a disk table's rows and the slot bitmap.
#include "engine/storage/disk/rows/row_layout.h"

#include "engine/core/base/exception.h"

namespace qbx {

// Picks one row per page chain or several slots per page, and flips the bits that mark those slots
// free or used. Size checks come first, since the slot count divides by row_size.
TQBXRowLayout DecideRowLayout(std::int32_t row_size, std::int32_t data_size) {
  TQBXRowLayout layout;
  layout.RowSize = row_size;
  layout.DataSize = data_size;
  // Captures by reference, so the message shows RecordsPerPage as it stands at the throw: 0 for
  // bad sizes, the computed count later.
  auto fail = [&] {
    return EQBXException::CreateFmt(10522,
                                    "Error calculating records per page. RecordsPerPage = %d, "
                                    "DiskRecordBufferSize = %d, PageDataSize = %d",
                                    {layout.RecordsPerPage, row_size, data_size});
  };
  if (row_size < 1 || data_size < 1) throw fail();
  if (row_size > kMaxStoredRowSize) {
    throw EQBXException::CreateFmt(10522,
                                   "Error calculating records per page. DiskRecordBufferSize = %d "
                                   "is beyond the largest row a table stores, %d bytes",
                                   {row_size, kMaxStoredRowSize});
  }
  // With D = 100 the limit is 49: two such rows and a bitmap byte take 99, two of 50 would take
  // 101.
  if (row_size > (data_size - 1) / 2) {
    layout.LargeRows = true;
    layout.RecordsPerPage = 1;
    return layout;
  }
  // Starts without the bitmap: D = 100, S = 10 gives 10, which needs 102 bytes, so 9 remain.
  std::int64_t r = data_size / row_size;
  while (r > 0 && (r + 7) / 8 + r * row_size > data_size) --r;
  layout.RecordsPerPage = static_cast<std::int32_t>(r);
  // Slots are numbered by a uint16 in record IDs.
  if (layout.RecordsPerPage <= 1 || layout.RecordsPerPage > 0xFFFF) throw fail();
  return layout;
}

// Slot 10 is bit 2 of byte 1; slot is not range-checked.
void MarkSlotFree(std::uint8_t* bitmap, std::int32_t slot) {
  bitmap[slot / 8] = static_cast<std::uint8_t>(bitmap[slot / 8] | (1u << (slot % 8)));
}

void MarkSlotUsed(std::uint8_t* bitmap, std::int32_t slot) {
  bitmap[slot / 8] = static_cast<std::uint8_t>(bitmap[slot / 8] & ~(1u << (slot % 8)));
}

}  // namespace qbx
