// Checks, from a database file's bytes alone, that its free-space bitmaps
// agree with each other and with the page count: for files whose history is
// unknown (a writer was killed at a random moment). The file may end in
// pages grown ahead of the count.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/file_header.h"
#include "tests/engine/support/disk_test_support.h"

namespace qbx::test {

// Adds a test failure for every disagreement; answers which pages the PFS
// pages mark in use (empty when the file cannot even be laid out).
inline std::vector<bool> ExpectFreeSpaceConsistent(const std::vector<std::uint8_t>& file) {
  if (file.size() < static_cast<std::size_t>(TQBXFileHeader::kPrefixSize)) {
    ADD_FAILURE() << "file of " << file.size() << " bytes";
    return {};
  }
  const std::int64_t page_size = file[TQBXFileHeader::kPageSizeOffset] |
                                 file[TQBXFileHeader::kPageSizeOffset + 1] << 8;
  const std::int64_t extent = file[TQBXFileHeader::kExtentPageCountOffset] |
                              file[TQBXFileHeader::kExtentPageCountOffset + 1] << 8;
  const std::int64_t count = Int32At(file, TQBXFileHeader::kPageCountOffset);
  const std::int64_t bits = (page_size - kDiskPageHeaderSize) * 8;
  const std::int64_t interval = extent * bits;
  // Pages grown ahead of the count may follow the counted ones.
  const std::int64_t pages_bytes = static_cast<std::int64_t>(file.size()) - TQBXFileHeader::kPrefixSize;
  if (pages_bytes < count * page_size || pages_bytes % page_size != 0) {
    ADD_FAILURE() << "file of " << file.size() << " bytes holds no " << count << " whole pages";
    return {};
  }
  const auto page_at = [&](std::int64_t page) {
    return file.data() + TQBXFileHeader::kPrefixSize + page * page_size;
  };
  const auto bit = [&](std::int64_t page, std::int64_t n) {
    return ((page_at(page)[kDiskPageHeaderSize + n / 8] >> (n % 8)) & 1) != 0;
  };
  const auto is_bitmap = [&](std::int64_t page, std::uint16_t type) {
    const std::uint8_t* header = page_at(page);
    return TQBXDiskPageHeader::HasSignature(header) &&
           TQBXDiskPageHeader::GetPageType(header) == type &&
           TQBXDiskPageHeader::GetOwner(header) == kOwnerFreeSpace &&
           TQBXDiskPageHeader::GetNextPage(header) == -1;
  };

  std::vector<bool> used(static_cast<std::size_t>(count), false);
  for (std::int64_t group = 0; group < count; group += bits) {
    if (!is_bitmap(group, PageTypeIDPFS)) {
      ADD_FAILURE() << "page " << group << " is no PFS page";
      return {};
    }
    for (std::int64_t n = 0; n < bits; ++n) {
      if (group + n < count) {
        used[group + n] = bit(group, n);
      } else if (bit(group, n)) {
        ADD_FAILURE() << "page " << group + n << " beyond the page count is marked in use";
      }
    }
    EXPECT_TRUE(used[group]) << "PFS page " << group << " is not marked in use";
  }
  for (std::int64_t start = 0; start < count; start += interval) {
    EXPECT_TRUE(is_bitmap(start + 1, PageTypeIDGAM) && used[start + 1]) << "GAM page " << start + 1;
    EXPECT_TRUE(is_bitmap(start + 2, PageTypeIDSGAM) && used[start + 2]) << "SGAM page " << start + 2;
    for (std::int64_t x = 0; x < bits && start + x * extent < count; ++x) {
      bool any = false, full = true;
      for (std::int64_t p = start + x * extent; p < start + (x + 1) * extent; ++p) {
        const bool in_use = p < count && used[p];
        any = any || in_use;
        full = full && in_use;
      }
      EXPECT_EQ(bit(start + 1, x), any) << "GAM bit of extent " << x << " at " << start;
      if (full) {
        EXPECT_TRUE(bit(start + 2, x)) << "SGAM bit of full extent " << x << " at " << start;
      }
    }
  }
  EXPECT_TRUE(used[count - 1] || (count - 1) % bits == 0) << "last page " << count - 1 << " is free";
  return used;
}

}  // namespace qbx::test
