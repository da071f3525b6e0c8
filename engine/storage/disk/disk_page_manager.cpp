// Disk page manager: file lifecycle, header, pages, page numbers and locks.
#include "engine/storage/disk/disk_page_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/core/base/exception.h"
#include "engine/storage/disk/crypto/crypto_algorithm.h"
#include "engine/storage/disk/crypto/database_cipher.h"
#include "engine/storage/disk/crypto/key_check_block.h"
#include "engine/storage/disk/disk_page_header.h"
#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/disk/little_endian.h"

namespace qbx {

using Guard = std::lock_guard<ReentrantMutex>;

namespace {
thread_local std::int32_t unflushed_scope_depth = 0;
}  // namespace

TQBXUnflushedChangesScope::TQBXUnflushedChangesScope() { ++unflushed_scope_depth; }
TQBXUnflushedChangesScope::~TQBXUnflushedChangesScope() { --unflushed_scope_depth; }
bool TQBXUnflushedChangesScope::IsActive() { return unflushed_scope_depth > 0; }

TQBXDiskPageManager::TQBXDiskPageManager(const TQBXLockParams& lock_params,
                                         TQBXSleepFunction sleep)
    : lock_params_(lock_params), sleep_(std::move(sleep)) {
  journal_.KeepFileBetweenUnits();
}

TQBXDiskPageManager::~TQBXDiskPageManager() {
  CloseQuietly();
  crypto_.Wipe();
}

void TQBXDiskPageManager::SetCryptoInfo(const TQBXCryptoInfo& info) {
  Guard guard(mutex_);
  crypto_.Wipe();
  crypto_ = info;
}

void TQBXDiskPageManager::CloseQuietly() {
  counter_bytes_.Unmap();
  header_bytes_.Unmap();
  // The flush first: it takes the kept journal's cleared header to the
  // disk, so a removal a cut undoes brings back nothing to roll back.
  try {
    Flush();
  } catch (...) {
  }
  RemoveKeptJournal();
  journal_.Orphan();
  ReleaseUnitHolds();
  try {
    if (file_.IsOpen()) file_.CloseFile();
  } catch (...) {
  }
  free_space_.reset();
  DropCipher();
}

void TQBXDiskPageManager::DropCipher() {
  cipher_.reset();
  encrypted_ = false;
}

// ---- header -----------------------------------------------------------------

void TQBXDiskPageManager::ResetHeader() {
  Guard guard(mutex_);
  header_.Reset();
  lock_byte_count_ = TQBXFileHeader::kLockByteCount;
}

void TQBXDiskPageManager::ReadHeader() {
  Guard guard(mutex_);
  if (!file_.IsOpen()) throw EQBXException::Create(10459, "Error - database file is not opened.");
  // The header, the lock-byte count and the lock bytes in one read when
  // they lie side by side, as they do in every file of this version; a
  // commit journals these bytes as read here.
  std::uint8_t* prefix = header_block_.data();
  header_block_size_ = 0;
  const std::int64_t got = ReadHeaderBlock(prefix);
  header_block_read_in_unit_ = state_write_depth_ > 0;
  if (got >= TQBXFileHeader::kSize) {
    std::memcpy(header_.Bytes(), prefix, TQBXFileHeader::kSize);
  } else {
    file_.ReadBufferFully(header_.Bytes(), 10464, database_offset_, TQBXFileHeader::kSize);
  }
  if (got >= TQBXFileHeader::kSize + TQBXFileHeader::kLockByteCountSize &&
      header_.GetHeaderSize() == TQBXFileHeader::kSize) {
    lock_byte_count_ = LoadUInt16LE(prefix + TQBXFileHeader::kSize);
    header_block_size_ = got;
    return;
  }
  std::uint8_t count[TQBXFileHeader::kLockByteCountSize];
  file_.ReadBufferFully(count, 10465, database_offset_ + header_.GetHeaderSize(), sizeof count);
  lock_byte_count_ = LoadUInt16LE(count);
}

std::int64_t TQBXDiskPageManager::ReadHeaderBlock(std::uint8_t* prefix) {
  if (header_bytes_.IsMapped()) {
    // The mapping shares the page cache with every process's writes: the
    // same bytes a read would return, without a system call per operation.
    header_bytes_.CopyOut(0, prefix, static_cast<std::size_t>(kHeaderBlockSize));
    return kHeaderBlockSize;
  }
  const std::int64_t got = file_.ReadBuffer(prefix, 10464, database_offset_, kHeaderBlockSize);
  // Mapped only once the file is seen to hold the whole block side by side
  // with page 0: it never ends before page 0, so the mapped bytes stay in it.
  if (got == kHeaderBlockSize &&
      LoadUInt16LE(prefix + TQBXFileHeader::kHeaderSizeOffset) == TQBXFileHeader::kSize &&
      LoadUInt16LE(prefix + TQBXFileHeader::kSize) == TQBXFileHeader::kLockByteCount) {
    header_bytes_.Map(file_.Descriptor(), database_offset_, static_cast<std::size_t>(kHeaderBlockSize));
  }
  return got;
}

// ---- the state counter of one operation ------------------------------------------

bool TQBXDiskPageManager::IsCounterPinnedHere() const {
  return pin_depth_ > 0 && pin_thread_ == std::this_thread::get_id() && state_write_depth_ == 0;
}

bool TQBXDiskPageManager::PinStateCounter(TQBXPinStart start) {
  Guard guard(mutex_);
  if (!file_.IsOpen()) return false;
  const std::thread::id self = std::this_thread::get_id();
  if (pin_depth_ > 0 && pin_thread_ != self) return false;
  // A pin that follows a table lock just taken reads the header afresh: the
  // pages that lock guards may have been committed before it.
  if (state_write_depth_ == 0 && start == TQBXPinStart::kReadHeader) ReadHeader();
  pin_thread_ = self;
  ++pin_depth_;
  return true;
}

void TQBXDiskPageManager::UnpinStateCounter() {
  Guard guard(mutex_);
  if (pin_depth_ > 0) --pin_depth_;
}

void TQBXDiskPageManager::WriteHeader() {
  Guard guard(mutex_);
  if (!file_.IsOpen()) throw EQBXException::Create(10460, "Error - database file is not opened.");
  if (read_only_) return;
  WriteHeaderBytes();
}

void TQBXDiskPageManager::WriteHeaderBytes() {
  const std::int64_t count_position = database_offset_ + header_.GetHeaderSize();
  if (header_.GetHeaderSize() == TQBXFileHeader::kSize) {
    // Side by side, as in every file of this version: one write.
    std::uint8_t prefix[TQBXFileHeader::kSize + TQBXFileHeader::kLockByteCountSize];
    std::memcpy(prefix, header_.Bytes(), TQBXFileHeader::kSize);
    StoreUInt16LE(prefix + TQBXFileHeader::kSize, lock_byte_count_);
    file_.WriteBuffer(prefix, 10462, database_offset_, sizeof prefix);
  } else {
    file_.WriteBuffer(header_.Bytes(), 10462, database_offset_, TQBXFileHeader::kSize);
    std::uint8_t count[TQBXFileHeader::kLockByteCountSize];
    StoreUInt16LE(count, lock_byte_count_);
    file_.WriteBuffer(count, 10463, count_position, sizeof count);
  }
  // The lock bytes are never written, but the file must reach over them;
  // once it does, it keeps doing so (pages follow them).
  const std::int64_t lock_bytes_end =
      count_position + TQBXFileHeader::kLockByteCountSize + lock_byte_count_;
  if (lock_bytes_end <= file_reaches_) return;
  const std::int64_t size = file_.GetSize();
  if (size < lock_bytes_end) file_.SetSize(lock_bytes_end);
  file_reaches_ = lock_bytes_end;
}

std::int32_t TQBXDiskPageManager::GetPageCount() {
  Guard guard(mutex_);
  if (!IsCounterPinnedHere()) ReadHeader();
  return header_.GetPageCount();
}

std::int32_t TQBXDiskPageManager::GetStateCounter() {
  Guard guard(mutex_);
  if (!IsCounterPinnedHere()) ReadHeader();
  return header_.GetStateCounter();
}

void TQBXDiskPageManager::GetPageCountAndStateCounter(std::int32_t& page_count,
                                                      std::int32_t& state_counter) {
  Guard guard(mutex_);
  if (!IsCounterPinnedHere()) ReadHeader();
  page_count = header_.GetPageCount();
  state_counter = header_.GetStateCounter();
}

std::int32_t TQBXDiskPageManager::GetKnownStateCounter() {
  Guard guard(mutex_);
  return header_.GetStateCounter();
}

std::int32_t TQBXDiskPageManager::PeekStateCounter() {
  Guard guard(mutex_);
  if (!counter_bytes_.IsMapped() || IsCounterPinnedHere() || state_write_depth_ > 0) {
    return GetStateCounter();
  }
  return static_cast<std::int32_t>(counter_bytes_.LoadUInt32LE(0));
}

bool TQBXDiskPageManager::PeekFileStateCounter(std::int32_t& counter) {
  Guard guard(mutex_);
  if (!counter_bytes_.IsMapped()) return false;
  counter = static_cast<std::int32_t>(counter_bytes_.LoadUInt32LE(0));
  return true;
}

void TQBXDiskPageManager::MapStateCounter() {
  // Without the mapping every peek reads the header: slower, never wrong.
  counter_bytes_.Map(file_.Descriptor(), database_offset_ + TQBXFileHeader::kStateCounterOffset,
                     sizeof(std::int32_t));
}

std::int32_t TQBXDiskPageManager::BeginCommit() {
  Guard guard(mutex_);
  // A read-only handle cannot store a new counter, so it does not pretend
  // to: its commits carry the counter as it stands (and any page they
  // would write is refused by WritePage).
  if (read_only_) return GetStateCounter();
  LockStateForCommit();
  std::int32_t counter;
  try {
    if (!header_read_in_unit_) ReadHeader();
    const std::int32_t before = header_.GetStateCounter();
    counter = before + 1;
    header_.SetStateCounter(counter);
    WriteHeader();
    // Under the State lock no other process commits: what was current at
    // the old counter stays current, but for the pages this commit writes.
    CarryCachedPagesForward(before, counter);
  } catch (...) {
    AbandonStateWrite();
    throw;
  }
  UnlockStateAfterCommit();
  return counter;
}

void TQBXDiskPageManager::CommitSessionPages(std::int32_t session, TQBXCommitFlush flush) {
  Guard guard(mutex_);
  if (read_only_) {
    TQBXPageManager::CommitSessionPages(session);
    return;
  }
  LockStateForCommit();
  if (flush == TQBXCommitFlush::kFlush && state_write_depth_ == 1) journal_.MakeDurable();
  try {
    TQBXPageManager::CommitSessionPages(session);
  } catch (...) {
    AbandonStateWrite();
    // Cached copies of what was undone must be read again.
    DiscardUnusedPages();
    throw;
  }
  UnlockStateAfterCommit();
  if (flush == TQBXCommitFlush::kFlush) Flush();
}

void TQBXDiskPageManager::BeforeCommitWrites(const std::vector<PageToWrite>& pages) {
  Guard guard(mutex_);
  if (read_only_ || state_write_depth_ == 0) return;
  std::vector<std::int64_t> positions;
  positions.reserve(pages.size() + 1);
  positions.push_back(database_offset_);  // the header takes the new state counter
  // A page allocated for this commit was free before it: undoing the
  // commit leaves it unreferenced whatever it holds, so its old bytes are
  // neither read nor saved.
  std::vector<std::int64_t> unreferenced;
  for (const PageToWrite& page : pages) {
    (page.newly_allocated ? unreferenced : positions).push_back(PageOffset(page.page_no));
  }
  journal_.LeaveUnsaved(unreferenced);
  // One read of the header under the State lock serves the journal's image
  // of it, the old state counter and the counter the commit raises.
  ReadHeader();
  header_read_in_unit_ = true;
  std::vector<TQBXJournalKnownImage> known;
  known.reserve(pages.size() + 1);
  if (first_page_position_ - database_offset_ == header_block_size_) {
    known.push_back({database_offset_, header_block_.data(), header_block_size_});
  }
  // A page's stored image is the file's block while no commit, of any
  // process, came after the one it was read or written at: every commit
  // raises the counter under this State lock.
  const std::int32_t current = header_.GetStateCounter();
  for (const PageToWrite& page : pages) {
    if (page.stored_image != nullptr && page.state_counter == current && !encrypted_) {
      known.push_back({PageOffset(page.page_no), page.stored_image, GetPageSize(), page.image});
    }
  }
  journal_.SaveAhead(positions, known);
}

void TQBXDiskPageManager::LockStateForCommit() {
  if (!RetryLock(lock_params_, [this] { return LockStateForWrite(); }, sleep_)) {
    throw EQBXException::CreateFmt(10638, "Error locking State in database '%s'",
                                   {file_.GetFileName()});
  }
}

void TQBXDiskPageManager::UnlockStateAfterCommit() {
  if (!UnlockStateForWrite()) {
    throw EQBXException::CreateFmt(10639, "Error unlocking State in database '%s'",
                                   {file_.GetFileName()});
  }
}

// ---- write units ---------------------------------------------------------------

TQBXJournalLayout TQBXDiskPageManager::JournalLayout() const {
  return TQBXJournalLayout{database_offset_, first_page_position_, file_page_size_};
}

bool TQBXDiskPageManager::LockStateForWrite() {
  // Each call that succeeds keeps the critical section until its unlock:
  // another thread's unit waits here instead of joining this one, whose
  // journal would then hold that thread's commits.
  std::unique_lock<ReentrantMutex> hold(mutex_);
  if (state_write_depth_ > 0) {
    ++state_write_depth_;
    hold.release();
    return true;
  }
  if (!LockState()) return false;
  header_read_in_unit_ = false;
  header_block_read_in_unit_ = false;
  try {
    if (!read_only_) {
      if (unflushed_growth_ && !TQBXUnflushedChangesScope::IsActive()) {
        file_.FlushFileBuffers();
        unflushed_growth_ = false;
      }
      RollBackLeftoverJournal();
      journal_.Begin(JournalLayout());
    }
  } catch (...) {
    UnlockState();
    throw;
  }
  state_write_depth_ = 1;
  hold.release();
  return true;
}

bool TQBXDiskPageManager::UnlockStateForWrite() {
  Guard guard(mutex_);
  if (state_write_depth_ == 0) return false;
  ReleaseUnitHold();
  if (state_write_depth_ > 0) return true;
  header_read_in_unit_ = false;
  header_block_read_in_unit_ = false;
  // The journal goes before the lock: once the lock is free, a journal
  // would be taken for a dead writer's.
  try {
    journal_.Finish();
  } catch (...) {
    UnlockState();
    throw;
  }
  return UnlockState();
}

void TQBXDiskPageManager::AbandonStateWrite() noexcept {
  Guard guard(mutex_);
  if (state_write_depth_ == 0) return;
  ReleaseUnitHold();
  if (state_write_depth_ > 0) return;
  header_read_in_unit_ = false;
  header_block_read_in_unit_ = false;
  try {
    if (journal_.Abandon() == TQBXJournalOutcome::kRolledBack) ReadHeader();
  } catch (...) {
    // The journal stays; whoever takes the State lock next rolls it back.
  }
  UnlockState();
}

void TQBXDiskPageManager::ReleaseUnitHold() {
  // Only the unit's own thread gets here: the others wait for the section.
  --state_write_depth_;
  mutex_.unlock();
}

void TQBXDiskPageManager::ReleaseUnitHolds() {
  while (state_write_depth_ > 0) ReleaseUnitHold();
}

void TQBXDiskPageManager::RollBackLeftoverJournal() {
  if (!journal_.LeftoverExists()) return;
  if (journal_.RollBackLeftover() == TQBXJournalOutcome::kRolledBack) {
    ReadHeader();
    // This process may have cached pages of the torn file.
    DiscardUnusedPages();
  }
}

void TQBXDiskPageManager::RollBackJournalOfDeadWriter() {
  if (!journal_.LeftoverExists()) return;
  // A writer that holds the State lock is alive and ends its own unit.
  if (!LockState()) return;
  try {
    if (!read_only_) {
      journal_.RollBackLeftover();
      // An ended journal another handle kept goes too: whoever kept it
      // finds its name gone at its next unit.
      journal_.RemoveLeftover();
    } else if (journal_.LeftoverWouldChangeFile()) {
      throw EQBXException::CreateFmt(
          30384,
          "Cannot open database file '%s' read-only: a process that died while writing it left "
          "changes that only a read-write open can undo",
          {file_.GetFileName()});
    }
  } catch (...) {
    UnlockState();
    throw;
  }
  UnlockState();
}

void TQBXDiskPageManager::RemoveKeptJournal() noexcept {
  // Only between units, and only while no other handle writes: the file
  // would otherwise stay beside the database until the next read-write open.
  if (state_write_depth_ > 0 || !journal_.HoldsKeptFile()) return;
  try {
    if (!LockState()) return;
    try {
      if (!journal_.LeftoverExists()) journal_.RemoveLeftover();
    } catch (...) {
    }
    UnlockState();
  } catch (...) {
  }
}

// ---- pages ------------------------------------------------------------------

std::int64_t TQBXDiskPageManager::PageOffset(std::int32_t page_no) const {
  if (page_no < 0) throw EQBXException::CreateFmt(10471, "Invalid PageNo = %d", {page_no});
  return first_page_position_ + static_cast<std::int64_t>(page_no) * file_page_size_;
}

void TQBXDiskPageManager::ReadPage(TQBXPage& page) {
  Guard guard(mutex_);
  // The read below fills every byte or raises: nothing to clear first.
  if (page.GetBuffer() == nullptr) page.AllocBufferForRead();
  ++reads_.pages;
  // Never leave the bytes of another page behind: a page the file does not
  // hold whole raises.
  if (!encrypted_) {
    if (ReadPageAhead(page)) return;
    file_.ReadBufferFully(page.GetBuffer(), 10466, PageOffset(page.GetPageNo()), GetPageSize());
    return;
  }
  // Through a buffer of its own, so the page's buffer never holds
  // enciphered bytes.
  ReadPlainImage(page.GetPageNo(), 10716, true);
  std::memcpy(page.GetBuffer(), page_image_.data(), GetPageSize());
}

bool TQBXDiskPageManager::ReadPageAhead(TQBXPage& page) {
  // Without the mapped counter, telling a commit since the window was read
  // would cost a read of the header.
  std::int32_t counter = 0;
  if (!read_ahead_ || file_page_size_ != GetPageSize() || !PeekFileStateCounter(counter)) {
    return false;
  }
  const PageReadAhead::Stamp now{file_.ChangeCount(), counter};
  const std::int32_t page_no = page.GetPageNo();
  const std::uint8_t* held = read_ahead_->Find(page_no, now);
  // Only pages that change in commits alone are as good as read now: the
  // lock, session and space pages of the file change between them.
  if (held != nullptr) {
    const std::uint16_t type = TQBXDiskPageHeader::GetPageType(held);
    if (type == PageTypeIDTableRows || type == PageTypeIDTableDataSmall ||
        type == PageTypeIDTableDataLarge) {
      std::memcpy(page.GetBuffer(), held, GetPageSize());
      ++reads_.pages_read_ahead;
      return true;
    }
  }
  if (!read_ahead_->LastReadFollows()) return false;
  std::uint8_t* window = read_ahead_->StartFill(page_no);
  // Short at the end of the file; a page it does not hold whole is read
  // alone, which raises.
  const std::int64_t got = file_.ReadBuffer(window, 10466, PageOffset(page_no),
                                            static_cast<std::int64_t>(read_ahead_->WindowBytes()));
  read_ahead_->Filled(static_cast<std::size_t>(got), now);
  if (got < GetPageSize()) return false;
  std::memcpy(page.GetBuffer(), window, GetPageSize());
  return true;
}

void TQBXDiskPageManager::WritePage(TQBXPage& page) {
  Guard guard(mutex_);
  if (!encrypted_) {
    file_.WriteBuffer(page.GetBuffer(), 10469, PageOffset(page.GetPageNo()), GetPageSize());
    return;
  }
  EncipherPageForWrite(page);
  file_.WriteBuffer(page_image_.data(), 10715, PageOffset(page.GetPageNo()), file_page_size_);
}

void TQBXDiskPageManager::WritePages(const std::vector<TQBXPage*>& pages) {
  Guard guard(mutex_);
  std::vector<TQBXPage*> ordered(pages);
  // Stable: of two copies of one number, the later one still lands last.
  std::stable_sort(ordered.begin(), ordered.end(), [](const TQBXPage* a, const TQBXPage* b) {
    return a->GetPageNo() < b->GetPageNo();
  });
  const std::size_t count = encrypted_ ? static_cast<std::size_t>(file_page_size_) : GetPageSize();
  const std::int32_t code = encrypted_ ? 10715 : 10469;
  if (encrypted_) {
    // Each page enciphered into a buffer of its own, kept until its run is written.
    run_images_.resize(ordered.size() * count);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      EncipherPageForWrite(*ordered[i]);
      std::memcpy(run_images_.data() + i * count, page_image_.data(), count);
    }
  }
  std::vector<platform::WritePiece> run;
  std::int64_t run_start = 0;
  std::int64_t run_end = 0;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const std::int64_t offset = PageOffset(ordered[i]->GetPageNo());
    if (!run.empty() && offset != run_end) {
      file_.WriteBuffers(run, code, run_start);
      run.clear();
    }
    if (run.empty()) run_start = offset;
    // A plain page goes from its own buffer: the journal knows the write
    // it was told of ahead (BeforeCommitWrites) by that address.
    const void* bytes = encrypted_ ? static_cast<const void*>(run_images_.data() + i * count)
                                   : static_cast<const void*>(ordered[i]->GetBuffer());
    run.push_back({bytes, count});
    run_end = offset + static_cast<std::int64_t>(count);
  }
  if (!run.empty()) file_.WriteBuffers(run, code, run_start);
}

void TQBXDiskPageManager::EncipherPageForWrite(TQBXPage& page) {
  page_image_.assign(static_cast<std::size_t>(file_page_size_), 0);
  const std::size_t usable = GetPageSize();
  if (page_image_.size() > usable && !InJournaledWrite()) {
    // The vector the page is stored with, kept by EncipherPageImage; none
    // yet (zeros) past the end of the file.
    file_.ReadBuffer(page_image_.data() + usable, 10715, PageOffset(page.GetPageNo()) + usable,
                     static_cast<std::int64_t>(page_image_.size() - usable));
  }
  std::memcpy(page_image_.data(), page.GetBuffer(), usable);
  EncipherPageImage(page.GetPageNo());
}

bool TQBXDiskPageManager::InJournaledWrite() const { return state_write_depth_ > 0; }

void TQBXDiskPageManager::EncipherPageImage(std::int32_t page_no) {
  const std::size_t usable = GetPageSize();
  if (page_image_.size() <= usable) {
    cipher_->Encrypt(page_no, page_image_.data(), page_image_.size());
  } else if (InJournaledWrite()) {
    cipher_->EncryptFresh(page_no, page_image_.data(), usable, page_image_.data() + usable);
  } else {
    // Not journaled, so a power cut may tear the write. Under the page's
    // own vector the bytes before the change encipher as they were stored,
    // and a torn write leaves them readable, as in a plain file; a fresh
    // vector would turn every byte to noise. Only the lock and session
    // files write between units.
    cipher_->EncryptWith(page_no, page_image_.data(), usable, page_image_.data() + usable);
  }
}

void TQBXDiskPageManager::DecipherPageImage(std::int32_t page_no) {
  const std::size_t usable = GetPageSize();
  if (page_image_.size() > usable) {
    cipher_->DecryptWith(page_no, page_image_.data(), usable, page_image_.data() + usable);
  } else {
    cipher_->Decrypt(page_no, page_image_.data(), page_image_.size());
  }
}

void TQBXDiskPageManager::WritePageImage(std::int32_t page_no, std::int32_t code) {
  EncipherPageImage(page_no);
  file_.WriteBuffer(page_image_.data(), code, PageOffset(page_no), file_page_size_);
}

void TQBXDiskPageManager::ReadPlainImage(std::int32_t page_no, std::int32_t code,
                                         bool whole_page_required) {
  page_image_.assign(static_cast<std::size_t>(file_page_size_), 0);
  if (whole_page_required) {
    file_.ReadBufferFully(page_image_.data(), code, PageOffset(page_no), file_page_size_);
  } else {
    // A page being written for the first time may lie past the end of the
    // file; what it held does not matter then.
    file_.ReadBuffer(page_image_.data(), code, PageOffset(page_no), file_page_size_);
  }
  DecipherPageImage(page_no);
}

void TQBXDiskPageManager::ReadPageData(void* buffer, std::int32_t page_no, std::int32_t count,
                                       std::int32_t offset) {
  const std::int64_t end = static_cast<std::int64_t>(offset) + count + kDiskPageHeaderSize;
  if (end > GetPageSize() || offset < -kDiskPageHeaderSize || count < 0) {
    throw EQBXException::CreateFmt(10476, "Error - invalid page offset = %d, page size = %d",
                                   {end, GetPageSize()});
  }
  ReadPageBytes(buffer, page_no, count, offset, encrypted_ ? 10724 : 10474);
}

void TQBXDiskPageManager::ReadPageBytes(void* buffer, std::int32_t page_no, std::int32_t count,
                                        std::int32_t offset, std::int32_t code) {
  Guard guard(mutex_);
  ++reads_.page_parts;
  const std::int32_t at = kDiskPageHeaderSize + offset;
  if (!encrypted_) {
    file_.ReadBufferFully(buffer, code, PageOffset(page_no) + at, count);
    return;
  }
  ReadPlainImage(page_no, code, true);
  std::memcpy(buffer, page_image_.data() + at, static_cast<std::size_t>(count));
}

void TQBXDiskPageManager::WritePageBytes(const void* buffer, std::int32_t page_no,
                                         std::int32_t count, std::int32_t offset,
                                         std::int32_t code) {
  Guard guard(mutex_);
  const std::int32_t at = kDiskPageHeaderSize + offset;
  if (!encrypted_) {
    file_.WriteBuffer(buffer, code, PageOffset(page_no) + at, count);
    return;
  }
  // A page is enciphered whole, so a part of it is written by writing the
  // whole page again.
  ReadPlainImage(page_no, code, false);
  std::memcpy(page_image_.data() + at, buffer, static_cast<std::size_t>(count));
  WritePageImage(page_no, code);
}

void TQBXDiskPageManager::WritePageData(const void* buffer, std::int32_t page_no,
                                        std::int32_t count, std::int32_t offset) {
  const std::int64_t end = static_cast<std::int64_t>(offset) + count + kDiskPageHeaderSize;
  if (end > GetPageSize() || offset < -kDiskPageHeaderSize || count < 0) {
    throw EQBXException::CreateFmt(10477, "Error - invalid page offset = %d, page size = %d",
                                   {end, GetPageSize()});
  }
  WritePageBytes(buffer, page_no, count, offset, encrypted_ ? 10725 : 10475);
}

void TQBXDiskPageManager::KnowPageImage(std::int32_t page_no, const std::uint8_t* bytes,
                                        std::size_t count) {
  Guard guard(mutex_);
  if (read_only_ || state_write_depth_ == 0 || encrypted_ || count != GetPageSize()) return;
  const std::int64_t position = PageOffset(page_no);
  std::vector<std::int64_t> positions{position};
  std::vector<TQBXJournalKnownImage> known{{position, bytes, static_cast<std::int64_t>(count)}};
  AddHeaderReadInUnit(positions, known);
  journal_.SaveAhead(positions, known);
}

void TQBXDiskPageManager::AddHeaderReadInUnit(std::vector<std::int64_t>& positions,
                                              std::vector<TQBXJournalKnownImage>& known) const {
  // A journal that begins with it keeps the old state counter without
  // reading the file's header again.
  if (header_block_read_in_unit_ && first_page_position_ - database_offset_ == header_block_size_) {
    positions.push_back(database_offset_);
    known.push_back({database_offset_, header_block_.data(), header_block_size_});
  }
}

std::int32_t TQBXDiskPageManager::AllocatePageNumber() {
  Guard guard(mutex_);
  if (free_space_ == nullptr) throw EQBXException::Create(10459, "Error - database file is not opened.");
  const std::int32_t page_no = free_space_->AllocatePageNumber();
  if (page_no == -1 || page_no >= header_.GetPageCount()) {
    throw EQBXException::CreateFmt(10707, "Invalid PageNo = %d", {page_no});
  }
  return page_no;
}

void TQBXDiskPageManager::AllocatePage(TQBXPage& page) {
  Guard guard(mutex_);
  page.SetPageNo(AllocatePageNumber());
  page.AllocBuffer();
  TQBXDiskPageHeader::MarkAllocated(page.GetBuffer());
}

void TQBXDiskPageManager::FreePage(std::int32_t page_no) {
  Guard guard(mutex_);
  if (free_space_ == nullptr) throw EQBXException::Create(10459, "Error - database file is not opened.");
  free_space_->FreePageNumber(page_no);
}

void TQBXDiskPageManager::AddPages(std::int32_t n, TQBXNewPages pages) {
  if (n < 1) return;
  Guard guard(mutex_);
  // Refused before the header image changes: pages ahead of the claim may
  // let the claim need no resize, which is what used to refuse it.
  if (read_only_) {
    throw EQBXException::CreateFmt(
        30370, "Cannot add %d pages to database file '%s': it is open read-only",
        {n, file_.GetFileName()});
  }
  if (state_write_depth_ > 0) {
    // The header about to be written, as the unit read it: saved without
    // reading it back.
    std::vector<std::int64_t> positions;
    std::vector<TQBXJournalKnownImage> known;
    AddHeaderReadInUnit(positions, known);
    journal_.SaveAhead(positions, known);
  }
  const std::int32_t count_before = header_.GetPageCount();
  header_.SetPageCount(count_before + n);
  const std::int64_t end = PageOffset(header_.GetPageCount());
  const bool unflushed = TQBXUnflushedChangesScope::IsActive();
  // A header on the disk that claims pages the disk lacks makes the whole
  // file unreadable after a power cut: the new end, and the bitmap pages
  // written ahead into it, reach the disk before the header does.
  bool flush = pages == TQBXNewPages::kWrittenAhead || (unflushed_growth_ && !unflushed);
  if (file_.GetSize() < end) {
    if (unflushed) {
      // Exactly the pages claimed: pages ahead whose end never reached the
      // disk could be claimed later by a change that flushes nothing first.
      file_.SetSize(end);
      unflushed_growth_ = true;
    } else {
      file_.SetSize(PageOffset(header_.GetPageCount() + PagesGrownAhead(count_before)));
      flush = true;
    }
  }
  if (flush) {
    file_.FlushFileBuffers();
    unflushed_growth_ = false;
  }
  WriteHeaderBytes();
}

std::int32_t TQBXDiskPageManager::PagesGrownAhead(std::int32_t page_count) {
  // A new file stays as small as its layout.
  if (page_count < 1) return 0;
  return std::clamp(page_count / kGrowthFraction, kMinPagesGrownAhead, kMaxPagesGrownAhead);
}

void TQBXDiskPageManager::SetPageCount(std::int32_t last_page_no) {
  Guard guard(mutex_);
  const std::int32_t count = last_page_no + 1;
  header_.SetPageCount(count);
  // The header goes first, so a reader never sees a page count beyond the
  // end of the file.
  WriteHeaderBytes();
  const std::int64_t size = file_.GetSize();
  // Pages freed at the tail stay as pages ahead, so that the next growth
  // needs no resize and no flush; only when their end is on the disk (this
  // handle grew nothing unflushed), as for every page grown ahead. More
  // than two growths' worth is cut back to one: a tail that is freed and
  // taken again page by page resizes nothing, a shrinking file once per
  // growth's worth.
  const std::int32_t ahead = PagesGrownAhead(count);
  std::int64_t keep = PageOffset(count);
  if (!unflushed_growth_ && size > keep) {
    keep = size > PageOffset(count + 2 * ahead) ? PageOffset(count + ahead) : size;
  }
  if (size != keep) file_.SetSize(keep);
}

TQBXFileReadCounts TQBXDiskPageManager::GetReadCounts() {
  Guard guard(mutex_);
  TQBXFileReadCounts counts = reads_;
  counts.journal_images = journal_.ImagesRead();
  return counts;
}

void TQBXDiskPageManager::Flush() {
  Guard guard(mutex_);
  if (!file_.IsOpen() || read_only_) return;
  file_.FlushFileBuffers();
  unflushed_growth_ = false;
  if (state_write_depth_ == 0) journal_.FlushKeptFile();
}

// ---- lock bytes --------------------------------------------------------------

bool TQBXDiskPageManager::LockByteAt(std::int64_t position) { return file_.LockByte(1, position); }
bool TQBXDiskPageManager::UnlockByteAt(std::int64_t position) {
  return file_.UnlockByte(1, position);
}

bool TQBXDiskPageManager::LockState() { return LockByteAt(TQBXFileHeader::kStateLockByte); }
bool TQBXDiskPageManager::UnlockState() { return UnlockByteAt(TQBXFileHeader::kStateLockByte); }
bool TQBXDiskPageManager::LockTables() {
  if (!LockByteAt(TQBXFileHeader::kTablesLockByte)) return false;
  // What the Tables lock guards may have been committed since this
  // thread's pin began.
  Guard guard(mutex_);
  if (IsCounterPinnedHere()) ReadHeader();
  return true;
}
bool TQBXDiskPageManager::UnlockTables() { return UnlockByteAt(TQBXFileHeader::kTablesLockByte); }

bool TQBXDiskPageManager::LockPageByte(std::int32_t page_no, std::int32_t offset) {
  return LockByteAt(PageOffset(page_no) + offset);
}

bool TQBXDiskPageManager::UnlockPageByte(std::int32_t page_no, std::int32_t offset) {
  return UnlockByteAt(PageOffset(page_no) + offset);
}

bool TQBXDiskPageManager::IsPageByteLocked(std::int32_t page_no, std::int32_t offset) {
  return file_.IsByteLocked(PageOffset(page_no) + offset);
}

// ---- file lifecycle -------------------------------------------------------------

void TQBXDiskPageManager::TakeLayoutFromHeader() {
  file_page_size_ = header_.GetPageSize();
  read_ahead_.emplace(static_cast<std::size_t>(file_page_size_));
  SetPageSizes(static_cast<std::uint16_t>(header_.GetUsablePageSize()), kDiskPageHeaderSize);
  // A file's cache keeps a fixed number of bytes, not the engine's default
  // count of pages: a scan of a table bigger than that count would read
  // every page from the file again on each pass.
  SetCapacity(std::max<std::int32_t>(kDefaultCapacity, kCacheBytes / header_.GetPageSize()));
  // A commit journals the old image of each page it writes: a copy kept
  // from the page's read saves reading it back. An encrypted file's cache
  // holds plain bytes, not the file's, and a read-only handle journals
  // nothing.
  SetKeepsStoredImages(!encrypted_ && !read_only_);
  TakeBuffersFromBlocks();
  first_page_position_ = database_offset_ + header_.GetHeaderSize() +
                         TQBXFileHeader::kLockByteCountSize + lock_byte_count_;
  narrow_index_keys_ = header_.StoresNarrowIndexKeys();
}

void TQBXDiskPageManager::CreateDatabaseFile(const std::string& file_name,
                                             std::uint16_t page_size,
                                             std::uint16_t extent_page_count) {
  Guard guard(mutex_);
  if (file_.IsOpen()) {
    throw EQBXException::CreateFmt(10461, "Error - database file %s is in use.", {file_name});
  }
  // A new encrypted file's pages carry their write vectors.
  TQBXDatabaseFreeSpaceManager::CheckExtentPageCount(
      UsablePageSize(page_size, crypto_.Algorithm != craNone), extent_page_count);
  ResetHeader();
  header_.SetPageSize(page_size);
  header_.SetExtentPageCount(extent_page_count);
  PrepareCipherForCreate();
  try {
    file_.CreateFile(file_name);
    file_reaches_ = 0;
    journal_.RemoveLeftover();
    database_offset_ = 0;
    read_only_ = false;
    TakeLayoutFromHeader();
    WriteHeader();
    MapStateCounter();
    free_space_ = std::make_unique<TQBXDatabaseFreeSpaceManager>(*this, lock_params_, sleep_);
    free_space_->InitFreeSpace();
    SetExclusive(true);
  } catch (...) {
    CloseQuietly();
    throw;
  }
}

void TQBXDiskPageManager::OpenDatabaseFile(const std::string& file_name, bool& read_only,
                                           bool skip_key_check, bool exclusive) {
  Guard guard(mutex_);
  SetExclusive(exclusive);
  if (file_.IsOpen()) {
    throw EQBXException::CreateFmt(10462, "Error - database file %s is in use.", {file_name});
  }
  std::uint8_t access =
      read_only ? TQBXDatabaseFile::kAccessReadOnly : TQBXDatabaseFile::kAccessReadWrite;
  std::uint8_t share =
      exclusive ? TQBXDatabaseFile::kShareExclusive : TQBXDatabaseFile::kShareReadWrite;
  file_.OpenFile(file_name, access, share);
  file_reaches_ = 0;
  read_only = access == TQBXDatabaseFile::kAccessReadOnly;
  read_only_ = read_only;
  try {
    RollBackJournalOfDeadWriter();
    database_offset_ = FindDatabaseOffset();
    // A file that starts with the signature but whose header cannot be right
    // is reported for what is wrong with it below, not as a file without a
    // database.
    if (database_offset_ < 0 && StartsWithSignature()) database_offset_ = 0;
    if (database_offset_ < 0) {
      throw EQBXException::CreateFmt(
          11289, "Invalid database file %s - Quillbase signature not found", {file_name});
    }
    ReadHeader();
    if (!header_.HasSignature()) {
      throw EQBXException::CreateFmt(10470, "Invalid signature = %s. Should be %s",
                                     {header_.GetSignature(), TQBXFileHeader::kSignature});
    }
    if (!TQBXFileHeader::IsVersionAccepted(header_.GetVersion())) {
      throw EQBXException::CreateFmt(10637, "Invalid version number = %f. Should be %f",
                                     {header_.GetVersion(), TQBXFileHeader::kVersion});
    }
    TakeCipherFromHeader(file_name, skip_key_check);
    if (!IsHeaderAt(database_offset_)) {
      throw EQBXException::CreateFmt(
          11289, "Invalid database file %s - Quillbase signature not found", {file_name});
    }
    TakeLayoutFromHeader();
    MapStateCounter();
    free_space_ = std::make_unique<TQBXDatabaseFreeSpaceManager>(*this, lock_params_, sleep_);
  } catch (...) {
    CloseQuietly();
    throw;
  }
}

void TQBXDiskPageManager::CloseDatabaseFile() {
  Guard guard(mutex_);
  counter_bytes_.Unmap();
  header_bytes_.Unmap();
  if (file_.IsOpen()) Flush();  // before the kept journal goes, as in CloseQuietly
  RemoveKeptJournal();
  journal_.Orphan();
  ReleaseUnitHolds();
  if (file_.IsOpen()) file_.CloseFile();
  free_space_.reset();
  DropCipher();
}

// ---- encryption -------------------------------------------------------------------

static_assert(TQBXFileHeader::kPageVectorSize == TQBXDatabaseCipher::kWriteVectorSize,
              "a page keeps exactly the write vector the cipher draws");

void TQBXDiskPageManager::PrepareCipherForCreate() {
  DropCipher();
  if (crypto_.Algorithm == craNone) return;  // the key check block stays zero
  auto cipher = std::make_unique<TQBXDatabaseCipher>(crypto_, NewCipherSalt());
  // Raises for unknown settings before the file is touched.
  WriteCryptoHeader(*cipher, header_.CryptoBlock());
  header_.SetPageVectors();
  cipher_ = std::move(cipher);
  encrypted_ = true;
}

void TQBXDiskPageManager::TakeCipherFromHeader(const std::string& file_name, bool skip_key_check) {
  DropCipher();
  const bool encrypted = header_.GetCipherAlgorithm() != craNone;
  crypto_.Algorithm = header_.GetCipherAlgorithm();
  crypto_.Mode = encrypted ? header_.GetCipherMode() : 0;
  if (!encrypted) return;
  auto cipher = std::make_unique<TQBXDatabaseCipher>(crypto_, ReadCipherSalt(header_.CryptoBlock()));
  if (!skip_key_check && !CheckCryptoHeader(header_.CryptoBlock(), *cipher)) {
    throw EQBXException::CreateFmt(
        10712, "Error opening database file '%s', invalid encryption key", {file_name});
  }
  cipher_ = std::move(cipher);
  encrypted_ = true;
}

bool TQBXDiskPageManager::DatabaseFileExists(const std::string& file_name) {
  struct stat st {};
  return ::stat(file_name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace qbx
