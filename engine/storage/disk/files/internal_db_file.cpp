// Cached internal files.
#include "engine/storage/disk/files/internal_db_file.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/exception.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/files/chain_guard.h"
#include "engine/storage/disk/files/held_page.h"
#include "engine/storage/disk/files/internal_file_layout.h"
#include "engine/storage/disk/little_endian.h"

namespace qbx {

namespace {

// Stores a run of bytes in a chain of cached pages: the first page carries the file's header and
// size ahead of its content, later pages hold content alone. Reading gathers the chain into
// content_; writing lays content_ back along the chain, adding pages as the file grows and freeing
// the tail as it shrinks. To replace the content, size the buffer with SetBufferSize, fill it and
// call WriteFile. Walks run under a ChainGuard, and HeldPage hands a page back if an error cuts
// the walk short. A first_page_ of -1 means closed.
constexpr std::int32_t kClosedFileError = 30389;
constexpr std::int32_t kOpenError = 10698;
constexpr std::int32_t kSignatureError = 10644;
constexpr std::int32_t kReadSizeError = 10663;
constexpr std::int32_t kWriteSizeError = 10664;
constexpr std::int32_t kLowestFirstPage = 3;  // pages 0 to 2 are free-space bitmaps

std::int32_t NextPageOf(const TQBXPage& page) {
  return TQBXDiskPageHeader::GetNextPage(page.GetBuffer());
}
void SetNextPage(TQBXPage& page, std::int32_t next) {
  TQBXDiskPageHeader::SetNextPage(page.GetBuffer(), next);
}
std::uint16_t PageTypeOf(const TQBXPage& page) {
  return TQBXDiskPageHeader::GetPageType(page.GetBuffer());
}
void SetPageType(TQBXPage& page, std::uint16_t type) {
  TQBXDiskPageHeader::SetPageType(page.GetBuffer(), type);
}

// Where a chain page's content starts and how much it holds.
std::int32_t ContentStart(bool first) { return first ? kInternalFileHeaderSize : 0; }

// Whether a chain page already holds what a write would put there: the
// file's header when it is the first, part content bytes and the link.
bool PageHolds(const TQBXPage& page, bool first, const std::uint8_t* content, std::int32_t part,
               std::int32_t next, std::int32_t size) {
  // A changed link alone is enough to need a write, as when the file grows past its old last page.
  // On the first page a changed size does the same through the header.
  if (NextPageOf(page) != next) return false;
  const std::uint8_t* data = page.GetData();
  if (first) {
    std::uint8_t header[kInternalFileHeaderSize];
    StoreInternalFileHeader(header, size);
    if (std::memcmp(data, header, sizeof header) != 0) return false;
  }
  return std::memcmp(data + ContentStart(first), content, static_cast<std::size_t>(part)) == 0;
}

}  // namespace

TQBXInternalDBFile::TQBXInternalDBFile(TQBXPageManager& pages,
                                       const TQBXPageRereadCheck* reread_check,
                                       std::uint16_t page_type)
    : pages_(pages), reread_check_(reread_check), page_type_(page_type) {}

void TQBXInternalDBFile::CheckOpen(std::string_view operation) const {
  if (first_page_ == -1) {
    throw EQBXException::CreateFmt(kClosedFileError,
                                   "Cannot perform this operation (%s) on closed internal file",
                                   {operation});
  }
}

ChainGuard TQBXInternalDBFile::NewGuard() const {
  // The bound is the page count at this moment, so each walk needs a guard of its own.
  return ChainGuard(pages_.GetPageCount(), kOpenError, page_type_);
}

void TQBXInternalDBFile::CreateFile(std::int32_t session, std::int32_t owner) {
  read_stamps_.clear();
  HeldPage page(pages_, pages_.AddNewPage(session));
  first_page_ = page->GetPageNo();
  SetPageType(*page.get(), page_type_);
  TQBXDiskPageHeader::SetOwner(page->GetBuffer(), owner);
  StoreInternalFileHeader(page->GetData(), 0);
  page.Put();
  // Must follow the assignment of first_page_, which ResetChain puts into the page list.
  ResetChain();
}

void TQBXInternalDBFile::OpenFile(std::int32_t first_page, bool keep_loaded) {
  read_stamps_.clear();
  if (first_page < kLowestFirstPage) {
    throw EQBXException::CreateFmt(kOpenError,
                                   "Error - cannot open internal file, type = %d, pageNo = %d",
                                   {page_type_, first_page});
  }
  // No page is read here; a wrong type, signature or size shows up in the first ReadFile.
  first_page_ = first_page;
  ResetChain();
  keep_loaded_ = keep_loaded;
  loaded_ = false;
}

void TQBXInternalDBFile::ReadFile(std::int32_t session) {
  CheckOpen("ReadFile");
  // loaded_ is set only after a complete read, so a first read that failed is tried again by the
  // next call.
  if (keep_loaded_ && loaded_) return;
  page_list_.SetCount(0);
  read_stamps_.clear();
  content_.reset();
  size_ = 0;
  const std::int32_t data_size = pages_.GetPageDataSize();
  ChainGuard guard = NewGuard();
  std::int32_t size = 0;
  std::int32_t copied = 0;
  std::int32_t page_no = first_page_;
  for (bool first = true; page_no != kNoNextPage; first = false) {
    guard.Visit(page_no);
    HeldPage page(pages_, pages_.GetPage(session, page_no, reread_check_));
    guard.CheckType(page_no, PageTypeOf(*page.get()));
    page_list_.Add(page_no);
    read_stamps_.push_back({page_no, page->TrustedContentStamp()});
    const std::uint8_t* data = page->GetData();
    if (first) {
      if (std::memcmp(data, kInternalFileSignature, 4) != 0) {
        throw EQBXException::CreateFmt(kSignatureError, "Invalid signature = %s. Should be %s",
                                       {std::string_view(reinterpret_cast<const char*>(data), 4),
                                        kInternalFileSignature});
      }
      size = LoadInt32LE(data + kInternalFileSizeOffset);
      // A size of 0 leaves the loop with nothing copied and counts as a good, empty file. A
      // negative size also stops here, but then differs from copied and raises below.
      if (size < 1) break;
      // A size the whole database could not hold is damage; refuse it before
      // it sizes the buffer.
      if (ChainPageCount(size, data_size) > pages_.GetPageCount()) {
        throw EQBXException::CreateFmt(kReadSizeError, "Cannot read file. Size = %d, BytesRead = %d",
                                       {size, 0});
      }
      content_ = MakeQBXMem(static_cast<std::size_t>(size));
    }
    const std::int32_t start = ContentStart(first);
    // The first page has less room because of the header. If pages held 120 bytes and the header
    // took 20, a size of 250 would be copied as 100, 120 and 30.
    const std::int32_t part = std::min(data_size - start, size - copied);
    std::memcpy(content_.get() + copied, data + start, static_cast<std::size_t>(part));
    copied += part;
    // The link is taken while the page is still held; after Put its buffer is no longer ours to
    // read.
    page_no = NextPageOf(*page.get());
    page.Put();
    // The size decides where the content ends, so pages linked beyond it are neither visited nor
    // listed.
    if (copied == size) break;
  }
  // The chain ended before the stored size was reached. The partial buffer is dropped, and size_
  // is still 0, so no half-read content is left to use.
  if (copied != size) {
    read_stamps_.clear();
    content_.reset();
    throw EQBXException::CreateFmt(kReadSizeError, "Cannot read file. Size = %d, BytesRead = %d",
                                   {size, copied});
  }
  size_ = size;
  loaded_ = true;
}

void TQBXInternalDBFile::WriteFile(std::int32_t session) {
  read_stamps_.clear();
  CheckOpen("WriteFile");
  if (size_ == 0) {
    EmptyFile(session);
    return;
  }
  // The chain is followed as the session sees it now rather than as the
  // last read recorded it: after an earlier write or a commit in between,
  // a remembered list could name pages already given up.
  const std::int32_t data_size = pages_.GetPageDataSize();
  ChainGuard guard = NewGuard();
  page_list_.SetCount(0);
  std::int32_t written = 0;
  std::int32_t page_no = first_page_;
  guard.Visit(page_no);
  // Each round gets the following page before it finishes its own, because the link to store is
  // that page's number. Two pages are therefore held at once for part of a round.
  TQBXPage* next_page = pages_.GetPage(session, page_no, reread_check_);
  for (bool first = true;; first = false) {
    HeldPage page(pages_, next_page);
    guard.CheckType(page_no, PageTypeOf(*page.get()));
    page_list_.Add(page_no);
    const std::int32_t start = ContentStart(first);
    const std::int32_t part = std::min(data_size - start, size_ - written);
    const std::uint8_t* source = content_.get() + written;
    written += part;
    // Remembered before SetNextPage can overwrite it: on the last page this is the only way left
    // to reach the tail that must be freed.
    const std::int32_t old_next = NextPageOf(*page.get());
    const bool last = written == size_;
    std::int32_t new_next = kNoNextPage;
    next_page = nullptr;
    if (!last) {
      if (old_next == kNoNextPage) {
        next_page = pages_.AddNewPage(session);
        // The next round checks this page's type like that of any other, so it has to be set now.
        // The page is not passed to the guard, which checks links already stored in the chain.
        SetPageType(*next_page, page_type_);
      } else {
        guard.Visit(old_next);
        next_page = pages_.GetPage(session, old_next, reread_check_);
      }
      new_next = next_page->GetPageNo();
    }
    // A page that would be written over with its own bytes stays clean: the
    // commit neither journals nor writes it (a table's page map, saved after
    // every record change, mostly stays as it was).
    if (!PageHolds(*page.get(), first, source, part, new_next, size_)) {
      page->SetDirty(true);
      std::uint8_t* data = page->GetData();
      if (first) StoreInternalFileHeader(data, size_);
      std::memcpy(data + start, source, static_cast<std::size_t>(part));
      SetNextPage(*page.get(), new_next);
    }
    page.Put();
    if (last) {
      // The last page no longer links to the tail when the tail is freed. Using the same guard
      // means a damaged tail that leads back into the pages just written raises before one of them
      // is freed.
      if (old_next != kNoNextPage) FreeChainFrom(session, old_next, guard);
      break;
    }
    page_no = new_next;
  }
  if (written != size_) {
    throw EQBXException::CreateFmt(kWriteSizeError, "Cannot write file. Size = %d, BytesWrite = %d",
                                   {size_, written});
  }
}

void TQBXInternalDBFile::FreeChainFrom(std::int32_t session, std::int32_t page_no,
                                       ChainGuard& guard) {
  while (page_no != kNoNextPage) {
    guard.Visit(page_no);
    HeldPage page(pages_, pages_.GetPage(session, page_no, reread_check_));
    guard.CheckType(page_no, PageTypeOf(*page.get()));
    // The link has to be read before the page is freed. If damage turns up further along, the
    // pages before it have already been given up in this session.
    const std::int32_t next = NextPageOf(*page.get());
    page.Put();
    pages_.FreeSessionPage(session, page_no);
    page_no = next;
  }
}

std::int32_t TQBXInternalDBFile::EmptyFile(std::int32_t session) {
  read_stamps_.clear();
  CheckOpen("EmptyFile");
  ResetChain();
  ChainGuard guard = NewGuard();
  guard.Visit(first_page_);
  HeldPage page(pages_, pages_.GetPage(session, first_page_, reread_check_));
  const std::int32_t next = NextPageOf(*page.get());
  page->SetDirty(true);
  // The link is cut before the rest of the chain is freed, so the first page stays behind as a
  // complete empty file.
  SetNextPage(*page.get(), kNoNextPage);
  SetPageType(*page.get(), page_type_);
  StoreInternalFileHeader(page->GetData(), 0);
  page.Put();
  FreeChainFrom(session, next, guard);
  return -1;
}

void TQBXInternalDBFile::DeleteFile(std::int32_t session, std::int32_t first_page) {
  read_stamps_.clear();
  content_.reset();
  size_ = 0;
  page_list_.SetCount(0);
  ChainGuard guard = NewGuard();
  FreeChainFrom(session, first_page, guard);
  // Reached only once the whole chain is freed; if the walk raises, first_page_ keeps its value.
  // The chain to free comes from the argument, so the object need not be open.
  first_page_ = -1;
  loaded_ = false;
}

void TQBXInternalDBFile::SetBufferSize(std::int32_t n) {
  read_stamps_.clear();
  content_.reset();
  size_ = 0;
  // Zero or less leaves an empty buffer, and a following WriteFile then empties the file.
  if (n <= 0) return;
  content_ = MakeQBXMem(static_cast<std::size_t>(n));
  // Set after the allocation, so if that throws, the size still matches the missing buffer.
  size_ = n;
}

void TQBXInternalDBFile::ResetChain() {
  read_stamps_.clear();
  page_list_.SetCount(0);
  // The list starts with the first page, which belongs to the file even when it has no content.
  page_list_.Add(first_page_);
  content_.reset();
  size_ = 0;
}

}  // namespace qbx
