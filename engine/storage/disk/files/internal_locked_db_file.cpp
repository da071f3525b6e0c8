// Locked internal files.
#include "engine/storage/disk/files/internal_locked_db_file.h"

#include <cstring>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/chain_guard.h"
#include "engine/storage/disk/files/internal_file_layout.h"
#include "engine/storage/disk/files/system_file_ids.h"
#include "engine/storage/disk/little_endian.h"

namespace qbx {

namespace {

constexpr std::int32_t kClosedFileError = 10642;
constexpr std::int32_t kOpenError = 10697;
constexpr std::int32_t kLowestFirstPage = 3;  // above the directory's page
constexpr std::int32_t kFileLockOffset = 0;   // first byte of the first page's header
// CheckRange picks from these by index: 0 for a negative argument or a first byte beyond the
// chain, 1 for a last byte beyond the chain, 2 for a range that passes the content size.
constexpr std::int32_t kReadCodes[3] = {10647, 10648, 10649};
constexpr std::int32_t kWriteCodes[3] = {10651, 10652, 10653};
constexpr std::int32_t kRegionCodes[3] = {10658, 10659, 10660};
constexpr std::int32_t kReadError = 10650;
constexpr std::int32_t kWriteError = 10654;

using PageManagerScope = TQBXLockScope<TQBXDiskPageManager>;

}  // namespace

TQBXInternalLockedDBFile::TQBXInternalLockedDBFile(TQBXDiskPageManager& pages,
                                                   std::uint16_t page_type)
    : pages_(pages), page_type_(page_type) {}

void TQBXInternalLockedDBFile::CheckOpen(std::string_view operation) const {
  if (first_page_ == -1) {
    throw EQBXException::CreateFmt(kClosedFileError,
                                   "Cannot perform this operation (%s) on closed internal file",
                                   {operation});
  }
}

// The page count comes from size plus the 12-byte file header: with 4000 data bytes a page, size
// 10000 gives (10012 + 3999) / 4000 = 3 pages. One scope covers the allocation and the writing of
// the whole chain.
std::int32_t TQBXInternalLockedDBFile::CreateFile(std::int64_t size, std::int32_t owner) {
  const std::int32_t data_size = pages_.GetPageDataSize();
  const std::int64_t count = ChainPageCount(size, data_size);
  std::vector<std::uint8_t> header(kDiskPageHeaderSize);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(data_size));
  PageManagerScope scope(pages_);
  const std::int32_t first_page = pages_.AllocatePageNumber();
  std::int32_t page = first_page;
  for (std::int64_t i = 0; i < count; ++i) {
    // The next page number is taken before this page is written, because this page's header stores
    // the link; the last page gets -1.
    const std::int32_t next = i < count - 1 ? pages_.AllocatePageNumber() : kNoNextPage;
    TQBXDiskPageHeader::WriteZeroed(header.data(), static_cast<TQBXPageType>(page_type_), next,
                                    owner);
    // Offsets count from the start of the data area, so the page header is addressed by a negative
    // one.
    pages_.WritePageData(header.data(), page, kDiskPageHeaderSize, -kDiskPageHeaderSize);
    // The buffer is reused for each page; without the clearing, the second page would repeat the
    // first page's file header.
    std::fill(data.begin(), data.end(), 0);
    if (i == 0) StoreInternalFileHeader(data.data(), static_cast<std::int32_t>(size));
    pages_.WritePageData(data.data(), page, data_size, 0);
    page = next;
  }
  // Drops any chain the object was open on before; the new file has to be opened through the
  // returned page number.
  first_page_ = -1;
  size_ = 0;
  page_list_.SetCount(0);
  return first_page;
}

void TQBXInternalLockedDBFile::OpenFile(std::int32_t first_page) {
  // Only the wait that ran out is turned into an exception here; ReadChain itself raises for a bad
  // chain.
  if (ReadChain(first_page) == OpenResult::kFileLocked) {
    throw EQBXException::CreateFmt(kOpenError,
                                   "Error - cannot open internal file, type = %d, pageNo = %d",
                                   {page_type_, first_page});
  }
}

// False stands for a held file lock alone: a wrong page type, signature, size or chain still
// raises.
bool TQBXInternalLockedDBFile::TryOpenFile(std::int32_t first_page) {
  return ReadChain(first_page) == OpenResult::kOpened;
}

bool TQBXInternalLockedDBFile::ChainStillCurrent() {
  std::int32_t counter = 0;
  // A counter that could not be read, then or now, counts as a change, so the chain is read again.
  return chain_counter_known_ && pages_.PeekFileStateCounter(counter) && counter == chain_counter_;
}

TQBXInternalLockedDBFile::OpenResult TQBXInternalLockedDBFile::ReadChain(std::int32_t first_page) {
  // A kept chain reads nothing: the file lock is for whoever locks next.
  if (first_page_ != -1 && first_page == first_page_ && ChainStillCurrent()) {
    return OpenResult::kOpened;
  }
  // Closing first, and setting first_page_ only after the whole walk, leaves the object closed
  // when anything below raises. Page numbers collected up to that point stay in the list until the
  // next CloseFile.
  CloseFile();
  if (first_page <= kLowestFirstPage) {
    throw EQBXException::CreateFmt(kOpenError,
                                   "Error - cannot open internal file, type = %d, pageNo = %d",
                                   {page_type_, first_page});
  }
  // The file lock marks a read-modify-write in progress; wait for it, but
  // only as long as any other lock of the database would.
  const bool unlocked = RetryLock(
      pages_.GetLockParams(),
      [&] {
        // The scope ends with each attempt, so this code does not hold the page manager between
        // attempts.
        PageManagerScope scope(pages_);
        return !pages_.IsPageByteLocked(first_page, kFileLockOffset);
      },
      pages_.GetSleep());
  if (!unlocked) {
    CloseFile();
    return OpenResult::kFileLocked;
  }

  const std::int32_t data_size = pages_.GetPageDataSize();
  PageManagerScope scope(pages_);
  // Read before the chain: a commit during the read shows as a change.
  chain_counter_known_ = pages_.PeekFileStateCounter(chain_counter_);
  ChainGuard guard(pages_.GetPageCount(), kOpenError, page_type_);
  std::uint8_t head[kDiskPageHeaderSize + kInternalFileHeaderSize];
  std::int64_t expected = 1;  // pages the size needs, known after the first page
  std::int64_t size = 0;
  for (std::int32_t page = first_page; page != kNoNextPage;) {
    guard.Visit(page);
    // The first page passes because expected starts at 1 while the list is empty. Once the size
    // has set expected to 3, say, a fourth page raises here before it is read.
    if (page_list_.Count() >= expected) guard.Raise(page);  // longer than its size needs
    const bool first = page == first_page;
    // One read fetches the page header and, on the first page, the file header that follows it;
    // head has room for both.
    const std::int32_t length = kDiskPageHeaderSize + (first ? kInternalFileHeaderSize : 0);
    pages_.ReadPageData(head, page, length, -kDiskPageHeaderSize);
    const std::uint16_t type = TQBXDiskPageHeader::GetPageType(head);
    if (type != page_type_) {
      throw EQBXException::CreateFmt(10643, "Error - invalid page type = %d instead of %d, pageNo = %d",
                                     {type, page_type_, page});
    }
    if (first) {
      const std::uint8_t* file_header = head + kDiskPageHeaderSize;
      if (std::memcmp(file_header, kInternalFileSignature, 4) != 0) {
        throw EQBXException::CreateFmt(
            10644, "Invalid signature = %s. Should be %s",
            {std::string_view(reinterpret_cast<const char*>(file_header), 4), kInternalFileSignature});
      }
      size = LoadInt32LE(file_header + kInternalFileSizeOffset);
      expected = ChainPageCount(size, data_size);
      // A size of 0 is refused like a negative one, so an open file has at least one content byte.
      if (size <= 0 || expected > pages_.GetPageCount()) {
        throw EQBXException::CreateFmt(10645, "Error - invalid file size = %d", {size});
      }
    }
    page_list_.Add(page);
    page = TQBXDiskPageHeader::GetNextPage(head);
  }
  if (page_list_.Count() != expected) guard.Raise(first_page);  // shorter than its size needs
  first_page_ = first_page;
  size_ = size;
  return OpenResult::kOpened;
}

// Releases no byte lock. UnlockFile and UnlockByte raise on a closed object, so locks have to be
// given up before this call.
void TQBXInternalLockedDBFile::CloseFile() {
  first_page_ = -1;
  size_ = 0;
  page_list_.SetCount(0);
}

void TQBXInternalLockedDBFile::DeleteFile() {
  CheckOpen("DeleteFile");
  // The pages are known only from page_list_, so they are given up before CloseFile empties it.
  for (std::int32_t i = 0; i < page_list_.Count(); ++i) {
    pages_.FreeSessionPage(kSystemSession, page_list_[i]);
  }
  CloseFile();
}

// Answers an index into page_list_, not a page number, and does not test it against the list; the
// range has to be checked before the index is used.
std::int32_t TQBXInternalLockedDBFile::PageIndexOf(std::int64_t position) const {
  return static_cast<std::int32_t>(ChainPageIndex(position, pages_.GetPageDataSize()));
}

// With 4000 data bytes a page, content byte 5000 sits at 5012 in the chain: list index 1, data
// offset 1012. The result is that page's file offset plus the page header size plus 1012.
std::int64_t TQBXInternalLockedDBFile::FilePositionOf(std::int64_t position) const {
  return pages_.PageOffset(page_list_[PageIndexOf(position)]) + kDiskPageHeaderSize +
         ChainDataOffset(position, pages_.GetPageDataSize());
}

// A count of 0 passes as long as position lies in the chain and not past the size. Writes and lock
// tests share the message, so the code tells which kind of access failed.
void TQBXInternalLockedDBFile::CheckRange(std::int64_t position, std::int32_t count,
                                          const std::int32_t codes[3]) const {
  const std::int64_t pages = page_list_.Count();
  std::int32_t failed = 0;
  if (position < 0 || count < 0 || ChainPageIndex(position, pages_.GetPageDataSize()) >= pages) {
    failed = codes[0];
  } else if (position + count > size_) {
    // Tested before the last page: a range one byte past a size that ends
    // a page's data area is refused for the size.
    failed = codes[2];
  } else if (ChainPageIndex(position + count - 1, pages_.GetPageDataSize()) >= pages) {
    failed = codes[1];
  }
  if (failed != 0) {
    throw EQBXException::CreateFmt(
        failed, "Cannot read from file. Position = %d, Count = %d, PageCount = %d, FSize = %d",
        {position, count, pages, size_});
  }
}

// Splits the range at page ends. With 4000 data bytes a page, position 3980 and count 100 give two
// calls: offset 3992, length 8, done 0, then offset 0, length 92, done 8 on the next page. A count
// of 0 makes no call.
template <typename Part>
void TQBXInternalLockedDBFile::ForEachPart(std::int64_t position, std::int32_t count,
                                           Part part) const {
  const std::int32_t data_size = pages_.GetPageDataSize();
  std::int32_t done = 0;
  while (done < count) {
    const std::int64_t at = position + done;
    const std::int32_t offset = ChainDataOffset(at, data_size);
    const std::int32_t length = std::min(count - done, data_size - offset);
    part(page_list_[PageIndexOf(at)], offset, length, done);
    done += length;
  }
}

void TQBXInternalLockedDBFile::DirectReadBuffer(void* buffer, std::int32_t count,
                                                std::int64_t position) {
  CheckOpen("DirectReadBuffer");
  CheckRange(position, count, kReadCodes);
  // Held over all parts, so no other user of the page manager's critical section gets in between
  // the pages of one read.
  PageManagerScope scope(pages_);
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  ForEachPart(position, count, [&](std::int32_t page, std::int32_t offset, std::int32_t length,
                                   std::int32_t done) {
    pages_.ReadPageBytes(bytes + done, page, length, offset, kReadError);
  });
}

void TQBXInternalLockedDBFile::DirectWriteBuffer(const void* buffer, std::int32_t count,
                                                 std::int64_t position) {
  CheckOpen("DirectWriteBuffer");
  // The range must lie within the existing size, so a write never grows the file.
  CheckRange(position, count, kWriteCodes);
  PageManagerScope scope(pages_);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  ForEachPart(position, count, [&](std::int32_t page, std::int32_t offset, std::int32_t length,
                                   std::int32_t done) {
    pages_.WritePageBytes(bytes + done, page, length, offset, kWriteError);
  });
}

bool TQBXInternalLockedDBFile::LockFile() {
  CheckOpen("LockFile");
  PageManagerScope scope(pages_);
  // This is the byte ReadChain tests before it walks the chain, so holding it keeps others from
  // opening the file afresh. No retry is added here; the caller has to act on a false answer.
  return pages_.LockPageByte(first_page_, kFileLockOffset);
}

bool TQBXInternalLockedDBFile::UnlockFile() {
  CheckOpen("UnlockFile");
  PageManagerScope scope(pages_);
  return pages_.UnlockPageByte(first_page_, kFileLockOffset);
}

// The sign is tested before the page index is computed. With size 100 and 4000 data bytes a page,
// position 3987 passes for kPageList, as 3987 + 12 = 3999 is still on page index 0, but fails for
// kContent; 3988 fails for both.
void TQBXInternalLockedDBFile::CheckBytePosition(std::int32_t code, std::int64_t position,
                                                 ByteRange range) const {
  if (position >= 0 && PageIndexOf(position) < page_list_.Count() &&
      (range == ByteRange::kPageList || position < size_)) {
    return;
  }
  throw EQBXException::CreateFmt(
      code, "Cannot access byte in the file. Position = %d, Count = %d, PageCount = %d, FSize = %d",
      {position, 1, page_list_.Count(), size_});
}

bool TQBXInternalLockedDBFile::LockByte(std::int64_t position) {
  CheckOpen("LockByte");
  // Has to come before FilePositionOf, which indexes page_list_ without a test. Locking demands a
  // content byte, while unlocking and testing accept the rest of the last page too.
  CheckBytePosition(10655, position, ByteRange::kContent);
  PageManagerScope scope(pages_);
  return pages_.GetDatabaseFile().LockByte(1, FilePositionOf(position));
}

bool TQBXInternalLockedDBFile::UnlockByte(std::int64_t position) {
  CheckOpen("UnlockByte");
  CheckBytePosition(10656, position, ByteRange::kPageList);
  PageManagerScope scope(pages_);
  return pages_.GetDatabaseFile().UnlockByte(1, FilePositionOf(position));
}

bool TQBXInternalLockedDBFile::IsByteLocked(std::int64_t position) {
  CheckOpen("IsByteLocked");
  CheckBytePosition(10657, position, ByteRange::kPageList);
  PageManagerScope scope(pages_);
  return pages_.GetDatabaseFile().IsByteLocked(FilePositionOf(position));
}

bool TQBXInternalLockedDBFile::IsRegionLocked(std::int64_t position, std::int32_t count) {
  CheckOpen("IsRegionLocked");
  if (count <= 0) {
    throw EQBXException::CreateFmt(10729, "Invalid item count - ItemCount = %d", {count});
  }
  CheckRange(position, count, kRegionCodes);
  PageManagerScope scope(pages_);
  bool locked = false;
  ForEachPart(position, count, [&](std::int32_t page, std::int32_t offset, std::int32_t length,
                                   std::int32_t) {
    // ForEachPart cannot be stopped early, so the flag spares the remaining parts their system
    // call once a lock is found. Each part covers data bytes only, which leaves out the headers of
    // the pages in between.
    if (!locked) {
      locked = pages_.GetDatabaseFile().IsRegionLocked(
          length, pages_.PageOffset(page) + kDiskPageHeaderSize + offset);
    }
  });
  return locked;
}

bool TQBXInternalLockedDBFile::IsFileLockedElsewhere() {
  CheckOpen("IsFileLocked");
  PageManagerScope scope(pages_);
  return pages_.GetDatabaseFile().IsRegionLockedElsewhere(
      1, pages_.PageOffset(first_page_) + kFileLockOffset);
}

// The tested span also takes in the rest of the page header and the 12-byte file header, so true
// means only that a lock may concern the caller, while false rules one out.
bool TQBXInternalLockedDBFile::MayBeLockedElsewhereFromFileLock(std::int32_t count) {
  CheckOpen("IsRegionLocked");
  if (count <= 0) {
    throw EQBXException::CreateFmt(10729, "Invalid item count - ItemCount = %d", {count});
  }
  CheckRange(0, count, kRegionCodes);
  PageManagerScope scope(pages_);
  const std::int64_t first = FilePositionOf(0);
  const std::int64_t last = FilePositionOf(count - 1);
  // Content that runs onto a second page cannot be covered by one span from the file lock, so the
  // cautious answer is given without asking.
  if (PageIndexOf(count - 1) != 0 || last - first != count - 1) return true;
  const std::int64_t file_lock = pages_.PageOffset(first_page_) + kFileLockOffset;
  // The length runs from the file lock through the last content byte: the page header size plus 12
  // plus count.
  return pages_.GetDatabaseFile().IsRegionLockedElsewhere(last + 1 - file_lock, file_lock);
}

bool TQBXInternalLockedDBFile::IsRegionLockedBesides(std::int64_t position, std::int32_t count,
                                                     const std::vector<std::int64_t>& skipped) {
  CheckOpen("IsRegionLocked");
  if (count <= 0) {
    throw EQBXException::CreateFmt(10729, "Invalid item count - ItemCount = %d", {count});
  }
  CheckRange(position, count, kRegionCodes);
  PageManagerScope scope(pages_);
  // Within one page, content bytes are consecutive in the file, so a single question covers the
  // region and the skipped bytes only need translating to file positions.
  if (PageIndexOf(position) == PageIndexOf(position + count - 1)) {
    std::vector<std::int64_t> skipped_in_file;
    for (const std::int64_t byte : skipped) {
      if (byte >= position && byte < position + count) skipped_in_file.push_back(FilePositionOf(byte));
    }
    return pages_.GetDatabaseFile().IsRegionLockedBesides(count, FilePositionOf(position),
                                                         skipped_in_file);
  }
  // Across pages: each run between skipped bytes on its own.
  std::int64_t from = position;
  // With 4000 data bytes a page, position 3980, count 20 and skipped 3985 and 3990, the runs asked
  // about are 3980 to 3984, 3986 to 3989 and 3991 to 3999.
  for (const std::int64_t byte : skipped) {
    // This is why skipped must ascend: given 3990 before 3985, the first run would already include
    // 3985, and a lock there would count.
    if (byte < from || byte >= position + count) continue;
    // IsRegionLocked enters the page manager's critical section while scope still holds it, so
    // this relies on the section being re-entrant.
    if (byte > from && IsRegionLocked(from, static_cast<std::int32_t>(byte - from))) return true;
    from = byte + 1;
  }
  // When the last byte of the region is skipped, from equals the end; the comparison then avoids a
  // call with count 0, which would raise 10729.
  return from < position + count &&
         IsRegionLocked(from, static_cast<std::int32_t>(position + count - from));
}

}  // namespace qbx
