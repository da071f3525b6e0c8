// File header fields and their plausibility test.
#include "engine/storage/disk/file_header.h"

#include <cstring>

#include "engine/storage/disk/little_endian.h"

namespace qbx {

// Keeps the header as its stored byte image and decodes a field each time it is asked for, so no
// second copy can fall out of step. A freshly reset image does not pass LooksValid: page size,
// extent count and page count are still zero and have to be set first.
void TQBXFileHeader::Reset() {
  bytes_.fill(0);
  std::memcpy(bytes_.data() + kSignatureOffset, kSignature, kSignatureSize);
  SetUInt16(kHeaderSizeOffset, kSize);
  SetVersion(kVersion);
}

std::string TQBXFileHeader::GetSignature() const {
  return std::string(reinterpret_cast<const char*>(bytes_.data() + kSignatureOffset),
                     kSignatureSize);
}

bool TQBXFileHeader::HasSignature() const {
  return std::memcmp(bytes_.data() + kSignatureOffset, kSignature, kSignatureSize) == 0;
}

double TQBXFileHeader::GetVersion() const {
  double version;
  // The field starts at offset 6, which is no multiple of eight, so its bytes are copied rather
  // than read through a double pointer.
  std::memcpy(&version, bytes_.data() + kVersionOffset, sizeof version);
  return version;
}

void TQBXFileHeader::SetVersion(double version) {
  std::memcpy(bytes_.data() + kVersionOffset, &version, sizeof version);
}

bool TQBXFileHeader::IsVersionAccepted(double version) {
  // A NaN fails both comparisons, so stray bytes that happen to form one are refused.
  return version >= kMinVersion && version <= kMaxVersion;
}

bool TQBXFileHeader::LooksValid() const {
  return HasSignature() && IsVersionAccepted(GetVersion()) && GetHeaderSize() == kSize &&
         GetPageSize() >= kMinPageSize &&
         IsExtentPageCountUsable(GetUsablePageSize(), GetExtentPageCount()) && GetPageCount() >= 3;
}

bool TQBXFileHeader::HasPageVectors() const {
  // The flag bit counts only when a cipher algorithm is set; a plain file keeps its full page size
  // whatever its mode byte holds.
  return GetCipherAlgorithm() != 0 && (bytes_[kCipherModeOffset] & kPageVectorsFlag) != 0;
}

std::int32_t TQBXFileHeader::GetUsablePageSize() const {
  return UsablePageSize(GetPageSize(), HasPageVectors());
}

std::uint16_t TQBXFileHeader::GetUInt16(std::int32_t offset) const {
  return LoadUInt16LE(bytes_.data() + offset);
}

void TQBXFileHeader::SetUInt16(std::int32_t offset, std::uint16_t value) {
  StoreUInt16LE(bytes_.data() + offset, value);
}

std::int32_t TQBXFileHeader::GetInt32(std::int32_t offset) const {
  return LoadInt32LE(bytes_.data() + offset);
}

void TQBXFileHeader::SetInt32(std::int32_t offset, std::int32_t value) {
  StoreInt32LE(bytes_.data() + offset, value);
}

std::int32_t UsablePageSize(std::int32_t page_size, bool page_vectors) {
  return page_vectors ? page_size - TQBXFileHeader::kPageVectorSize : page_size;
}

bool IsExtentPageCountUsable(std::int32_t usable_page_size, std::int32_t extent_page_count) {
  const std::int64_t bitmap_bits =
      static_cast<std::int64_t>(usable_page_size - kDiskPageHeaderSize) * 8;
  // The minimum is tested first, which also keeps a zero count out of the remainder. Pages of 4096
  // usable bytes give (4096 - 40) * 8 = 32448 bits: 64 divides them 507 times and passes, 128
  // leaves 64 over and fails.
  return extent_page_count >= TQBXFileHeader::kMinExtentPageCount && bitmap_bits > 0 &&
         bitmap_bits % extent_page_count == 0;
}

}  // namespace qbx
