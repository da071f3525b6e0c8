// Entries of table PFS pages.
#include "engine/storage/disk/rows/table_pfs_page.h"

#include "engine/core/base/exception.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/little_endian.h"
#include "engine/storage/pages/page.h"

namespace qbx {

namespace {
// Must agree with the view's layout: kValueSize bytes of value plus the kind's two bits.
constexpr std::int32_t kBitsPerEntry = 18;
}  // namespace

// Rounding down leaves room for the rounded-up kind bytes: 100 bytes give 800 / 18 = 44 entries,
// using 88 + 11 = 99. The result fits 16 bits up to a data_size of 147455.
std::uint16_t TablePFSEntriesPerPage(std::int32_t data_size) {
  return static_cast<std::uint16_t>((data_size * 8) / kBitsPerEntry);
}

// The index is not checked: entry n would overwrite the first kind bytes.
void TQBXTablePFSPageView::SetValue(std::int32_t entry, std::uint16_t value) {
  StoreUInt16LE(data_ + entry * kValueSize, value);
}

void TQBXTablePFSPageView::SetKind(std::int32_t entry, TQBXTablePageKind kind) {
  std::uint8_t& byte = data_[entries_ * kValueSize + entry / kKindsPerByte];
  const int shift = 2 * (entry % kKindsPerByte);
  // Clears the entry's two bits, then sets them, keeping its three neighbours: entry 6 with kind 2
  // shifts by 4 and turns 0xFF into 0xEF.
  byte = static_cast<std::uint8_t>((byte & ~(kKindMask << shift)) | ((kind & kKindMask) << shift));
}

void TQBXTablePFSPageView::Initialize() {
  for (std::int32_t i = 0; i < entries_; ++i) SetValue(i, kNoTablePageValue);
  // Rounded up to include a partly used last byte: 1802 entries take 451.
  const std::int32_t kind_bytes = (entries_ + kKindsPerByte - 1) / kKindsPerByte;
  for (std::int32_t i = 0; i < kind_bytes; ++i) data_[entries_ * kValueSize + i] = 0;
}

void CheckTablePFSPage(const TQBXPage& page, std::int32_t table_id, const char* table_name,
                       std::int32_t error_code) {
  const std::uint8_t* header = page.GetBuffer();
  const std::uint16_t type = TQBXDiskPageHeader::GetPageType(header);
  // All three failures raise the same message, so a reported type of 13 points to the signature or
  // owner.
  if (!TQBXDiskPageHeader::HasSignature(header) || type != PageTypeIDTablePFS ||
      TQBXDiskPageHeader::GetOwner(header) != table_id) {
    throw EQBXException::CreateFmt(error_code,
                                   "Error - invalid page type = %d, table name = '%s', pageNo = %d",
                                   {type, table_name, page.GetPageNo()});
  }
}

}  // namespace qbx
