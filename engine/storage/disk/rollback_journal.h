// TQBXRollbackJournal: makes each write unit of a database file atomic
// against a process that dies half-way. A write unit is the span in which
// one handle holds the State lock and changes the file: a commit (its state
// counter, its pages and the pages it frees) or one free-space operation.
// Before a unit changes bytes the file held when the unit began, their old
// image is appended to the journal "<database file>-journal"; the unit ends
// by removing the journal. A journal found later belongs to a unit that never
// ended; putting its images back, cutting the file to its old size and
// moving the state counter on leaves the file as it was before that unit.
// The database file's own format is untouched.
//
// Journal layout (all integers little-endian):
//
//   header, 48 bytes, written once, before the unit's first change:
//   offset  size  field
//   0       4     signature "QBSJ"
//   4       4     uint32 journal version, 1
//   8       4     uint32 salt: random per journal, seeds every checksum
//   12      4     int32 page size of the database
//   16      8     int64 database offset H in its file
//   24      8     int64 file size when the unit began
//   32      4     int32 state counter when the unit began
//   36      8     reserved, zero
//   44      4     uint32 CRC-32 from the salt of bytes 0 .. 43
//
//   records, one per block of the file, each appended before the block is
//   first changed (a block is a page, or the bytes from H to page 0):
//   0       8     int64 file position of the old bytes
//   8       4     int32 n, the count of old bytes, 1 .. kMaxRecordBytes
//   12      4     uint32 sequence number, 0 for the first record
//   16      4     uint32 CRC-32 from the salt of bytes 0 .. 15 and the n bytes
//   20      n     the old bytes
//
// Why this order is enough: a record is complete in the journal before the
// block it saves is touched, so a record whose checksum fails (cut off by the
// death, or garbage) saves a block that was never changed, and so does every
// record after it; a header whose checksum fails means the file was not yet
// touched at all. Bytes beyond the old size need no image: the file is cut
// back to it.
//
// Who rolls a journal back: a unit holds the State lock from before its
// first change until its journal is gone, so whoever takes the State lock
// and finds a journal knows its writer is dead (the lock of a killed process
// ends with it) and rolls it back first. The disk page manager does so when
// it opens the file and whenever it takes the State lock to write: a process
// that keeps running beside a writer that died sees the torn pages only
// until the next commit or allocation of any process, or the next open,
// repairs the file. A handle opened read-only cannot repair it and refuses to
// open such a file.
//
// Pages a session allocated for a commit that never happened stay allocated:
// each allocation is a unit of its own, done before the commit. A killed
// writer can leak pages, never tear the file. Such a page was free before
// the commit, so the commit saves no image of it (LeaveUnsaved): undone, it
// leaves the page unreferenced, holding what the commit wrote.
//
// A journal that cannot belong to the file as it stands (another page size,
// no database at H, a state counter that moved on since) is stale: it is
// removed, never applied. So is one whose checksums hold but whose figures
// no unit of this file can have written: an old size below the header, or
// beyond the file by more than the journal saved of the cut-off tail, or a
// record of bytes at or beyond the old size. Putting such a journal back
// would grow the file without bound or fail at every open; the file is
// kept as it stands.
//
// Kept between units (KeepFileBetweenUnits): creating and removing a file
// for each unit costs more than the unit's own writes, so the journal file
// may stay, open, once a unit ends; its header is then overwritten with
// zeros, which marks it ended: nothing to roll back, as good as absent. A
// new unit writes its header over the cleared one; records of earlier
// units behind its own fail its salted checksums. A unit whose records took
// more than kKeptFileLimit bytes cuts the kept file back to its cleared
// header once it is ended, so one large transaction does not leave its size
// on the disk. The file is created, cleared, cut and removed only under the
// State lock, so a handle that keeps it finds out there whether the path
// still names the file it holds.
//
// Flushing: against a killed process the system's page cache keeps both
// files, so an ordinary unit flushes nothing. A unit whose end must survive
// a power cut (a durable unit: the commit of a transaction, of a schema
// change, of a new file) orders the disk's copies too:
//   1. every record is flushed before the block it saves is overwritten or
//      the file is resized, so a block the disk holds changed is restorable;
//   2. the database is flushed before the journal is cleared, so the
//      journal stays until every change it guards is on the disk;
//   3. the cleared header is flushed before the unit ends, so no later cut
//      brings the journal back to undo the unit.
// A rollback flushes the file it repaired before it clears the journal, for
// the same reason; a journal file just created has its directory flushed,
// so a durable unit never loses its journal's name. Units that are not
// durable can be torn by a power cut; what that costs is measured by the
// power-cut tests.
//
// Thread safety: none; the disk page manager's critical section guards it,
// as it guards the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/disk/database_file.h"
#include "platform/file_handle.h"
#include "platform/mapped_bytes.h"

namespace qbx {

// Where the blocks of a database file lie, for the journal.
struct TQBXJournalLayout {
  std::int64_t database_offset = 0;      // H
  std::int64_t first_page_position = 0;  // where page 0 starts
  std::int32_t page_size = 0;
};

// The bytes of one block as the caller read them from the file in the
// running unit, before the unit changed the file: saved without reading
// them again.
struct TQBXJournalKnownImage {
  std::int64_t start = -1;  // block start; -1: none
  const std::uint8_t* bytes = nullptr;
  std::int64_t count = 0;   // used only when it is the whole block
  // The count bytes the unit is about to write over the block, or null:
  // given, only the stretch from the first to the last byte that differs
  // is saved (none when nothing differs).
  const std::uint8_t* new_bytes = nullptr;
};

// What was done about a journal left by a dead writer.
enum class TQBXJournalOutcome {
  kNone,        // there was no journal
  kDiscarded,   // incomplete or stale: removed, nothing put back
  kRolledBack,  // the file is back as it was before the unit
};

class TQBXRollbackJournal final : public TQBXFileChangeObserver {
 public:
  static constexpr std::int32_t kHeaderSize = 48;
  static constexpr std::int32_t kRecordHeaderSize = 20;
  static constexpr std::int32_t kMaxRecordBytes = 1 << 17;
  static constexpr char kSignature[] = "QBSJ";
  static constexpr std::uint32_t kVersion = 1;
  // A kept journal longer than this is cut back when its unit ends: the
  // records of an ordinary commit fit, so the file is not regrown each time.
  static constexpr std::int64_t kKeptFileLimit = std::int64_t{1} << 20;
  // SaveAhead composes its records into one reused buffer and writes it
  // each time the next record would take it past this many bytes (a record
  // longer than that goes alone): memory a commit of any size touches.
  static constexpr std::size_t kComposeBytes = 64 * 1024;

  // The journal that belongs to a database file name.
  static std::string PathFor(const std::string& database_file_name);

  explicit TQBXRollbackJournal(TQBXDatabaseFile& file) : file_(file) {}
  ~TQBXRollbackJournal() override;  // detaches; leaves any journal file in place
  TQBXRollbackJournal(const TQBXRollbackJournal&) = delete;
  TQBXRollbackJournal& operator=(const TQBXRollbackJournal&) = delete;

  // Starts a unit: from now on the file's changes are journaled. The
  // journal file is created at the first change. REQUIRES: the State lock,
  // no journal left (LeftoverExists, which also checks that a kept file is
  // still the one the path names, then RollBackLeftover), no unit running.
  void Begin(const TQBXJournalLayout& layout);
  // Makes the running unit durable (see Flushing above) from now on.
  // REQUIRES: a unit running that has changed nothing yet.
  void MakeDurable() { durable_ = running_; }
  // Ends the unit with its changes standing: removes the journal. Raises
  // 30383 when the journal can neither be removed nor emptied.
  void Finish();
  // Ends the unit by undoing its changes (a unit that failed half-way).
  // Raises what the rollback raises; the journal then stays for the next
  // one that takes the State lock.
  TQBXJournalOutcome Abandon();
  // Stops the unit without ending it (the file is being closed half-way):
  // its journal stays for the next one that takes the State lock.
  void Orphan();
  bool IsRunning() const { return running_; }

  // Flushes a kept journal between units, so that its cleared header stays
  // cleared through a power cut: for a flush of the database that must not
  // be undone later by the journal of a unit it already holds.
  void FlushKeptFile();

  // Keeps the journal file between units, its header cleared, instead of
  // removing it when a unit ends.
  void KeepFileBetweenUnits() { keep_file_ = true; }
  // Whether an ended journal file is kept open between units.
  bool HoldsKeptFile() const { return journal_.IsOpen() && !running_; }

  // Whether a journal that may need rolling back lies beside the database
  // file; an ended one kept between units does not count. REQUIRES: no
  // unit running; the State lock to trust a false.
  bool LeftoverExists();
  // Rolls back a journal a dead writer left, then removes it. REQUIRES: the
  // State lock, no unit running, a writable file. Raises 30382 when the
  // journal cannot be read, 30383 when it cannot be removed, and the file's
  // own codes when the file refuses the old bytes.
  TQBXJournalOutcome RollBackLeftover();
  // Whether RollBackLeftover would change the file (read-only callers).
  bool LeftoverWouldChangeFile();
  // Removes a journal beside the file unread: a new database file starts
  // without one, and an ended one need not stay once its file is closed.
  // Raises 30383 as Finish.
  void RemoveLeftover() { RemoveJournal(); }

  // Saves the old image of every block that holds one of the file
  // positions and is not saved yet, all written before any of those blocks
  // counts as saved: for a unit that knows ahead which blocks it will
  // change. A block with a whole image in known is saved from it; the
  // others are read. Nothing outside a unit.
  void SaveAhead(const std::vector<std::int64_t>& positions,
                 const std::vector<TQBXJournalKnownImage>& known = {});

  // Counts the blocks that hold the positions as saved, without saving
  // them: blocks whose old bytes nothing the unit started from refers to
  // (pages allocated by an earlier unit for what this one writes). Undoing
  // the unit leaves them as it wrote them. Nothing outside a unit.
  void LeaveUnsaved(const std::vector<std::int64_t>& positions);

  // Blocks read from the database file to be saved, since the journal was made.
  std::int64_t ImagesRead() const { return images_read_; }

  void BeforeWrite(std::int64_t position, const void* bytes, std::int64_t count) override;
  void BeforeResize(std::int64_t size) override;

 private:
  struct Header {
    std::uint32_t salt = 0;
    std::int32_t page_size = 0;
    std::int64_t database_offset = 0;
    std::int64_t old_size = 0;
    std::int32_t old_state_counter = 0;
  };
  std::string JournalPath() const { return PathFor(file_.GetFileName()); }
  // A salt no earlier journal of this file is likely to have had, so records
  // of another journal never pass this one's checksums.
  std::uint32_t NewSalt();
  // [start, end) of the block that holds position.
  std::pair<std::int64_t, std::int64_t> BlockOf(std::int64_t position) const;
  void CreateJournal();
  // Whether the kept journal handle still holds the file its path names;
  // size then tells how long the file is.
  bool KeptFileIsAtPath(std::int64_t& size) const;
  // Closes the kept journal handle and drops the mapping of its header.
  void CloseKeptFile();
  // Marks the kept journal ended; false when its header cannot be cleared.
  bool ClearKeptHeader();
  // Cuts an ended kept journal longer than kKeptFileLimit back to its
  // cleared header; a failure leaves it long, which is harmless.
  void ShrinkKeptFile();
  // Opens the journal file (a kept one is reused); its kHeaderSize header
  // bytes go to raw, to be written with what follows them. known_header,
  // when given, holds the database header's bytes as the unit found them
  // (the state counter is taken there).
  void OpenJournal(std::uint8_t* raw, const std::uint8_t* known_header = nullptr);
  void WritePending(const std::uint8_t* bytes, std::size_t count);
  // The reused buffer records are composed in, at least count bytes long.
  std::uint8_t* PendingBuffer(std::size_t count);
  // Completes the record at record whose count old bytes of position are
  // already in place behind its header.
  void ComposeRecord(std::int64_t position, std::int32_t count, std::uint8_t* record);
  // Saves the old image of every block that [start, end) reaches and that
  // is not saved yet; with new_bytes, blocks whose bytes would not change
  // are left unsaved.
  void SaveBlocks(std::int64_t start, std::int64_t end, const std::uint8_t* new_bytes);
  // How the unit is about to change a block.
  enum class BlockChange { kWritten, kCut };
  // Whether the block's old image is wanted at all before that change: a
  // block left unsaved and only written needs none. What is saved already
  // is SavedWhole's to tell.
  bool NeedsImage(std::int64_t block_start, BlockChange change) const;
  void AppendRecord(std::int64_t position, const std::uint8_t* bytes, std::int32_t count);
  // Whether the block's old image is in the journal whole; saves the rest
  // of it, read from the file, when only a stretch was: outside the
  // stretch the file still holds the old bytes.
  bool SavedWhole(std::int64_t block_start, std::int64_t image_end);
  // Whether a write of [start, end) from bytes is the announced write of a
  // block saved in part, which needs nothing more saved; it is taken as
  // done.
  bool IsAnnouncedWrite(std::int64_t start, std::int64_t end, const std::uint8_t* bytes);
  // The image of known (sorted by start) that holds the block at
  // block_start whole, as far as the unit's old size reaches; null if none.
  const TQBXJournalKnownImage* WholeKnownImage(const std::vector<TQBXJournalKnownImage>& known,
                                               std::int64_t block_start) const;
  void Detach();
  // Flushes the records written since the last flush (durable units).
  void FlushRecords();
  // The durable end of a unit or a rollback: the database flushed, then
  // the journal's header cleared and flushed.
  void ClearDurably(platform::FileHandle& journal);
  void RemoveJournal();
  // Puts a saved block back, unless the file holds it already; current is
  // a buffer to reuse.
  void PutBack(std::int64_t position, const std::vector<std::uint8_t>& image,
               std::vector<std::uint8_t>& current);
  // Checks the journal and, when apply is set, puts it back.
  TQBXJournalOutcome Replay(bool apply);
  [[noreturn]] void RaiseJournalError(std::int32_t code, const char* what,
                                      const platform::FileError& error) const;

  TQBXDatabaseFile& file_;           // the database file; not owned
  TQBXJournalLayout layout_;         // of the running unit
  bool running_ = false;             // a unit is running
  platform::FileHandle journal_;     // open once a unit changed something
  bool keep_file_ = false;           // the journal file stays between units
  bool journal_begun_ = false;       // the running unit wrote its journal header
  bool durable_ = false;             // the running unit orders the disk's copies
  std::int64_t flushed_end_ = 0;     // journal bytes known to be on the disk
  std::uint64_t kept_device_ = 0;    // identity of the file journal_ holds
  std::uint64_t kept_inode_ = 0;
  platform::MappedBytes kept_header_;  // the header of the file journal_ holds, once opened
  Header header_;                    // what the running unit's journal holds
  std::int64_t journal_end_ = 0;     // where the next record goes
  std::uint32_t next_sequence_ = 0;  // the next record's sequence number
  // The bytes of a block saved by the unit: all of it, or the stretch a
  // known new image changes (SaveAhead). The write of that image, the
  // block whole from the buffer announced, changes nothing outside the
  // stretch; before any other write the rest of the block is saved too.
  struct SavedStretch {
    std::int64_t from = 0;
    std::int64_t to = 0;
    const std::uint8_t* announced = nullptr;  // the new image's buffer, until written
  };
  std::map<std::int64_t, SavedStretch> saved_;  // by block start
  std::set<std::int64_t> left_unsaved_;  // blocks written unsaved (LeaveUnsaved)
  std::vector<std::uint8_t> pending_;  // records being composed, reused by every unit
  std::int64_t images_read_ = 0;     // see ImagesRead
  std::array<std::uint32_t, 64> salts_{};  // random salts drawn ahead
  std::size_t next_salt_ = salts_.size();  // the next one of salts_ to hand out
};

}  // namespace qbx
