// Temporary page manager: pages in memory up to a quota, the rest in an
// unlinked temporary file.
#include "engine/storage/pages/page_temporary_manager.h"

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/stream_io.h"

namespace qbx {
namespace {

// Splits page numbers at a quota: those below it are passed to an inner memory manager, those from
// it on are read and written in a temporary file. This manager keeps its own map of used numbers
// across both parts, and its slot count decides where a new page goes. AllocatePage, FreePage,
// ReadPage and WritePage each choose their side by comparing with the quota, so the quota must
// stay the one under which the existing pages were numbered. Saving and loading carry the inner
// manager, the map, the figures and the file in one fixed order.
std::uint32_t QuotaFromAvailableMemory(std::uint16_t page_size) {
  const std::uint64_t pages = (MemoryManager().GetAvailableMemory() / 10) / page_size;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(pages, 0x7FFFFFFF));
}

}  // namespace

TQBXTemporaryPageManager::TQBXTemporaryPageManager(std::uint16_t page_size)
    : TQBXTemporaryPageManager(page_size, QuotaFromAvailableMemory(page_size)) {}

TQBXTemporaryPageManager::TQBXTemporaryPageManager(std::uint16_t page_size,
                                                   std::uint32_t quota_pages)
    : quota_(quota_pages), inner_(std::make_unique<TQBXMemoryPageManager>(page_size)) {
  // The inner manager was made with the same page size; the two must agree because its buffers
  // back this manager's pages.
  SetPageSizes(page_size, 0);
  KeepQuotaPagesResident();
  inner_->SetOwnerSerialisesCalls(true);  // reached only through this manager
}

void TQBXTemporaryPageManager::KeepQuotaPagesResident() {
  // Page numbers are signed, so the quota is capped before the cast: 4294967295 becomes 2147483647
  // rather than -1, which would leave no page resident.
  KeepPagesResidentBelow(static_cast<std::int32_t>(
      std::min<std::uint32_t>(quota_, std::numeric_limits<std::int32_t>::max())));
}

TQBXTemporaryPageManager::~TQBXTemporaryPageManager() = default;  // the file is unlinked already

void TQBXTemporaryPageManager::CloseTemporaryPages() {
  Close();
  if (page_count_ > 0) throw EQBXException::Create(20036, "Index pages are not released");
}

bool TQBXTemporaryPageManager::IsInUse(std::int32_t page_no) const {
  return page_no >= 0 && page_no < used_.BitCount() && used_.GetBit(page_no);
}

void TQBXTemporaryPageManager::MarkUsed(std::int32_t page_no) {
  if (page_no >= used_.BitCount()) {
    // Growing by at least 50 bits avoids a resize for each new page: with 50 bits, marking page 50
    // takes max(51, 100) and gives 100.
    used_.SetBitCount(std::max(page_no + 1, used_.BitCount() + TQBXMemoryPageManager::kGrowthStep));
  }
  used_.SetBit(page_no, true);
  ++page_count_;
}

// Creates the file on first use, so a manager whose pages all fit below the quota needs none. The
// open stream keeps working after the unlink, because the system frees the file's storage only
// when it is closed.
TQBXFileStream& TQBXTemporaryPageManager::File() {
  if (file_ == nullptr) {
    const std::string name = MakeTempFileName();
    file_ = std::make_unique<TQBXFileStream>(name, fmCreate);
    ::unlink(name.c_str());  // vanishes with the manager, also after a crash
  }
  return *file_;
}

void TQBXTemporaryPageManager::PositionFile(std::int32_t page_no) {
  // Offsets count from page 0, not from the quota: with a quota of 100 and 4096-byte pages the
  // first file page starts at 409600. The product is taken in 64 bits because it can pass 2 GB.
  File().SetPosition(static_cast<std::int64_t>(page_no) * GetPageSize());
}

void TQBXTemporaryPageManager::AllocatePage(TQBXPage& page) {
  auto guard = LockCache();
  std::int32_t page_no;
  // With a quota of 2, the first two pages get 0 and 1 from the inner manager; the slot count is
  // then 2, and the third page gets number 2 in the file.
  if (static_cast<std::uint32_t>(slot_count_) < quota_) {
    inner_->AllocatePage(page);
    page_no = page.GetPageNo();
    // The inner manager may return a freed lower number, so the slot count must not follow it
    // down.
    slot_count_ = std::max(slot_count_, page_no + 1);
  } else {
    page_no = slot_count_;
    // The file is extended at once, so reading the page before its first write still finds a full
    // page there.
    File().SetSize(static_cast<std::int64_t>(GetPageSize()) * (slot_count_ + 1));
    ++slot_count_;
    // No resident buffer stands behind a file page, so it must own the memory it is read into and
    // written from.
    if (page.GetBuffer() == nullptr || !page.OwnsBuffer()) page.AllocBuffer();
    page.SetPageNo(page_no);
  }
  MarkUsed(page_no);
}

void TQBXTemporaryPageManager::FreePage(std::int32_t page_no) {
  auto guard = LockCache();
  used_.SetBit(page_no, false);
  --page_count_;
  // Both maps must drop the number, or the inner manager would still count it as used. A file page
  // only loses its mark: slot count and file length stay as they are.
  if (static_cast<std::uint32_t>(page_no) < quota_) inner_->FreePage(page_no);
}

void TQBXTemporaryPageManager::ReadPage(TQBXPage& page) {
  auto guard = LockCache();
  const std::int32_t page_no = page.GetPageNo();
  if (!IsInUse(page_no)) throw EQBXException::Create(10396, "Not released page is allocated");
  // IsInUse has ruled out negative numbers, so the cast to unsigned keeps the value.
  if (static_cast<std::uint32_t>(page_no) < quota_) {
    inner_->ReadPage(page);
    return;
  }
  if (page.GetBuffer() == nullptr || !page.OwnsBuffer()) page.AllocBuffer();
  PositionFile(page_no);
  File().ReadBuffer(page.GetBuffer(), GetPageSize());
}

void TQBXTemporaryPageManager::WritePage(TQBXPage& page) {
  auto guard = LockCache();
  const std::int32_t page_no = page.GetPageNo();
  if (!IsInUse(page_no)) throw EQBXException::Create(10397, "Not released page is allocated");
  if (static_cast<std::uint32_t>(page_no) < quota_) {
    inner_->WritePage(page);
    return;
  }
  PositionFile(page_no);
  File().WriteBuffer(page.GetBuffer(), GetPageSize());
}

void TQBXTemporaryPageManager::SaveToStream(TQBXStream& stream) {
  auto guard = LockCache();
  inner_->SaveToStream(stream);
  used_.SaveToStream(stream);
  WriteInt32(stream, slot_count_, 11196);
  WriteInt32(stream, static_cast<std::int32_t>(quota_), 11197);
  WriteUInt16(stream, GetPageSize(), 11198);
  WriteUInt16(stream, GetPageHeaderSize(), 11199);
  WriteInt32(stream, page_count_, 11200);
  // The length includes the unused stretch below the quota: a quota of 2 and 3 slots of 4096 bytes
  // give 12288, of which the first 8192 belong to no file page.
  const std::int64_t length = file_ == nullptr ? 0 : file_->GetSize();
  WriteInt64(stream, length, 11201);
  if (length > 0) {
    // Moving the file position disturbs no later access, since ReadPage and WritePage set it
    // themselves.
    file_->SetPosition(0);
    std::vector<std::uint8_t> block(GetPageSize());
    for (std::int64_t done = 0; done < length;) {
      const std::int32_t count = static_cast<std::int32_t>(std::min<std::int64_t>(block.size(), length - done));
      file_->ReadBuffer(block.data(), count);
      WriteStreamBuffer(block.data(), count, stream, 11201);
      done += count;
    }
  }
}

void TQBXTemporaryPageManager::LoadFromStream(TQBXStream& stream) {
  auto guard = LockCache();
  DiscardUnusedPages();  // their buffers are about to be replaced
  inner_->LoadFromStream(stream);
  used_.LoadFromStream(stream);
  const std::int64_t start = stream.GetPosition();
  const std::int32_t slot_count = ReadInt32(stream, 11202);
  const std::int32_t quota = ReadInt32(stream, 11203);
  const std::uint16_t page_size = ReadUInt16(stream, 11204);
  const std::uint16_t header_size = ReadUInt16(stream, 11205);
  const std::int32_t page_count = ReadInt32(stream, 11206);
  const std::int64_t length = ReadInt64(stream, 11207);
  // The length is the last figure before the file's contents, so the bytes remaining are the most
  // it can be.
  if (slot_count < 0 || quota < 0 || page_size == 0 || page_count < 0 || length < 0 ||
      length > RemainingBytes(stream)) {
    RaiseStreamReadError(11207, start, stream.GetSize(), length, 0);
  }
  // Every page number below the slot count was marked in the used map, which
  // the stream holds whole: a slot count beyond it is damage, and would make
  // the next new page a page number the map and the file must grow to.
  if (slot_count > used_.BitCount() || page_count > slot_count) {
    RaiseStreamReadError(11202, start, stream.GetSize(), 4, 0);
  }
  // Pages below the quota live in the inner manager's buffers, sized by its
  // own page size: sizes that differ would let a page run past its buffer.
  if (page_size != inner_->GetPageSize() || header_size != inner_->GetPageHeaderSize()) {
    RaiseStreamReadError(11204, start, stream.GetSize(), inner_->GetPageSize(), page_size);
  }
  SetPageSizes(page_size, header_size);
  slot_count_ = slot_count;
  // The saved quota replaces the one set at construction, because it decided which pages went to
  // the file. It must be set before KeepQuotaPagesResident, which reads it.
  quota_ = static_cast<std::uint32_t>(quota);
  KeepQuotaPagesResident();
  page_count_ = page_count;
  if (length > 0) {
    TQBXFileStream& file = File();
    // Emptying the file first keeps old pages from surviving past the end of a shorter image.
    file.SetSize(0);
    file.SetPosition(0);
    std::vector<std::uint8_t> block(page_size);
    for (std::int64_t done = 0; done < length;) {
      const std::int32_t count = static_cast<std::int32_t>(std::min<std::int64_t>(block.size(), length - done));
      ReadStreamBuffer(block.data(), count, stream, 11207);
      file.WriteBuffer(block.data(), count);
      done += count;
    }
  } else if (file_ != nullptr) {
    // The loaded image has no file part, so an existing file is emptied but kept open for later
    // pages.
    file_->SetSize(0);
  }
}

}  // namespace qbx
