// Cached page: buffer ownership, initial header, enlargement, revalidation.
#include "engine/storage/pages/page.h"

#include <atomic>
#include <cstring>

#include "engine/core/base/exception.h"
#include "engine/storage/pages/page_manager.h"

namespace qbx {
namespace {

void PutInt32(std::uint8_t* at, std::int32_t value) { std::memcpy(at, &value, 4); }

// Content stamps of every page of the process; 0 is never handed out.
std::atomic<std::uint64_t> last_content_stamp{0};

}  // namespace

TQBXPage::TQBXPage(TQBXPageManager* manager)
    : manager_(manager),
      header_size_(manager->GetPageHeaderSize()),
      page_size_(manager->GetPageSize()) {
  NewContentStamp();
}

void TQBXPage::NewContentStamp() {
  content_stamp_ = last_content_stamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

TQBXPage::~TQBXPage() = default;  // owned_ frees through the memory manager, pooled_ gives back

void TQBXPage::InitPageHeader() {
  std::memcpy(buffer_, "QBSP", 4);
  PutInt32(buffer_ + 4, 0);
  std::memset(buffer_ + 8, 0, 2);
  PutInt32(buffer_ + 10, -1);
  PutInt32(buffer_ + 14, 0);
  std::memset(buffer_ + 18, 0, 4);
  PutInt32(buffer_ + 22, -1);
  PutInt32(buffer_ + 26, -1);
  std::memset(buffer_ + 30, 0, 2);
}

void TQBXPage::AllocBuffer() {
  TakeOwnedBuffer(/*zeroed=*/true);
  if (page_size_ >= 40) InitPageHeader();
}

void TQBXPage::AllocBufferForRead() { TakeOwnedBuffer(/*zeroed=*/false); }

PageBufferPool* TQBXPage::PoolOfThisSize() const {
  PageBufferPool* pool = manager_->GetBufferPool();
  return pool != nullptr && pool->BufferSize() == page_size_ ? pool : nullptr;
}

void TQBXPage::TakeOwnedBuffer(bool zeroed) {
  PageBufferPool* pool = PoolOfThisSize();
  std::uint8_t* slot = pool != nullptr ? pool->Take() : nullptr;
  if (slot == nullptr) {
    AdoptBuffer(MakeQBXMem(page_size_, zeroed));
    return;
  }
  PooledBufferPtr fresh(slot, PageBufferPool::Returner{pool});
  if (zeroed) std::memset(slot, 0, page_size_);
  ReleaseOwned();
  pooled_ = std::move(fresh);
  UseOwnedBuffer(slot);
}

void TQBXPage::AdoptBuffer(QBXMemPtr fresh) {
  ReleaseOwned();
  owned_ = std::move(fresh);
  UseOwnedBuffer(owned_.get());
}

void TQBXPage::UseOwnedBuffer(std::uint8_t* buffer) {
  buffer_ = buffer;
  buffer_size_ = page_size_;
  owns_buffer_ = true;
  NewContentStamp();
}

bool TQBXPage::ReleaseOwned() noexcept {
  owned_.reset();
  if (pooled_ == nullptr) return true;
  PageBufferPool* pool = pooled_.get_deleter().pool;
  return pool->GiveBack(pooled_.release());
}

void TQBXPage::FreeBuffer() {
  ReleaseOwned();
  buffer_ = nullptr;
  buffer_size_ = 0;
  owns_buffer_ = true;
}

void TQBXPage::BorrowBuffer(std::uint8_t* buffer) {
  ReleaseOwned();
  buffer_ = buffer;
  buffer_size_ = page_size_;
  owns_buffer_ = false;
}

void TQBXPage::EnlargeBuffer(std::size_t size) {
  if (buffer_ == nullptr) throw EQBXException::Create(20038, "Invalid page buffer. Buffer is Nil");
  if (size < page_size_) throw EQBXException::Create(20039, "Invalid page modification");
  if (owns_buffer_ && size == buffer_size_) return;
  if (owns_buffer_ && pooled_ == nullptr) {
    std::uint8_t* raw = owned_.release();
    try {
      MemoryManager().ReallocMem(raw, size, /*zero_fill=*/true);
    } catch (...) {
      // A failed move may already have released the old block.
      owned_.reset(raw);
      buffer_ = owned_.get();
      if (buffer_ == nullptr) buffer_size_ = 0;
      throw;
    }
    owned_.reset(raw);
  } else {
    // A pooled slot cannot grow: the bytes move to a heap block of their own.
    QBXMemPtr copy = MakeQBXMem(size, /*zeroed=*/true);
    std::memcpy(copy.get(), buffer_, page_size_);
    if (!ReleaseOwned()) {
      // As a heap block's overrun found by the move: the buffer is gone.
      buffer_ = nullptr;
      buffer_size_ = 0;
      throw EQBXException::Create(30014, "ReallocMem error: Memory overrun detected");
    }
    owned_ = std::move(copy);
    owns_buffer_ = true;
  }
  buffer_ = owned_.get();
  buffer_size_ = size;
}

void TQBXPage::KeepStoredImage() {
  image_deferred_ = false;
  std::uint8_t* image = pooled_image_ != nullptr ? pooled_image_.get() : stored_image_.get();
  if (image == nullptr) {
    // From the cache's pool while it has room, as page buffers are: the
    // images a commit keeps then take memory already present.
    PageBufferPool* pool = PoolOfThisSize();
    if (std::uint8_t* slot = pool != nullptr ? pool->Take() : nullptr; slot != nullptr) {
      pooled_image_ = PooledBufferPtr(slot, PageBufferPool::Returner{pool});
      image = slot;
    } else {
      stored_image_ = MakeQBXMem(page_size_, /*zeroed=*/false);
      image = stored_image_.get();
    }
  }
  std::memcpy(image, buffer_, page_size_);
}

void TQBXPage::Revalidate() { RevalidateAt(manager_->GetStateCounter()); }

void TQBXPage::RevalidateAt(std::int32_t counter) {
  if (counter == state_counter_) return;
  manager_->LoadPage(*this);
  NewContentStamp();
  state_counter_ = counter;
}

}  // namespace qbx
