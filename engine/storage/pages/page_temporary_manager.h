// TQBXTemporaryPageManager: a page manager for temporary tables and
// temporary indexes. Page numbers below a memory quota live in an inner
// memory page manager; numbers from the quota on live in one temporary file
// at number x page size. The quota is a tenth of the memory available when
// the manager is made, in pages. Numbers below the quota are reused after
// they are freed; numbers at or above it are not.
//
// Stream form (little-endian):
//
//   the inner memory page manager's stream form
//   the bit array of used page numbers
//   int32   slot count (one more than the highest number ever given)
//   int32   quota in pages
//   uint16  page size
//   uint16  page header size (0)
//   int32   page count
//   int64   length L of the temporary file (0 when there is none)
//   L bytes the temporary file's contents
//
// Pages below the quota are resident (page_manager.h); the file's pages go
// through the cache.
//
// Thread safety: as TQBXPageManager.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/base/bits_array.h"
#include "engine/core/base/stream.h"
#include "engine/storage/pages/page_manager.h"
#include "engine/storage/pages/page_memory_manager.h"

namespace qbx {

class TQBXTemporaryPageManager : public TQBXPageManager {
 public:
  // Quota from the memory available now.
  explicit TQBXTemporaryPageManager(std::uint16_t page_size = kDefaultPageSize);
  // A fixed quota of pages (tests, callers that know better).
  TQBXTemporaryPageManager(std::uint16_t page_size, std::uint32_t quota_pages);
  ~TQBXTemporaryPageManager() override;

  // Raises 20097 for uncommitted pages and 20036 while pages are in use.
  void CloseTemporaryPages();

  void AllocatePage(TQBXPage& page) override;
  void FreePage(std::int32_t page_no) override;
  // Raises 10396 for a number not in use.
  void ReadPage(TQBXPage& page) override;
  // Raises 10397 for a number not in use.
  void WritePage(TQBXPage& page) override;
  // Short writes raise 11196 to 11201 in field order.
  void SaveToStream(TQBXStream& stream) override;
  // Short reads (or impossible figures) raise 11202 to 11207 in field order.
  void LoadFromStream(TQBXStream& stream) override;

  std::uint32_t GetQuota() const { return quota_; }
  std::int32_t GetSlotCount() const { return slot_count_; }
  bool HasTemporaryFile() const { return file_ != nullptr; }

 protected:
  const char* ClassName() const override { return "TQBXTemporaryPageManager"; }

 private:
  bool IsInUse(std::int32_t page_no) const;
  // The numbers the inner memory manager holds are resident pages.
  void KeepQuotaPagesResident();
  void MarkUsed(std::int32_t page_no);
  TQBXFileStream& File();
  void PositionFile(std::int32_t page_no);

  TQBXBitsArray used_;                           // bit n set: page n is in use
  std::int32_t slot_count_ = 0;                  // highest number ever given + 1
  std::uint32_t quota_ = 0;                      // numbers below it live in memory
  std::unique_ptr<TQBXFileStream> file_;         // pages from the quota on; made on need
  std::unique_ptr<TQBXMemoryPageManager> inner_; // pages below the quota
};

}  // namespace qbx
