// The stored form shared by both kinds of internal file: a chain of pages of
// one page type, linked through the next-page field of the page header and
// ended by -1. The data area of the first page starts with a 12-byte header;
// the content follows it and then fills the data areas of the later pages
// from their offset 0:
//
//   page header (disk_page_header.h): the page type is the file's on every
//   page, the next page -1 on the last one, the owner set on the first.
//
//   internal-file header (data offset 0 of the first page):
//   offset  width  field
//   0       4      signature       "QBSF"
//   4       4      size            int32 content length in bytes
//   8       1      flag            0
//   9       3      reserved        0
//
// With D the page data size, content byte b lies in chain page (b + 12) div D
// at data offset (b + 12) mod D; a file of size s has ceil((s + 12) / D) pages.
#pragma once

#include <cstdint>

namespace qbx {

inline constexpr std::int32_t kNoNextPage = -1;

inline constexpr char kInternalFileSignature[] = "QBSF";
inline constexpr std::int32_t kInternalFileHeaderSize = 12;
inline constexpr std::size_t kInternalFileSizeOffset = 4;
inline constexpr std::size_t kInternalFileFlagOffset = 8;

// The chain page that holds content byte b.
inline std::int64_t ChainPageIndex(std::int64_t b, std::int32_t data_size) {
  return (b + kInternalFileHeaderSize) / data_size;
}
// The data-area offset of content byte b in its chain page.
inline std::int32_t ChainDataOffset(std::int64_t b, std::int32_t data_size) {
  return static_cast<std::int32_t>((b + kInternalFileHeaderSize) % data_size);
}
// Pages a file of size s needs.
inline std::int64_t ChainPageCount(std::int64_t s, std::int32_t data_size) {
  return (s + kInternalFileHeaderSize + data_size - 1) / data_size;
}

// Writes the 12-byte internal-file header at data.
void StoreInternalFileHeader(std::uint8_t* data, std::int32_t size);

}  // namespace qbx
