// TQBXDatabaseFreeSpaceManager: which page numbers of a database file are
// in use, kept in three kinds of bitmap pages inside the file. Offers the
// layout of a new file, allocation (growing the file when no free page
// fits), freeing (shrinking the file when its last pages become free) and
// the count of free pages. Every operation works on the file directly,
// bypassing the page cache, and holds the State lock for its whole run as
// one write unit of the page manager (journaled: a process killed half-way
// leaves the bitmaps as they were before the operation).
//
// D = page size - 40 (data bytes of a page), B = 8 x D bits per bitmap page,
// E = extent page count (divides B), I = E x B pages per interval:
//
//   PFS group   B pages from a multiple of B; its first page is its PFS page:
//               bit n set = page (group start + n) is in use.
//   interval i  pages i x I .. i x I + I - 1, extents 0 .. B - 1 of E pages;
//               starts [PFS][GAM][SGAM]:
//   GAM  page i x I + 1: bit n set = extent n of the interval has a page in use
//   SGAM page i x I + 2: bit n set = extent n is full (all E pages in use)
//
//   file:  | PFS | GAM | SGAM | data ... | PFS | data ... | ... | PFS | GAM | SGAM | ...
//          0     1     2                 B                      I
//
// Bit n of a bitmap is bit n mod 8 of data byte n div 8. A bitmap page has
// the page header with type PFS (4), GAM (2) or SGAM (3), next page -1,
// owner -5 and every other header byte zero.
//
// Invariants between operations (the State lock held by nobody):
//   1. PFS bits are set exactly for the pages in use below the page count;
//      every bitmap page is in use;
//   2. a GAM bit is set exactly when its extent has a page in use;
//   3. a full extent has its SGAM bit set (a set bit may be stale: the
//      search then grows the file instead of looking further);
//   4. the file's last page is in use, or is a PFS page of its own.
//
// Thread safety: no lock of its own; each operation holds the page
// manager's critical section through its write unit (LockStateForWrite
// keeps it), so its buffers serve one thread at a time, whoever calls.
// Between processes the State lock serialises it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/storage/disk/lock_retry.h"

namespace qbx {

class TQBXDiskPageManager;

enum class TQBXBitmapKind : std::int32_t { kPFS = 0, kGAM = 1, kSGAM = 2 };

class TQBXDatabaseFreeSpaceManager {
 public:
  TQBXDatabaseFreeSpaceManager(TQBXDiskPageManager& manager, const TQBXLockParams& lock_params,
                               TQBXSleepFunction sleep);
  TQBXDatabaseFreeSpaceManager(const TQBXDatabaseFreeSpaceManager&) = delete;
  TQBXDatabaseFreeSpaceManager& operator=(const TQBXDatabaseFreeSpaceManager&) = delete;

  // Refuses an extent page count below 4 (50028) or one that does not divide
  // the bits of a bitmap page of usable_page_size bytes (50029).
  static void CheckExtentPageCount(std::int32_t usable_page_size, std::int32_t extent_page_count);

  // Lays out pages 0 (PFS), 1 (GAM) and 2 (SGAM) of a new file.
  void InitFreeSpace();
  // A page number now marked in use; the file grows when no free page fits.
  std::int32_t AllocatePageNumber();
  // Marks the page free and shrinks the file when its tail became free.
  // Raises 50001 for a PFS page or a page beyond the file.
  void FreePageNumber(std::int32_t page_no);
  // Free pages below the page count.
  std::int32_t GetFreePageCount();

  // Loads a bitmap page's data into the kind's buffer; a page that is not a
  // bitmap page of that kind raises 50015, 50016, 50017 (10726, 10727,
  // 10728 in an encrypted database).
  void ReadMapPage(std::int32_t page_no, TQBXBitmapKind kind);
  // ReadMapPage unless the kind's buffer holds that page as the file holds
  // it now, read or written by the running operation.
  void LoadMapPage(std::int32_t page_no, TQBXBitmapKind kind);
  // Writes a fresh bitmap page header and the kind's buffer as the page.
  void WriteMapPage(std::int32_t page_no, TQBXBitmapKind kind);

 private:
  // Raises first_code + kind when header is not a bitmap page header of kind.
  void CheckMapPageHeader(const std::uint8_t* header, std::int32_t page_no, TQBXBitmapKind kind,
                          std::int32_t first_code);
  // The geometry of the file as its header stands now.
  struct Layout {
    std::int32_t data_size;       // D
    std::int32_t bits;            // B
    std::int32_t extent;          // E
    std::int64_t interval;        // I
    std::int32_t page_count;      // C
    std::int32_t pfs_pages;       // P: PFS groups begun
    std::int32_t intervals;       // N: intervals begun
  };

  template <typename Operation>
  auto RunLocked(std::int32_t lock_code, std::int32_t unlock_code, Operation&& operation);
  Layout ReadLayout();
  std::uint8_t* Buffer(TQBXBitmapKind kind);
  void ClearBuffers();
  bool Bit(TQBXBitmapKind kind, std::int64_t bit, std::int32_t range_code);
  void SetBit(TQBXBitmapKind kind, std::int64_t bit, bool value, std::int32_t range_code);
  [[noreturn]] void RaiseBitNo(std::int32_t code, std::int64_t bit);
  std::int32_t AllocateLocked();
  // Whether AddNewPages starts a new PFS group whatever the last one holds.
  enum class NewGroup { kAlways, kWhenLastIsFull };
  // Grows the file by the page handed out (and the bitmap pages a new group
  // or interval needs). pfs_page_read: the last group's PFS page when the
  // caller has read it into its buffer already.
  std::int32_t AddNewPages(const Layout& layout, std::int32_t interval_index, NewGroup group,
                           std::optional<std::int32_t> pfs_page_read);
  void FreeLocked(std::int32_t page_no);
  void TrimFreeTail();
  std::int32_t CountFreeLocked();

  TQBXDiskPageManager& manager_;  // owns this manager
  TQBXLockParams lock_params_;    // tries for the State lock
  TQBXSleepFunction sleep_;       // the wait between tries
  QBXMemPtr pfs_;                 // D bytes: the PFS page being worked on
  QBXMemPtr gam_;                 // D bytes: the GAM page being worked on
  QBXMemPtr sgam_;                // D bytes: the SGAM page being worked on
  std::int32_t buffer_size_ = 0;  // D when the buffers were made
  // Each kind's bitmap page as the running operation last read it, header
  // and data, before any change.
  struct ReadImage {
    std::int32_t page_no = -1;  // -1: none read in this operation
    std::vector<std::uint8_t> bytes;
  };
  std::array<ReadImage, 3> read_images_;  // by TQBXBitmapKind
  // By TQBXBitmapKind, the page each buffer holds as the file holds it now;
  // -1 outside an operation and for a buffer being built.
  std::array<std::int32_t, 3> held_{-1, -1, -1};
};

}  // namespace qbx
