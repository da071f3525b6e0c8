// The 40-byte header at the start of every disk page except B-tree pages
// (which use the whole page for their own layout), the page types and the
// owners of pages that belong to no table.
//
//   offset  size  field
//   0       4     signature "QBSP"
//   4       4     int32 reserved, 0
//   8       2     uint16 page type (TQBXPageType)
//   10      4     int32 next page of a chain, -1 for none
//   14      4     int32 reserved, 0
//   18      4     reserved, 0
//   22      4     int32 owner: a table's ID, or a TQBXPageOwner
//   26      4     int32 reserved: -1 on pages from the page cache, else 0
//   30      2     uint16 reserved, 0
//   32      8     reserved, 0
//
// Page data follows at offset 40: page size - 40 bytes.
#pragma once

#include <cstdint>

#include "engine/storage/disk/file_header.h"

namespace qbx {

enum TQBXPageType : std::uint16_t {
  PageTypeIDUnknown = 0,
  PageTypeIDEmpty = 1,
  PageTypeIDGAM = 2,
  PageTypeIDSGAM = 3,
  PageTypeIDPFS = 4,
  PageTypeIDFileSystemDirectory = 5,
  PageTypeIDActiveSessionList = 6,
  PageTypeIDTableList = 7,
  PageTypeIDTablePFSMap = 8,
  PageTypeIDTableLocks = 9,
  PageTypeIDTableDataSmall = 10,
  PageTypeIDTableDataLarge = 11,
  PageTypeIDTableRows = 12,
  PageTypeIDTablePFS = 13,
  QBXPageTypeIDTableMetadata = 14,
  QBXPageTypeIDTableMostUpdated = 15,
};

// Owners of pages outside any table (tables own their pages by table ID).
enum TQBXPageOwner : std::int32_t {
  kOwnerUnassigned = -1,
  kOwnerSystemDirectory = -2,
  kOwnerActiveSessions = -3,
  kOwnerTableList = -4,
  kOwnerFreeSpace = -5,
};

// Fixed pages of every database.
inline constexpr std::int32_t kFirstPFSPage = 0;
inline constexpr std::int32_t kFirstGAMPage = 1;
inline constexpr std::int32_t kFirstSGAMPage = 2;
inline constexpr std::int32_t kSystemDirectoryPage = 3;

struct TQBXDiskPageHeader {
  static constexpr std::int32_t kSize = kDiskPageHeaderSize;
  static constexpr std::int32_t kSignatureOffset = 0;
  static constexpr std::int32_t kSignatureSize = 4;
  static constexpr std::int32_t kPageTypeOffset = 8;
  static constexpr std::int32_t kNextPageOffset = 10;
  static constexpr std::int32_t kOwnerOffset = 22;
  static constexpr char kSignature[] = "QBSP";

  // Zeroes the 40 bytes, then writes the signature, the type, the next page
  // and the owner: the header of the bitmap pages and of locked files.
  static void WriteZeroed(std::uint8_t* header, TQBXPageType type, std::int32_t next_page,
                          std::int32_t owner);
  // Sets the fields of a page just allocated over the header the page cache
  // wrote: signature, reserved 0, type Empty, no next page, no owner.
  static void MarkAllocated(std::uint8_t* header);

  static bool HasSignature(const std::uint8_t* header);
  static std::uint16_t GetPageType(const std::uint8_t* header);
  static void SetPageType(std::uint8_t* header, std::uint16_t type);
  static std::int32_t GetNextPage(const std::uint8_t* header);
  static void SetNextPage(std::uint8_t* header, std::int32_t page_no);
  static std::int32_t GetOwner(const std::uint8_t* header);
  static void SetOwner(std::uint8_t* header, std::int32_t owner);
};

}  // namespace qbx
