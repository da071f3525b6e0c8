// Memory page manager: page numbers from a bit array, buffers kept for
// reuse, and the stream image of the whole page set.
#include "engine/storage/pages/page_memory_manager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/base/exception.h"
#include "engine/core/base/stream_io.h"

namespace qbx {

// Hands out page numbers from a bit array and lends each page the buffer stored under its number.
// AllocatePage marks a number and lends its buffer, ReadPage lends it again, and FreePage clears
// the mark but keeps the buffer. WritePage has work only for a page that owns its buffer, since
// the others changed the stored bytes in place. Loading builds the new page set aside and replaces
// the members once the stream has been read.
TQBXMemoryPageManager::TQBXMemoryPageManager(std::uint16_t page_size) {
  SetPageSizes(page_size, 0);
  KeepPagesResidentBelow(std::numeric_limits<std::int32_t>::max());
}

TQBXMemoryPageManager::~TQBXMemoryPageManager() = default;

void TQBXMemoryPageManager::CloseMemoryPages() {
  // Close comes first, so uncommitted pages are reported before pages still in use.
  Close();
  if (page_count_ > 0) throw EQBXException::Create(20023, "Index pages are not released");
}

bool TQBXMemoryPageManager::IsInUse(std::int32_t page_no) const {
  // The range test must come first: a page number of -1 or one past the array must not reach
  // GetBit.
  return page_no >= 0 && page_no < used_.BitCount() && used_.GetBit(page_no);
}

void TQBXMemoryPageManager::GrowBuffers(std::int32_t count) {
  // Only the pages handed out get a buffer: a table with one small index
  // would otherwise zero (and fault in) a whole growth step of pages.
  while (static_cast<std::int32_t>(buffers_.size()) < count) {
    buffers_.push_back(MakeQBXMem(GetPageSize(), /*zeroed=*/true));
  }
}

void TQBXMemoryPageManager::AllocatePage(TQBXPage& page) {
  auto guard = LockCache();
  std::int32_t page_no = -1;
  if (!used_.FindBit(false, &page_no)) {
    // No clear bit is left, so the next number follows the highest. From an empty manager this
    // gives 0 and a capacity of 50; with pages 0 to 49 all in use it gives 50, which lifts the
    // capacity to 100.
    page_no = page_capacity_ == 0 ? 0 : highest_ + 1;
    if (page_no >= page_capacity_) {
      page_capacity_ += kGrowthStep;
      used_.SetBitCount(page_capacity_);
    }
  }
  if (used_.GetBit(page_no)) throw EQBXException::Create(20037, "Not released page is allocated");
  if (page_no >= static_cast<std::int32_t>(buffers_.size())) {
    // Growing the vector moves the owning pointers, not the page memory, so buffers already lent
    // to other pages stay where they are.
    GrowBuffers(page_no + 1);
  }
  used_.SetBit(page_no, true);
  ++page_count_;
  highest_ = std::max(highest_, page_no);
  page.SetPageNo(page_no);
  page.BorrowBuffer(buffers_[page_no].get());
}

void TQBXMemoryPageManager::FreePage(std::int32_t page_no) {
  auto guard = LockCache();
  // Neither the buffer nor highest_ changes here: the clear bit alone lets AllocatePage find the
  // number again, and nothing in that path zeroes the old bytes.
  used_.SetBit(page_no, false);
  --page_count_;
}

void TQBXMemoryPageManager::ReadPage(TQBXPage& page) {
  auto guard = LockCache();
  const std::int32_t page_no = page.GetPageNo();
  if (!IsInUse(page_no)) throw EQBXException::Create(10392, "Not released page is allocated");
  page.BorrowBuffer(buffers_[page_no].get());
}

void TQBXMemoryPageManager::WritePage(TQBXPage& page) {
  auto guard = LockCache();
  const std::int32_t page_no = page.GetPageNo();
  if (!IsInUse(page_no)) throw EQBXException::Create(10393, "Not released page is allocated");
  if (page.OwnsBuffer() && page.GetBuffer() != nullptr) {
    // Exactly one page size is copied, so whatever an enlarged buffer holds beyond that is not
    // stored.
    std::memcpy(buffers_[page_no].get(), page.GetBuffer(), GetPageSize());
  }
}

void TQBXMemoryPageManager::SaveToStream(TQBXStream& stream) {
  auto guard = LockCache();
  WriteInt32(stream, page_capacity_, 10362);
  WriteInt32(stream, highest_, 10363);
  WriteInt32(stream, kGrowthStep, 10364);
  WriteUInt16(stream, GetPageSize(), 10365);
  WriteUInt16(stream, GetPageHeaderSize(), 10366);
  WriteInt32(stream, page_count_, 10367);
  used_.SaveToStream(stream);
  // Numbers that never got a buffer are written as zeros. With capacity 50 and 3 buffers, 47 zero
  // pages follow, so the reader can rely on capacity times page size.
  std::vector<std::uint8_t> zero(GetPageSize(), 0);
  for (std::int32_t n = 0; n < page_capacity_; ++n) {
    const std::uint8_t* bytes =
        n < static_cast<std::int32_t>(buffers_.size()) ? buffers_[n].get() : zero.data();
    WriteStreamBuffer(bytes, GetPageSize(), stream, 10368);
  }
}

void TQBXMemoryPageManager::LoadFromStream(TQBXStream& stream) {
  auto guard = LockCache();
  const std::int64_t start = stream.GetPosition();
  const std::int32_t capacity = ReadInt32(stream, 10369);
  const std::int32_t highest = ReadInt32(stream, 10370);
  ReadInt32(stream, 10371);  // growth step: fixed here
  const std::uint16_t page_size = ReadUInt16(stream, 10372);
  const std::uint16_t header_size = ReadUInt16(stream, 10373);
  const std::int32_t page_count = ReadInt32(stream, 10374);
  // The figures size allocations below: refuse what the stream cannot hold,
  // and pages too small for what is laid out in them.
  if (capacity < 0 || page_size < header_size + kMinPageDataSize || highest >= capacity ||
      page_count < 0 ||
      page_count > capacity ||
      static_cast<std::int64_t>(capacity) * page_size > RemainingBytes(stream)) {
    RaiseStreamReadError(10375, start, stream.GetSize(),
                         static_cast<std::int64_t>(std::max(capacity, 0)) * page_size, 0);
  }
  // Bits and buffers are read into locals, so a stream that fails before DiscardUnusedPages leaves
  // the present page set unchanged.
  TQBXBitsArray used;
  used.LoadFromStream(stream);
  if (used.BitCount() != capacity) {
    RaiseStreamReadError(10375, start, stream.GetSize(), capacity, used.BitCount());
  }
  std::vector<QBXMemPtr> buffers;
  buffers.reserve(capacity);
  for (std::int32_t n = 0; n < capacity; ++n) {
    buffers.push_back(MakeQBXMem(page_size, /*zeroed=*/false));
    ReadStreamBuffer(buffers.back().get(), page_size, stream, 10375);
  }
  DiscardUnusedPages();  // they borrow the buffers about to be replaced
  SetPageSizes(page_size, header_size);
  // Shrinking to zero first drops the old marks, so the loop below needs to set only the used
  // numbers.
  used_.SetBitCount(0);
  used_.SetBitCount(capacity);
  for (std::int32_t n = 0; n < capacity; ++n) {
    if (used.GetBit(n)) used_.SetBit(n, true);
  }
  page_capacity_ = capacity;
  highest_ = highest;
  page_count_ = page_count;
  // There is now one buffer per covered number, so GrowBuffers has nothing to add until the
  // capacity grows.
  buffers_ = std::move(buffers);
}

}  // namespace qbx
