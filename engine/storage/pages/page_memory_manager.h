// TQBXMemoryPageManager: a page manager that keeps every page in process
// memory (memory tables and their indexes). Pages borrow the manager's
// buffers, so nothing is copied on read or write; only a page whose buffer
// was enlarged (a B-tree page between overflow and split) owns a copy that
// WritePage copies back.
//
// Stream form (little-endian):
//
//   offset  width               field
//   0       4                   int32 capacity C (page numbers covered)
//   4       4                   int32 highest page number used
//   8       4                   int32 growth step (50)
//   12      2                   uint16 page size P
//   14      2                   uint16 page header size (0)
//   16      4                   int32 page count (pages in use)
//   20      8 + ceil(C / 8)     bit array of used page numbers
//   ...     C x P               every page buffer in page-number order
//
// Every page is resident (page_manager.h): found by its number, never
// evicted or read twice.
//
// Thread safety: as TQBXPageManager; every store operation runs under the
// cache's critical section (none when the owner serialises calls).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/base/bits_array.h"
#include "engine/core/base/memory_manager.h"
#include "engine/storage/pages/page_manager.h"

namespace qbx {

class TQBXMemoryPageManager : public TQBXPageManager {
 public:
  static constexpr std::int32_t kGrowthStep = 50;

  explicit TQBXMemoryPageManager(std::uint16_t page_size = kDefaultPageSize);
  ~TQBXMemoryPageManager() override;

  // Raises 20097 for uncommitted pages and 20023 while pages are in use.
  void CloseMemoryPages();

  // Gives the lowest free number (or the next one) and borrows its buffer.
  // Raises 20037 for a number already in use.
  void AllocatePage(TQBXPage& page) override;
  void FreePage(std::int32_t page_no) override;
  // Raises 10392 for a number not in use.
  void ReadPage(TQBXPage& page) override;
  // Raises 10393 for a number not in use.
  void WritePage(TQBXPage& page) override;
  // Short writes raise 10362 to 10368 in field order.
  void SaveToStream(TQBXStream& stream) override;
  // Short reads raise 10369 to 10375 in field order; so do figures that
  // cannot be right (negative, more bytes than the stream holds, or pages
  // with less than kMinPageDataSize bytes past their header).
  void LoadFromStream(TQBXStream& stream) override;

  std::int32_t GetCapacity() const { return page_capacity_; }
  std::int32_t GetHighestPage() const { return highest_; }

 protected:
  const char* ClassName() const override { return "TQBXMemoryPageManager"; }

 private:
  bool IsInUse(std::int32_t page_no) const;
  void GrowBuffers(std::int32_t count);

  TQBXBitsArray used_;                 // bit n set: page n is in use
  std::int32_t page_capacity_ = 0;     // page numbers the bit array covers
  std::int32_t highest_ = -1;          // highest page number ever used
  std::vector<QBXMemPtr> buffers_;     // one page-size buffer per page number handed out
};

}  // namespace qbx
