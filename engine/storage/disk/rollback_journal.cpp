// Rollback journal: saving old images before a unit's changes, removing the
// journal when the unit ends, and putting a dead unit's images back.
#include "engine/storage/disk/rollback_journal.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "engine/core/base/crc32.h"
#include "engine/core/base/exception.h"
#include "engine/storage/disk/file_header.h"
#include "engine/storage/disk/little_endian.h"
#include "platform/files.h"

namespace qbx {
namespace {

// Header fields.
constexpr std::int32_t kVersionOffset = 4;
constexpr std::int32_t kSaltOffset = 8;
constexpr std::int32_t kPageSizeOffset = 12;
constexpr std::int32_t kDatabaseOffsetOffset = 16;
constexpr std::int32_t kOldSizeOffset = 24;
constexpr std::int32_t kOldCounterOffset = 32;
constexpr std::int32_t kHeaderCRCOffset = 44;
// Record fields.
constexpr std::int32_t kRecordCountOffset = 8;
constexpr std::int32_t kRecordSequenceOffset = 12;
constexpr std::int32_t kRecordCRCOffset = 16;

constexpr std::int32_t kCreateError = 30380;
constexpr std::int32_t kWriteError = 30381;
constexpr std::int32_t kReadError = 30382;
constexpr std::int32_t kRemoveError = 30383;

std::uint32_t LoadUInt32LE(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(LoadInt32LE(at));
}

void StoreUInt32LE(std::uint8_t* at, std::uint32_t value) {
  StoreInt32LE(at, static_cast<std::int32_t>(value));
}

// A salt drawn without getrandom, for a system that refuses it.
std::uint32_t FallbackSalt() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<std::uint32_t>(ticks) ^ static_cast<std::uint32_t>(ticks >> 32) ^
         static_cast<std::uint32_t>(::getpid()) * 2654435761u;
}

// A kept journal whose unit ended has a header of zeros.
bool IsEndedHeader(const std::uint8_t* raw) {
  return std::all_of(raw, raw + TQBXRollbackJournal::kHeaderSize,
                     [](std::uint8_t byte) { return byte == 0; });
}

std::uint32_t RecordChecksum(std::uint32_t salt, const std::uint8_t* record_header,
                             const std::uint8_t* bytes, std::int32_t count) {
  return CalcBlockCRC32(CalcBlockCRC32(salt, record_header, kRecordCRCOffset), bytes, count);
}


// A record whose sequence number and checksum prove it whole.
struct ProvenRecord {
  std::int64_t offset = 0;    // of its header in the journal
  std::int64_t position = 0;  // of its old bytes in the database file
  std::int32_t count = 0;
};

// The records from the first on, up to the first that does not prove
// itself (cut off by the writer's death, or garbage behind it). read_at
// (offset, buffer, count) answers whether the journal held count bytes there.
template <typename ReadAt>
std::vector<ProvenRecord> ReadProvenRecords(const ReadAt& read_at, std::uint32_t salt) {
  std::vector<ProvenRecord> records;
  std::vector<std::uint8_t> bytes;
  std::int64_t offset = TQBXRollbackJournal::kHeaderSize;
  for (std::uint32_t sequence = 0;; ++sequence) {
    std::uint8_t record[TQBXRollbackJournal::kRecordHeaderSize];
    if (!read_at(offset, record, TQBXRollbackJournal::kRecordHeaderSize)) break;
    const std::int64_t position = LoadInt64LE(record);
    const std::int32_t count = LoadInt32LE(record + kRecordCountOffset);
    if (count < 1 || count > TQBXRollbackJournal::kMaxRecordBytes ||
        LoadUInt32LE(record + kRecordSequenceOffset) != sequence) {
      break;
    }
    bytes.resize(static_cast<std::size_t>(count));
    if (!read_at(offset + TQBXRollbackJournal::kRecordHeaderSize, bytes.data(), count) ||
        LoadUInt32LE(record + kRecordCRCOffset) != RecordChecksum(salt, record, bytes.data(), count)) {
      break;
    }
    records.push_back({offset, position, count});
    offset += TQBXRollbackJournal::kRecordHeaderSize + count;
  }
  return records;
}

// Whether a proven journal can be the one a unit of this file wrote: it
// saved only bytes below the size the file had when the unit began, and
// that size was never above the file's size now unless the unit cut the
// file, which saved every block it cut first. A journal that does not fit
// (its checksums hold, its figures cannot) would grow the file to any size
// or write where no page can be; it is not applied at all.
// [first, last + 1) of the bytes in which two images of count bytes differ;
// an empty stretch when they are the same. Compared 32 bytes at a time
// first: a commit asks it of every page it writes.
std::pair<std::size_t, std::size_t> DifferingStretch(const std::uint8_t* old_bytes,
                                                     const std::uint8_t* new_bytes,
                                                     std::size_t count) {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  constexpr std::size_t kWords = 4;
  constexpr std::size_t kSpan = kWord * kWords;
  const auto span_differs = [&](std::size_t at) {
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < kWords; ++i) {
      std::uint64_t a;
      std::uint64_t b;
      std::memcpy(&a, old_bytes + at + i * kWord, kWord);
      std::memcpy(&b, new_bytes + at + i * kWord, kWord);
      differ |= a ^ b;
    }
    return differ != 0;
  };
  std::size_t first = 0;
  while (first + kSpan <= count && !span_differs(first)) first += kSpan;
  while (first < count && old_bytes[first] == new_bytes[first]) ++first;
  if (first == count) return {count, count};
  std::size_t end = count;
  while (end >= first + kSpan && !span_differs(end - kSpan)) end -= kSpan;
  while (end > first && old_bytes[end - 1] == new_bytes[end - 1]) --end;
  return {first, end};
}

bool FitsTheFile(const std::vector<ProvenRecord>& records, std::int64_t database_offset,
                 std::int64_t old_size, std::int64_t file_size) {
  if (old_size < database_offset + TQBXFileHeader::kSize) return false;
  std::int64_t saved_beyond_file = 0;
  for (const ProvenRecord& record : records) {
    if (record.position < 0 || record.position > old_size - record.count) return false;
    const std::int64_t end = record.position + record.count;
    if (end > file_size) saved_beyond_file += end - std::max(record.position, file_size);
  }
  return old_size <= file_size || old_size - file_size <= saved_beyond_file;
}
}  // namespace

std::string TQBXRollbackJournal::PathFor(const std::string& database_file_name) {
  return database_file_name + "-journal";
}

TQBXRollbackJournal::~TQBXRollbackJournal() {
  if (running_) file_.SetChangeObserver(nullptr);
}

void TQBXRollbackJournal::RaiseJournalError(std::int32_t code, const char* what,
                                            const platform::FileError& error) const {
  throw EQBXException::CreateFmt(
      code, std::string("Cannot ") + what + " rollback journal '%s'. ErrorCode:%d. ErrorMessage: %s",
      {JournalPath(), error.code, error.message});
}

// ---- a running unit -------------------------------------------------------------

void TQBXRollbackJournal::Begin(const TQBXJournalLayout& layout) {
  layout_ = layout;
  saved_.clear();
  left_unsaved_.clear();
  next_sequence_ = 0;
  journal_end_ = 0;
  journal_begun_ = false;
  durable_ = false;
  flushed_end_ = 0;
  running_ = true;
  file_.SetChangeObserver(this);
}

void TQBXRollbackJournal::Detach() {
  file_.SetChangeObserver(nullptr);
  running_ = false;
  saved_.clear();
  left_unsaved_.clear();
}

std::pair<std::int64_t, std::int64_t> TQBXRollbackJournal::BlockOf(std::int64_t position) const {
  const std::int64_t size = std::max<std::int32_t>(layout_.page_size, 1);
  if (position >= layout_.first_page_position) {
    const std::int64_t start =
        layout_.first_page_position + (position - layout_.first_page_position) / size * size;
    return {start, start + size};
  }
  if (position >= layout_.database_offset) {
    return {layout_.database_offset, layout_.first_page_position};
  }
  // Bytes of a host file before the database: never written by the engine,
  // but saved like the rest should anything write them.
  const std::int64_t start = position / size * size;
  return {start, std::min(start + size, layout_.database_offset)};
}

std::uint32_t TQBXRollbackJournal::NewSalt() {
  // One getrandom call serves many units: a commit outside a transaction
  // is a unit of its own, and a call for each salt was one system call more
  // for every record posted.
  if (next_salt_ == salts_.size()) {
    const ssize_t wanted = static_cast<ssize_t>(sizeof salts_);
    if (::getrandom(salts_.data(), sizeof salts_, GRND_NONBLOCK) != wanted) return FallbackSalt();
    next_salt_ = 0;
  }
  return salts_[next_salt_++];
}

void TQBXRollbackJournal::CreateJournal() {
  std::uint8_t raw[kHeaderSize];
  OpenJournal(raw);
  WritePending(raw, kHeaderSize);
}

void TQBXRollbackJournal::OpenJournal(std::uint8_t* raw, const std::uint8_t* known_header) {
  header_ = Header{};
  header_.salt = NewSalt();
  header_.page_size = layout_.page_size;
  header_.database_offset = layout_.database_offset;
  header_.old_size = file_.GetSize();
  std::uint8_t counter[4];
  if (known_header != nullptr) {
    std::memcpy(counter, known_header + TQBXFileHeader::kStateCounterOffset, sizeof counter);
  } else {
    file_.ReadBufferFully(counter, kReadError,
                          layout_.database_offset + TQBXFileHeader::kStateCounterOffset,
                          sizeof counter);
  }
  header_.old_state_counter = LoadInt32LE(counter);

  std::memset(raw, 0, kHeaderSize);
  std::memcpy(raw, kSignature, 4);
  StoreUInt32LE(raw + kVersionOffset, kVersion);
  StoreUInt32LE(raw + kSaltOffset, header_.salt);
  StoreInt32LE(raw + kPageSizeOffset, header_.page_size);
  StoreInt64LE(raw + kDatabaseOffsetOffset, header_.database_offset);
  StoreInt64LE(raw + kOldSizeOffset, header_.old_size);
  StoreInt32LE(raw + kOldCounterOffset, header_.old_state_counter);
  StoreUInt32LE(raw + kHeaderCRCOffset, CalcBlockCRC32(header_.salt, raw, kHeaderCRCOffset));

  journal_end_ = 0;
  journal_begun_ = true;
  if (journal_.IsOpen()) return;  // kept from an earlier unit: its header is overwritten
  platform::FileError error;
  if (!journal_.Open(JournalPath(), platform::FileOpenMode::kCreateTruncate, &error)) {
    journal_begun_ = false;
    RaiseJournalError(kCreateError, "create", error);
  }
  // A durable unit relies on finding its journal after a cut: the new name
  // goes to the disk with the directory. Once per kept file.
  platform::SyncParentDirectory(JournalPath());
  struct stat identity {};
  if (::fstat(journal_.fd(), &identity) == 0) {
    kept_device_ = identity.st_dev;
    kept_inode_ = identity.st_ino;
  } else {
    kept_device_ = kept_inode_ = 0;  // never matches: the next unit opens it afresh
  }
  // Without the mapping the header is read with a system call: slower, never wrong.
  kept_header_.Map(journal_.fd(), 0, kHeaderSize);
}

bool TQBXRollbackJournal::KeptFileIsAtPath(std::int64_t& size) const {
  struct stat at_path {};
  if (kept_inode_ == 0 || ::stat(JournalPath().c_str(), &at_path) != 0 ||
      at_path.st_dev != kept_device_ || at_path.st_ino != kept_inode_) {
    return false;
  }
  size = at_path.st_size;
  return true;
}

void TQBXRollbackJournal::CloseKeptFile() {
  kept_header_.Unmap();
  journal_.Close();
}

bool TQBXRollbackJournal::ClearKeptHeader() {
  const std::uint8_t zeros[kHeaderSize] = {};
  return journal_.WriteAt(0, zeros, kHeaderSize) == kHeaderSize;
}

void TQBXRollbackJournal::ShrinkKeptFile() {
  // Only once the header is cleared: a journal cut while it still proves
  // records would lose what a rollback needs.
  if (journal_end_ > kKeptFileLimit) journal_.Truncate(kHeaderSize);
}

void TQBXRollbackJournal::WritePending(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  platform::FileError error;
  if (journal_.WriteAt(journal_end_, bytes, count, &error) < 0) {
    RaiseJournalError(kWriteError, "write", error);
  }
  journal_end_ += static_cast<std::int64_t>(count);
}

std::uint8_t* TQBXRollbackJournal::PendingBuffer(std::size_t count) {
  // Grown, never shrunk (up to kComposeBytes or one record): records are
  // composed in place, without clearing the bytes the images overwrite
  // anyway.
  if (pending_.size() < count) pending_.resize(count);
  return pending_.data();
}

void TQBXRollbackJournal::AppendRecord(std::int64_t position, const std::uint8_t* bytes,
                                       std::int32_t count) {
  std::uint8_t* record = PendingBuffer(static_cast<std::size_t>(kRecordHeaderSize + count));
  std::memcpy(record + kRecordHeaderSize, bytes, static_cast<std::size_t>(count));
  ComposeRecord(position, count, record);
  WritePending(record, static_cast<std::size_t>(kRecordHeaderSize + count));
}

void TQBXRollbackJournal::ComposeRecord(std::int64_t position, std::int32_t count,
                                        std::uint8_t* record) {
  StoreInt64LE(record, position);
  StoreInt32LE(record + kRecordCountOffset, count);
  StoreUInt32LE(record + kRecordSequenceOffset, next_sequence_);
  StoreUInt32LE(record + kRecordCRCOffset,
                RecordChecksum(header_.salt, record, record + kRecordHeaderSize, count));
  ++next_sequence_;
}

const TQBXJournalKnownImage* TQBXRollbackJournal::WholeKnownImage(
    const std::vector<TQBXJournalKnownImage>& known, std::int64_t block_start) const {
  const auto found = std::lower_bound(
      known.begin(), known.end(), block_start,
      [](const TQBXJournalKnownImage& image, std::int64_t start) { return image.start < start; });
  if (found == known.end() || found->start != block_start) return nullptr;
  // Only the block whole stands for it.
  const std::int64_t image_end = std::min(BlockOf(block_start).second, header_.old_size);
  return found->start + found->count == image_end ? &*found : nullptr;
}

void TQBXRollbackJournal::SaveAhead(const std::vector<std::int64_t>& positions,
                                    const std::vector<TQBXJournalKnownImage>& known_images) {
  if (!running_ || positions.empty()) return;
  std::vector<TQBXJournalKnownImage> known = known_images;
  std::sort(known.begin(), known.end(),
            [](const TQBXJournalKnownImage& a, const TQBXJournalKnownImage& b) {
              return a.start < b.start;
            });
  // Every record is written before any of the blocks counts as saved: each
  // is whole in the journal before any of them changes.
  const bool begins_journal = !journal_begun_;
  const std::size_t header_bytes = begins_journal ? kHeaderSize : 0;
  if (begins_journal) {
    const auto header_image = std::find_if(
        known.begin(), known.end(), [this](const TQBXJournalKnownImage& image) {
          return image.start == layout_.database_offset &&
                 image.count >= TQBXFileHeader::kStateCounterOffset + 4;
        });
    std::uint8_t* header = PendingBuffer(kHeaderSize);
    OpenJournal(header, header_image == known.end() ? nullptr : header_image->bytes);
  }
  const std::int64_t old_size = header_.old_size;
  std::vector<std::int64_t> blocks;
  for (const std::int64_t position : positions) {
    if (position < old_size) blocks.push_back(BlockOf(position).first);
  }
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  // The old bytes each record saves: from a known image, or read.
  struct Piece {
    std::int64_t from;
    std::int64_t to;
    const std::uint8_t* known;  // the block's known image, or null
    const std::uint8_t* announced;  // the new image a stretch was taken from
  };
  std::vector<Piece> composed;
  for (const std::int64_t block_start : blocks) {
    if (!NeedsImage(block_start, BlockChange::kWritten)) continue;
    const std::int64_t image_end = std::min(BlockOf(block_start).second, old_size);
    // Only a journal begun before this call has saved blocks, so no
    // completion writes while the buffer holds a new journal's header.
    if (SavedWhole(block_start, image_end)) continue;
    Piece piece{block_start, image_end, nullptr, nullptr};
    // A known image stands for the file only while the unit has not changed
    // its block: composed holds only blocks not saved yet, so unchanged.
    if (const TQBXJournalKnownImage* whole = WholeKnownImage(known, block_start)) {
      piece.known = whole->bytes;
      if (whole->new_bytes != nullptr) {
        const auto [from, to] = DifferingStretch(whole->bytes, whole->new_bytes,
                                                 static_cast<std::size_t>(image_end - block_start));
        // A block written over with its own bytes needs no image (yet).
        if (from == to) continue;
        piece.from = block_start + static_cast<std::int64_t>(from);
        piece.to = block_start + static_cast<std::int64_t>(to);
        piece.announced = whole->new_bytes;
      }
    }
    composed.push_back(piece);
  }
  // Composed and written kComposeBytes at a time: a buffer as long as a
  // commit of hundreds of pages would be that much more memory touched for
  // the first time by every handle that commits.
  std::size_t composed_bytes = header_bytes;
  for (const Piece& piece : composed) {
    const std::int64_t count = piece.to - piece.from;
    const auto record_bytes = static_cast<std::size_t>(kRecordHeaderSize + count);
    if (composed_bytes > 0 && composed_bytes + record_bytes > kComposeBytes) {
      WritePending(pending_.data(), composed_bytes);
      composed_bytes = 0;
    }
    std::uint8_t* const record = PendingBuffer(composed_bytes + record_bytes) + composed_bytes;
    std::uint8_t* image = record + kRecordHeaderSize;
    if (piece.known != nullptr) {
      std::memcpy(image, piece.known + (piece.from - BlockOf(piece.from).first),
                  static_cast<std::size_t>(count));
    } else {
      file_.ReadBufferFully(image, kWriteError, piece.from, count);
      ++images_read_;
    }
    ComposeRecord(piece.from, static_cast<std::int32_t>(count), record);
    composed_bytes += record_bytes;
  }
  WritePending(pending_.data(), composed_bytes);
  for (const Piece& piece : composed) {
    saved_[BlockOf(piece.from).first] = {piece.from, piece.to, piece.announced};
  }
}

bool TQBXRollbackJournal::SavedWhole(std::int64_t block_start, std::int64_t image_end) {
  const auto found = saved_.find(block_start);
  if (found == saved_.end()) return false;
  SavedStretch& stretch = found->second;
  if (stretch.from == block_start && stretch.to >= image_end) return true;
  std::vector<std::uint8_t> image;
  for (const auto& [from, to] : {std::pair{block_start, stretch.from}, std::pair{stretch.to, image_end}}) {
    if (from >= to) continue;
    image.resize(static_cast<std::size_t>(to - from));
    file_.ReadBufferFully(image.data(), kWriteError, from, to - from);
    ++images_read_;
    AppendRecord(from, image.data(), static_cast<std::int32_t>(image.size()));
  }
  stretch = {block_start, image_end, nullptr};
  return true;
}

bool TQBXRollbackJournal::IsAnnouncedWrite(std::int64_t start, std::int64_t end,
                                           const std::uint8_t* bytes) {
  const auto found = saved_.find(start);
  if (bytes == nullptr || found == saved_.end() || found->second.announced != bytes) return false;
  const auto [block_start, block_end] = BlockOf(start);
  if (block_start != start || block_end != end) return false;
  found->second.announced = nullptr;
  return true;
}

void TQBXRollbackJournal::LeaveUnsaved(const std::vector<std::int64_t>& positions) {
  if (!running_) return;
  for (const std::int64_t position : positions) left_unsaved_.insert(BlockOf(position).first);
}

bool TQBXRollbackJournal::NeedsImage(std::int64_t block_start, BlockChange change) const {
  // A block left unsaved is saved still when the unit cuts it off: a
  // journal accounts for every byte its unit cut (FitsTheFile).
  return change == BlockChange::kCut || left_unsaved_.count(block_start) == 0;
}

void TQBXRollbackJournal::SaveBlocks(std::int64_t start, std::int64_t end,
                                     const std::uint8_t* new_bytes) {
  if (IsAnnouncedWrite(start, end, new_bytes)) return;
  // Growth needs the old size on record before the file changes.
  if (!journal_begun_ && end > file_.GetSize()) CreateJournal();
  const std::int64_t old_size = journal_begun_ ? header_.old_size : file_.GetSize();
  std::vector<std::uint8_t> image;
  for (std::int64_t position = start; position < end && position < old_size;) {
    const auto [block_start, block_end] = BlockOf(position);
    position = block_end;
    if (!NeedsImage(block_start, new_bytes != nullptr ? BlockChange::kWritten : BlockChange::kCut)) {
      continue;
    }
    const std::int64_t image_end = std::min(block_end, old_size);
    if (SavedWhole(block_start, image_end)) continue;
    image.resize(static_cast<std::size_t>(image_end - block_start));
    file_.ReadBufferFully(image.data(), kWriteError, block_start,
                          static_cast<std::int64_t>(image.size()));
    ++images_read_;
    if (new_bytes != nullptr) {
      // Bytes written over with themselves change nothing: no image yet.
      const std::int64_t same_start = std::max(start, block_start);
      const std::int64_t same_end = std::min(end, image_end);
      if (std::memcmp(image.data() + (same_start - block_start), new_bytes + (same_start - start),
                      static_cast<std::size_t>(same_end - same_start)) == 0) {
        continue;
      }
    }
    if (!journal_begun_) CreateJournal();
    AppendRecord(block_start, image.data(), static_cast<std::int32_t>(image.size()));
    saved_[block_start] = {block_start, image_end};
  }
}

void TQBXRollbackJournal::BeforeWrite(std::int64_t position, const void* bytes, std::int64_t count) {
  if (!running_ || count <= 0) return;
  SaveBlocks(position, position + count, static_cast<const std::uint8_t*>(bytes));
  FlushRecords();
}

void TQBXRollbackJournal::BeforeResize(std::int64_t size) {
  if (!running_) return;
  const std::int64_t current = file_.GetSize();
  if (size == current) return;
  if (!journal_begun_) CreateJournal();
  if (size < current) SaveBlocks(size, current, nullptr);
  FlushRecords();
}

void TQBXRollbackJournal::FlushRecords() {
  if (!durable_ || !journal_begun_ || journal_end_ == flushed_end_) return;
  platform::FileError error;
  if (!journal_.Sync(&error)) RaiseJournalError(kWriteError, "flush", error);
  flushed_end_ = journal_end_;
}

void TQBXRollbackJournal::ClearDurably(platform::FileHandle& journal) {
  file_.FlushFileBuffers();
  const std::uint8_t zeros[kHeaderSize] = {};
  platform::FileError error;
  if (journal.WriteAt(0, zeros, kHeaderSize, &error) != kHeaderSize || !journal.Sync(&error)) {
    RaiseJournalError(kRemoveError, "clear", error);
  }
}

void TQBXRollbackJournal::Finish() {
  Detach();
  if (!journal_begun_) return;  // the unit changed nothing
  journal_begun_ = false;
  if (durable_) {
    durable_ = false;
    ClearDurably(journal_);
    if (keep_file_) {
      ShrinkKeptFile();
      return;
    }
  } else if (keep_file_ && ClearKeptHeader()) {
    ShrinkKeptFile();
    return;
  }
  RemoveJournal();
}

void TQBXRollbackJournal::FlushKeptFile() {
  if (!HoldsKeptFile()) return;
  platform::FileError error;
  if (!journal_.Sync(&error)) RaiseJournalError(kWriteError, "flush", error);
}

void TQBXRollbackJournal::Orphan() {
  Detach();
  journal_begun_ = false;
  durable_ = false;
  CloseKeptFile();
}

TQBXJournalOutcome TQBXRollbackJournal::Abandon() {
  Detach();
  durable_ = false;  // a rollback orders its writes whatever the unit was
  if (!journal_begun_) return TQBXJournalOutcome::kNone;
  journal_begun_ = false;
  CloseKeptFile();
  return RollBackLeftover();
}

void TQBXRollbackJournal::RemoveJournal() {
  CloseKeptFile();  // a kept handle would outlive the name
  platform::FileError error;
  if (platform::RemoveFile(JournalPath(), &error) || error.code == ENOENT) return;
  // A journal that stays must never be applied: an empty one never is.
  platform::FileHandle handle;
  if (handle.Open(JournalPath(), platform::FileOpenMode::kReadWrite) && handle.Truncate(0)) return;
  RaiseJournalError(kRemoveError, "remove", error);
}

// ---- a journal left behind -----------------------------------------------------

void TQBXRollbackJournal::PutBack(std::int64_t position, const std::vector<std::uint8_t>& image,
                                  std::vector<std::uint8_t>& current) {
  // Only bytes that differ are written: a page the unit never managed to
  // write may be a hole, and on a full disk filling it with the zeros it
  // reads as would fail, leaving a file nobody can open until space is freed.
  current.resize(image.size());
  const std::int64_t count = static_cast<std::int64_t>(image.size());
  if (file_.ReadBuffer(current.data(), kReadError, position, count) == count &&
      current == image) {
    return;
  }
  file_.WriteBuffer(image.data(), kReadError, position, count);
}

bool TQBXRollbackJournal::LeftoverExists() {
  if (!journal_.IsOpen() || running_) return platform::FileExists(JournalPath());
  // A kept journal: one look at its header, unless another handle removed
  // or replaced the file since.
  std::int64_t size = 0;
  if (!KeptFileIsAtPath(size)) {
    CloseKeptFile();
    return platform::FileExists(JournalPath());
  }
  if (size < kHeaderSize) return true;
  std::uint8_t raw[kHeaderSize];
  // The mapping shows what any process wrote there, without a read call.
  // Under the State lock nobody cuts the file between the look at its
  // size and this one at its bytes, so they lie inside it.
  if (kept_header_.IsMapped()) {
    kept_header_.CopyOut(0, raw, kHeaderSize);
    return !IsEndedHeader(raw);
  }
  return journal_.ReadAt(0, raw, kHeaderSize) != kHeaderSize || !IsEndedHeader(raw);
}

TQBXJournalOutcome TQBXRollbackJournal::RollBackLeftover() {
  const TQBXJournalOutcome outcome = Replay(/*apply=*/true);
  if (outcome == TQBXJournalOutcome::kRolledBack) {
    // Removing a name may not reach the disk before a cut: the journal is
    // first made inert there, after the file it repaired.
    CloseKeptFile();
    platform::FileHandle journal;
    platform::FileError error;
    if (!journal.Open(JournalPath(), platform::FileOpenMode::kReadWrite, &error)) {
      RaiseJournalError(kRemoveError, "clear", error);
    }
    ClearDurably(journal);
  }
  if (outcome != TQBXJournalOutcome::kNone) RemoveJournal();
  return outcome;
}

bool TQBXRollbackJournal::LeftoverWouldChangeFile() {
  return Replay(/*apply=*/false) == TQBXJournalOutcome::kRolledBack;
}

TQBXJournalOutcome TQBXRollbackJournal::Replay(bool apply) {
  platform::FileHandle in;
  platform::FileError error;
  if (!in.Open(JournalPath(), platform::FileOpenMode::kReadOnly, &error)) {
    if (error.code == ENOENT) return TQBXJournalOutcome::kNone;
    RaiseJournalError(kReadError, "read", error);
  }
  const auto read_at = [&](std::int64_t offset, std::uint8_t* buffer, std::int64_t count) {
    const std::int64_t done = in.ReadAt(offset, buffer, static_cast<std::size_t>(count), &error);
    if (done < 0) RaiseJournalError(kReadError, "read", error);
    return done == count;
  };

  // A header that is not whole and proven: the file was never touched.
  std::uint8_t raw[kHeaderSize];
  const bool whole_header = read_at(0, raw, kHeaderSize);
  if (whole_header && IsEndedHeader(raw)) return TQBXJournalOutcome::kNone;
  if (!whole_header || std::memcmp(raw, kSignature, 4) != 0 ||
      LoadUInt32LE(raw + kVersionOffset) != kVersion) {
    return TQBXJournalOutcome::kDiscarded;
  }
  Header header;
  header.salt = LoadUInt32LE(raw + kSaltOffset);
  if (LoadUInt32LE(raw + kHeaderCRCOffset) != CalcBlockCRC32(header.salt, raw, kHeaderCRCOffset)) {
    return TQBXJournalOutcome::kDiscarded;
  }
  header.page_size = LoadInt32LE(raw + kPageSizeOffset);
  header.database_offset = LoadInt64LE(raw + kDatabaseOffsetOffset);
  header.old_size = LoadInt64LE(raw + kOldSizeOffset);
  header.old_state_counter = LoadInt32LE(raw + kOldCounterOffset);

  // Stale: the file is not the one the journal was written for, or has
  // taken commits since.
  if (header.database_offset < 0 || header.old_size < 0) return TQBXJournalOutcome::kDiscarded;
  TQBXFileHeader file_header;
  if (file_.ReadBuffer(file_header.Bytes(), kReadError, header.database_offset,
                       TQBXFileHeader::kSize) != TQBXFileHeader::kSize ||
      !file_header.HasSignature() || file_header.GetPageSize() != header.page_size) {
    return TQBXJournalOutcome::kDiscarded;
  }
  const auto counter = static_cast<std::uint32_t>(file_header.GetStateCounter());
  const auto old_counter = static_cast<std::uint32_t>(header.old_state_counter);
  if (counter != old_counter && counter != old_counter + 1) return TQBXJournalOutcome::kDiscarded;
  // Every record that proves itself complete goes back; the first that does
  // not ends the journal. Nothing is written before all of them are known
  // to fit the file.
  const std::vector<ProvenRecord> records = ReadProvenRecords(read_at, header.salt);
  if (!FitsTheFile(records, header.database_offset, header.old_size, file_.GetSize())) {
    return TQBXJournalOutcome::kDiscarded;
  }
  if (!apply) return TQBXJournalOutcome::kRolledBack;

  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> current;
  for (const ProvenRecord& record : records) {
    bytes.resize(static_cast<std::size_t>(record.count));
    if (!read_at(record.offset + kRecordHeaderSize, bytes.data(), record.count)) {
      RaiseJournalError(kReadError, "read", platform::FileError{0, "the journal grew shorter while it was read"});
    }
    PutBack(record.position, bytes, current);
  }
  // The file is cut back to its old size, but never below the pages its
  // header claims: a header that claims more than the old size was changed
  // without its image reaching the disk (a unit that did not flush, cut by
  // a power loss), and a file shorter than its header would not open. The
  // claim only keeps bytes the file has; it never grows the file.
  const std::int64_t current_size = file_.GetSize();
  std::int64_t keep_size = header.old_size;
  TQBXFileHeader restored;
  if (file_.ReadBuffer(restored.Bytes(), kReadError, header.database_offset,
                       TQBXFileHeader::kSize) == TQBXFileHeader::kSize &&
      restored.HasSignature() && restored.GetPageSize() == header.page_size &&
      restored.GetHeaderSize() == TQBXFileHeader::kSize && restored.GetPageCount() > 0) {
    const std::int64_t claimed = header.database_offset + TQBXFileHeader::kPrefixSize +
                                 static_cast<std::int64_t>(restored.GetPageCount()) *
                                     header.page_size;
    keep_size = std::max(keep_size, std::min(claimed, current_size));
  }
  if (current_size != keep_size) file_.SetSize(keep_size);
  // The counter moves on rather than back, so every cache that read pages
  // of the torn file reads them again.
  std::uint8_t next_counter[4];
  StoreInt32LE(next_counter, static_cast<std::int32_t>(counter + 1));
  file_.WriteBuffer(next_counter, kReadError,
                    header.database_offset + TQBXFileHeader::kStateCounterOffset,
                    sizeof next_counter);
  return TQBXJournalOutcome::kRolledBack;
}

}  // namespace qbx
