// One page of a page manager's cache (TQBXPage) and the base of the objects
// that interpret a page's bytes (TQBXPageController).
//
// A page buffer starts with the page header of the disk pages; a new buffer
// gets this initial header (managers with a header size of 0 treat these
// bytes as data that the page's user overwrites):
//
//   offset  width  initial value
//   0       4      "QBSP" signature
//   4       4      int32 0
//   8       2      uint16 0
//   10      4      int32 -1
//   14      4      int32 0
//   18      4      0
//   22      4      int32 -1
//   26      4      int32 -1
//   30      2      uint16 0
//   32      8      zero
//
// A page either owns its buffer (taken from its manager's PageBufferPool
// when the manager keeps one and it has room, else allocated from
// TQBXMemoryManager; given back or freed with the page) or borrows one kept
// by a memory page manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "engine/core/base/memory_manager.h"
#include "engine/storage/pages/page_buffer_pool.h"

namespace qbx {

class TQBXPageManager;
class PageList;

class TQBXPage {
 public:
  explicit TQBXPage(TQBXPageManager* manager);
  ~TQBXPage();
  TQBXPage(const TQBXPage&) = delete;
  TQBXPage& operator=(const TQBXPage&) = delete;

  std::uint8_t* GetBuffer() const { return buffer_; }
  std::uint16_t GetHeaderSize() const { return header_size_; }
  std::uint16_t GetPageSize() const { return page_size_; }
  // The bytes after the page header.
  std::uint8_t* GetData() const { return buffer_ == nullptr ? nullptr : buffer_ + header_size_; }
  std::int32_t GetDataSize() const { return page_size_ - header_size_; }
  // Bytes the buffer holds: the page size, or more after EnlargeBuffer.
  std::size_t GetBufferSize() const { return buffer_size_; }

  // Writes the initial page header. REQUIRES: a buffer of at least 40 bytes.
  void InitPageHeader();
  // Replaces the buffer by a new owned zero-filled one with the initial header.
  void AllocBuffer();
  // Replaces the buffer by a new owned one whose bytes are left as they
  // come: for a read that fills the whole page (or raises) right after.
  void AllocBufferForRead();
  void FreeBuffer();
  // Lets the page use a buffer that someone else keeps (never freed here).
  void BorrowBuffer(std::uint8_t* buffer);
  // Grows the buffer to size bytes keeping its bytes; a borrowed or pooled
  // buffer is replaced by an owned heap copy. Raises 20038 without a buffer,
  // 20039 below the page size, 30014 when the buffer's guard words were
  // overwritten (the page is then left without a buffer).
  void EnlargeBuffer(std::size_t size);
  // A copy of the page's bytes as the store held them when they were last
  // read or written, kept while the cache keeps such images
  // (TQBXPageManager::SetKeepsStoredImages): a commit journals it as the
  // page's old image without reading the store again. Null when none is
  // kept. The copy is taken when the bytes come from the store, when a
  // commit writes a page the commit before wrote too, or when a page whose
  // copy was deferred is next taken for a change, so it holds none of what
  // a user of the page changes before marking it dirty.
  const std::uint8_t* GetStoredImage() const {
    return pooled_image_ != nullptr ? pooled_image_.get() : stored_image_.get();
  }
  // Copies the page's first GetPageSize() bytes as its stored image.
  void KeepStoredImage();
  // Drops the image; none is taken later either.
  void DropStoredImage() {
    stored_image_.reset();
    pooled_image_.reset();
    image_deferred_ = false;
  }
  // For bytes just read from or written to the store: their image is taken
  // only if the page is taken again, unused and clean, for a use that may
  // change it (TQBXPageUse), so that a page only ever read never copies them.
  void DeferStoredImage() {
    stored_image_.reset();
    pooled_image_.reset();
    image_deferred_ = true;
  }
  bool DefersStoredImage() const { return image_deferred_; }
  // The cache's count of page-writing commits when one last wrote the page
  // (TQBXPageManager::CommitSessionPages); 0 when none has.
  std::uint64_t GetWrittenInCommit() const { return written_in_commit_; }
  void SetWrittenInCommit(std::uint64_t commit) { written_in_commit_ = commit; }
  // Reads the page again when the store's state counter moved since it was read.
  void Revalidate();
  // Revalidate against counter, the store's state counter as just read.
  void RevalidateAt(std::int32_t counter);

  TQBXPageManager* GetManager() const { return manager_; }
  std::int32_t GetPageNo() const { return page_no_; }
  void SetPageNo(std::int32_t page_no) { page_no_ = page_no; }
  bool OwnsBuffer() const { return owns_buffer_; }
  bool IsDirty() const { return dirty_; }
  void SetDirty(bool dirty) {
    if (dirty != dirty_) NewContentStamp();
    dirty_ = dirty;
  }
  // A number, unique in the process, that names the page's bytes while the
  // page is clean and taken once: a reader that saw it before may trust what
  // it worked out from the bytes then. 0 when no stamp can be trusted: the
  // page is dirty or held twice (a writer may be between its changes and its
  // dirty mark), or it borrows a buffer that another page object may share.
  // A new stamp comes with a new page, a buffer, a read from the store and
  // every change of the dirty mark.
  std::uint64_t TrustedContentStamp() const {
    return dirty_ || use_count_ != 1 || !owns_buffer_ ? 0 : content_stamp_;
  }
  // Whether the page, clean and owning its buffer, still holds the bytes a
  // reader saw under stamp (a TrustedContentStamp answer, 0 never matches).
  bool StillHolds(std::uint64_t stamp) const {
    return stamp != 0 && stamp == content_stamp_ && !dirty_ && owns_buffer_;
  }
  std::int32_t GetUseCount() const { return use_count_; }
  void SetUseCount(std::int32_t count) { use_count_ = count; }
  std::int32_t GetSessionID() const { return session_id_; }
  void SetSessionID(std::int32_t session) { session_id_ = session; }
  std::int32_t GetStateCounter() const { return state_counter_; }
  void SetStateCounter(std::int32_t counter) { state_counter_ = counter; }
  // Where the page stands in its list's order: valid while GetList() names
  // the list, so that moving or removing the page needs no lookup.
  using ListPosition = std::list<std::unique_ptr<TQBXPage>>::iterator;
  PageList* GetList() const { return list_; }
  ListPosition GetListPosition() const { return list_position_; }
  void SetList(PageList* list, ListPosition position = {}) {
    list_ = list;
    list_position_ = position;
  }
  // A resident page is kept by its manager by number, in no list, for as
  // long as its number is in use.
  bool IsResident() const { return resident_; }
  void SetResident(bool resident) { resident_ = resident; }
  // A resident page waiting in a session's changes for commit or rollback.
  bool IsAwaitingCommit() const { return awaiting_commit_; }
  void SetAwaitingCommit(bool awaiting) { awaiting_commit_ = awaiting; }
  // Taken again while cached: the cache keeps it over pages used once.
  bool IsReused() const { return reused_; }
  void SetReused(bool reused) { reused_ = reused; }

 private:
  // The cache's pool when its buffers are of the page's size; else null.
  PageBufferPool* PoolOfThisSize() const;
  // A buffer of the page size for the page to own, pooled when it can be.
  void TakeOwnedBuffer(bool zeroed);
  void AdoptBuffer(QBXMemPtr fresh);
  // Points the page at a buffer of the page size it just came to own.
  void UseOwnedBuffer(std::uint8_t* buffer);
  // Drops the owned buffer, giving a pooled one back; answers whether its
  // guard words were intact.
  bool ReleaseOwned() noexcept;
  void NewContentStamp();

  TQBXPageManager* manager_;       // the cache the page belongs to
  std::int32_t page_no_ = -1;      // -1 until the manager gives a number
  std::uint8_t* buffer_ = nullptr; // owned_.get(), pooled_.get() or a borrowed block
  QBXMemPtr owned_;                // the buffer when the page owns a heap block
  PooledBufferPtr pooled_;         // the buffer when the page owns a pooled one
  QBXMemPtr stored_image_;         // see GetStoredImage, when it is a heap block
  PooledBufferPtr pooled_image_;   // see GetStoredImage, when it is a pooled buffer
  std::size_t buffer_size_ = 0;    // bytes at buffer_
  bool owns_buffer_ = true;
  bool dirty_ = false;
  bool resident_ = false;
  bool awaiting_commit_ = false;
  bool reused_ = false;
  bool image_deferred_ = false;    // see DeferStoredImage
  std::int32_t use_count_ = 0;     // GetPage/AddNewPage calls not yet put back
  PageList* list_ = nullptr;       // shared list or a session's page list
  ListPosition list_position_{};   // in list_, when not null
  std::int32_t session_id_ = -1;   // the session using the page
  std::int32_t state_counter_ = 0; // store state when the bytes were read or written
  std::uint64_t content_stamp_ = 0; // see TrustedContentStamp
  std::uint64_t written_in_commit_ = 0;  // see GetWrittenInCommit
  std::uint16_t header_size_;      // copied from the manager
  std::uint16_t page_size_;        // copied from the manager
};

// Base of the objects that interpret the bytes of one page.
class TQBXPageController {
 public:
  explicit TQBXPageController(TQBXPage* page) : page_(page) {}
  virtual ~TQBXPageController() = default;
  TQBXPageController(const TQBXPageController&) = delete;
  TQBXPageController& operator=(const TQBXPageController&) = delete;

  TQBXPage* GetPage() const { return page_; }
  std::int32_t GetPageNo() const { return page_->GetPageNo(); }
  void SetPageNo(std::int32_t page_no) { page_->SetPageNo(page_no); }
  std::uint16_t GetPageSize() const { return page_->GetPageSize(); }
  // The raw page bytes from offset 0, header included. The address changes
  // when the buffer is enlarged, so callers must not keep it across changes.
  std::uint8_t* GetBuffer() const { return page_->GetBuffer(); }
  void SetDirty(bool dirty) { page_->SetDirty(dirty); }
  void EnlargeBuffer(std::size_t size) { page_->EnlargeBuffer(size); }

 private:
  TQBXPage* page_;  // borrowed from the cache for one operation
};

}  // namespace qbx
