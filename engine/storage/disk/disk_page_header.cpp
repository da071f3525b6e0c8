// Disk page header fields.
#include "engine/storage/disk/disk_page_header.h"

#include <cstring>

#include "engine/storage/disk/little_endian.h"

namespace qbx {
// Reads and writes the header fields in place in a raw page buffer, at fixed offsets and in
// little-endian order, so the stored bytes do not depend on the host. Nothing here checks the
// pointer or the signature: the caller passes a buffer that holds the whole header.
void TQBXDiskPageHeader::WriteZeroed(std::uint8_t* header, TQBXPageType type,
                                     std::int32_t next_page, std::int32_t owner) {
  std::memset(header, 0, kSize);
  std::memcpy(header + kSignatureOffset, kSignature, kSignatureSize);
  SetPageType(header, type);
  SetNextPage(header, next_page);
  SetOwner(header, owner);
}

// Unlike WriteZeroed, this leaves bytes 14 to 21 and 26 to 39 as they were.
void TQBXDiskPageHeader::MarkAllocated(std::uint8_t* header) {
  std::memcpy(header + kSignatureOffset, kSignature, kSignatureSize);
  StoreInt32LE(header + kSignatureSize, 0);
  SetPageType(header, PageTypeIDEmpty);
  SetNextPage(header, -1);
  SetOwner(header, kOwnerUnassigned);
}

// Compares four bytes, without the literal's terminating zero, and looks at no other field.
bool TQBXDiskPageHeader::HasSignature(const std::uint8_t* header) {
  return std::memcmp(header + kSignatureOffset, kSignature, kSignatureSize) == 0;
}

// The raw number, which may match no TQBXPageType.
std::uint16_t TQBXDiskPageHeader::GetPageType(const std::uint8_t* header) {
  return LoadUInt16LE(header + kPageTypeOffset);
}

void TQBXDiskPageHeader::SetPageType(std::uint8_t* header, std::uint16_t type) {
  StoreUInt16LE(header + kPageTypeOffset, type);
}

// Signed, so stored bytes FF FF FF FF come back as -1, the end of a chain.
std::int32_t TQBXDiskPageHeader::GetNextPage(const std::uint8_t* header) {
  return LoadInt32LE(header + kNextPageOffset);
}

void TQBXDiskPageHeader::SetNextPage(std::uint8_t* header, std::int32_t page_no) {
  StoreInt32LE(header + kNextPageOffset, page_no);
}

std::int32_t TQBXDiskPageHeader::GetOwner(const std::uint8_t* header) {
  return LoadInt32LE(header + kOwnerOffset);
}

void TQBXDiskPageHeader::SetOwner(std::uint8_t* header, std::int32_t owner) {
  StoreInt32LE(header + kOwnerOffset, owner);
}

}  // namespace qbx
