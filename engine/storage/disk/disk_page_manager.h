// TQBXDiskPageManager: the page manager of a disk database. Offers creating
// and opening the database file (also a database inside a larger host file),
// the file header and its page and state counters, whole-page and
// part-of-page reads and writes, page numbers from the free-space bitmaps,
// growing and shrinking the file, and the State, Tables and page lock bytes.
// The page cache of TQBXPageManager sits on top of it.
//
// The file's layout and header are drawn in file_header.h, the page header
// in disk_page_header.h, the bitmaps in free_space_manager.h.
//
// In an encrypted database every page is enciphered whole on its way to the
// file and deciphered on its way back (TQBXDatabaseCipher, unit = page
// number); the cached buffers stay plain. In a file whose pages carry write
// vectors (file_header.h) each write inside a write unit draws a fresh one
// into the page's last bytes, and the pages of the cache are that much
// shorter than the file's. A write between units (the lock and session
// files) is not journaled and keeps the page's vector, so that a torn one
// leaves the bytes before the change readable. Part-of-page access reads the
// whole page and, for a write, writes it whole again: its callers hold the
// locks that keep other processes off the page meanwhile (the State lock
// for the bitmaps, a locked file's own lock for its bytes).
//
// Write units: a commit (from its raised state counter to the last page it
// frees) and each free-space operation hold the State lock for their whole
// run, and every change they make is journaled first (rollback_journal.h),
// so a process killed half-way leaves a journal that puts the file back as
// it was. Whoever takes the State lock next, or opens the file, rolls such a
// journal back before anything else. Holding the State lock through a
// commit serialises the commits of all processes; a read-only handle never
// writes and journals nothing.
//
// Thread safety: the cache's critical section (mutex_) guards the header
// image, the write-unit depth and the journal; ReadHeader, WriteHeader,
// BeginCommit and GetStateCounter take it, and the cache holds it around
// every page read and write. A write unit holds it from its
// LockStateForWrite to its last UnlockStateForWrite or AbandonStateWrite
// (a free-space operation as much as a commit), so a unit belongs to one
// thread: another thread's unit waits for it to end instead of joining it.
// Lock order: the critical section first, then the State lock byte. Between
// processes the header's page count and state counter are the shared
// truth: every change of them happens in a write unit, under the State
// lock byte.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/cursor/crypto_info.h"
#include "engine/storage/disk/database_file.h"
#include "engine/storage/disk/file_header.h"
#include "engine/storage/disk/lock_retry.h"
#include "engine/storage/disk/page_read_ahead.h"
#include "engine/storage/disk/rollback_journal.h"
#include "engine/storage/pages/page_manager.h"
#include "platform/mapped_bytes.h"

namespace qbx {

class TQBXDatabaseCipher;
class TQBXDatabaseFreeSpaceManager;

// Whether a commit must survive a power cut once it returns (the commit of
// a transaction, of a schema change, of a new file) or may be lost to one
// (a record change outside a transaction).
enum class TQBXCommitFlush { kLeaveUnflushed, kFlush };

// Whether pages AddPages claims were written ahead of the claim (bitmap
// pages of a new interval or PFS group) or hold nothing yet.
enum class TQBXNewPages { kBlank, kWrittenAhead };

// How a state-counter pin starts: reading the header afresh, or keeping the
// image as last read.
enum class TQBXPinStart { kReadHeader, kKeepHeader };

// Reads of a database file through one handle, by what they were for.
struct TQBXFileReadCounts {
  std::int64_t pages = 0;           // whole pages into the cache: misses and rereads
  std::int64_t page_parts = 0;      // parts of pages: bitmaps, internal files
  std::int64_t journal_images = 0;  // old images the journal saved
  std::int64_t pages_read_ahead = 0;  // of pages, those read with a page before them (PageReadAhead)
  std::int64_t Total() const { return pages + page_parts + journal_images; }
};

class TQBXDiskPageManager : public TQBXPageManager {
 public:
  // Size of the chunks the search for an embedded database reads.
  static constexpr std::int64_t kSearchChunkSize = 65535;
  // Bytes of clean pages the file's cache keeps (8 MiB: 2,048 pages of
  // 4096). A row change of a table with a few hundred indexes walks a path
  // down each of them: their upper levels, a few pages each, must stay
  // cached between changes, or every change reads them all again.
  static constexpr std::int32_t kCacheBytes = 8 * 1024 * 1024;
  // Growth ahead of the claim (PagesGrownAhead). Each growth outside an
  // unflushed change costs a resize and a flush of everything written
  // since the last one; a 32nd of the file keeps the unclaimed tail under
  // about 3% of it while a file's growth takes a flush per 3% rather than
  // per page. 16 pages spare a small file a flush per page. 64 bound what
  // one flush writes back: a large file's walk that grew it by a 32nd
  // (1,024 pages) flushed its whole work so far at once, holding one slice
  // of the hourly job past 100 ms at 100,000 players.
  static constexpr std::int32_t kGrowthFraction = 32;
  static constexpr std::int32_t kMinPagesGrownAhead = 16;
  static constexpr std::int32_t kMaxPagesGrownAhead = 64;

  explicit TQBXDiskPageManager(const TQBXLockParams& lock_params,
                               TQBXSleepFunction sleep = SleepMilliseconds);
  // Flushes and closes an open file, ignoring failures (call
  // CloseDatabaseFile to see them); overwrites the encryption settings.
  ~TQBXDiskPageManager() override;

  // The encryption settings the next CreateDatabaseFile or
  // OpenDatabaseFile uses; an open file's algorithm and mode come from its
  // header (mode 0 when it is not encrypted).
  void SetCryptoInfo(const TQBXCryptoInfo& info);
  const TQBXCryptoInfo& GetCryptoInfo() const { return crypto_; }

  // Re-reads the header (not while this thread pins it); its page count.
  std::int32_t GetPageCount() override;
  // Raises the header's state counter by one under the State lock and
  // returns it. Raises 10638 when the lock is not obtained, 10639 when it
  // cannot be released. A read-only file's counter stays as it is.
  std::int32_t BeginCommit() override;
  // Re-reads the header (not while this thread pins it); its state counter.
  std::int32_t GetStateCounter() override;
  // Both from one read of the header (none while this thread pins it).
  void GetPageCountAndStateCounter(std::int32_t& page_count, std::int32_t& state_counter) override;
  // The counter of the header image, without reading the header: under the
  // cache's critical section no image newer than a page read there exists.
  std::int32_t GetKnownStateCounter() override;
  // The counter as the file holds it now, through a mapping of its bytes:
  // no system call, so a step may ask it every time. Pinned or inside a
  // write unit, or where the bytes cannot be mapped, GetStateCounter.
  std::int32_t PeekStateCounter() override;
  // The counter as the file's bytes hold it this moment, also while pinned
  // or inside a write unit: for a cache that must see every commit since it
  // was filled. False where the bytes cannot be mapped.
  bool PeekFileStateCounter(std::int32_t& counter);
  // One read of the header for a whole operation: the caller holds a table
  // lock that keeps other processes' commits off the pages it reads, so the
  // counter and page count read here stay good for those pages until
  // UnpinStateCounter; page copies cached at this counter are used without
  // asking the file again. Pins nest; only the pinning thread is served,
  // and inside a write unit the header is always read. False (and nothing
  // to undo) when another thread holds the pin or no file is open.
  // kKeepHeader pins the header as last read, without reading it: for a
  // caller whose table lock has been held since a read of it (a read
  // bracket), so that every later read only made the image newer.
  bool PinStateCounter(TQBXPinStart start = TQBXPinStart::kReadHeader);
  void UnpinStateCounter();
  // A new page number and a fresh buffer with the header of a new page.
  void AllocatePage(TQBXPage& page) override;
  // Gives the page number back to the free-space bitmaps.
  void FreePage(std::int32_t page_no) override;
  // Reads the whole page; a page the file does not hold raises 10466 (10716
  // encrypted). What
  // the bytes mean is checked by the page's reader (B-tree pages carry no
  // page header; bitmap pages are checked by the free-space manager).
  void ReadPage(TQBXPage& page) override;
  // Writes the whole page; 10469 (10715 encrypted) on failure and on a
  // read-only file.
  void WritePage(TQBXPage& page) override;
  // Writes the pages in the order of their numbers, each run of neighbours
  // in the file with one gathered write; codes as WritePage.
  void WritePages(const std::vector<TQBXPage*>& pages) override;
  // Flushes the file's buffers to disk unless the file is read-only, and
  // the ended journal this handle keeps, so that no cut brings it back to
  // undo what the flush made durable.
  void Flush() override;
  // The reads of the file through this handle so far (benchmarks, diagnostics).
  TQBXFileReadCounts GetReadCounts();
  // Commits the session's pages as one write unit. A commit that fails
  // leaves the file as it was before it (the caller rolls the session
  // back). Raises 10638 / 10639 when the State lock is not obtained / not
  // released. With kFlush the unit is durable (rollback_journal.h): once it
  // returns the commit survives a power cut, and a cut before leaves the
  // file as it was before it.
  void CommitSessionPages(std::int32_t session) override {
    CommitSessionPages(session, TQBXCommitFlush::kLeaveUnflushed);
  }
  void CommitSessionPages(std::int32_t session, TQBXCommitFlush flush);

  // Creates a new database file with pages 0 to 2 laid out, encrypted as
  // the crypto settings say; the handle is exclusive and read-write. Raises
  // 10461 when a file is open, 50028 or 50029 for an extent page count the
  // bitmaps cannot use and 10699 / 10701 for an unknown crypto algorithm /
  // mode (all before the file is touched), 30361 when another handle has
  // the file open.
  void CreateDatabaseFile(const std::string& file_name, std::uint16_t page_size,
                          std::uint16_t extent_page_count);
  // Opens an existing database file, shared unless exclusive is asked, and
  // first rolls back a journal a dead writer left. read_only comes back true
  // when the file was opened read-only. Raises 10462 when a file is open,
  // 11289 when no database is found, 10470 and 10637 for a wrong signature
  // or version, 10712 when the crypto settings' password or key does not
  // open an encrypted file (unless skip_key_check), 10700 / 10702 for a
  // header naming an unknown algorithm / mode, 30384 for a read-only open of
  // a file a dead writer left half-written.
  void OpenDatabaseFile(const std::string& file_name, bool& read_only, bool skip_key_check,
                        bool exclusive);
  // Flushes and closes an open file; frees the free-space manager.
  void CloseDatabaseFile();
  static bool DatabaseFileExists(const std::string& file_name);

  // Header image: signature, size, version, page count 0, no cipher.
  void ResetHeader();
  // Reads the header and the lock-byte count (10459 when closed, 10464,
  // 10465 when they cannot be read whole).
  void ReadHeader();
  // Writes the header and the lock-byte count (one write when they lie side
  // by side), extending the file over the lock bytes the first time;
  // does nothing on a read-only file (10460 when closed).
  void WriteHeader();

  // File position of a page; a negative page number raises 10471.
  std::int64_t PageOffset(std::int32_t page_no) const;
  // Reads or writes count bytes at offset into the page's data area; a
  // negative offset reaches into the page header (-40 is its start). Raises
  // 10476 / 10477 when the range leaves the page, 10474 / 10475 (10724 /
  // 10725 encrypted) when the file refuses (a short read included).
  void ReadPageData(void* buffer, std::int32_t page_no, std::int32_t count, std::int32_t offset);
  void WritePageData(const void* buffer, std::int32_t page_no, std::int32_t count,
                     std::int32_t offset);
  // Tells the running write unit's journal what the file holds for the
  // whole page (count bytes), as read in this unit: the journal saves these
  // bytes when the page is written instead of reading them again. Ignored
  // outside a unit, for an encrypted file (whose page is not these bytes)
  // and when count is not the page size. REQUIRES: the unit has not
  // written the page since it read the bytes (a page it wrote is saved
  // already, and then the bytes are not used).
  void KnowPageImage(std::int32_t page_no, const std::uint8_t* bytes, std::size_t count);
  // ReadPageData and WritePageData without the range check, raising code
  // when the file refuses. REQUIRES: the range lies inside the page.
  void ReadPageBytes(void* buffer, std::int32_t page_no, std::int32_t count, std::int32_t offset,
                     std::int32_t code);
  void WritePageBytes(const void* buffer, std::int32_t page_no, std::int32_t count,
                      std::int32_t offset, std::int32_t code);
  // A page number from the free-space bitmaps; 10707 when it is not a page
  // of the file.
  std::int32_t AllocatePageNumber();

  // Appends n pages (nothing when n < 1) and writes the header, once the
  // file's new end (unless in a TQBXUnflushedChangesScope) and the pages
  // written ahead are flushed. A file that must grow outside such a scope
  // grows by PagesGrownAhead more pages than claimed, so the next additions
  // need no resize and no flush; the header counts only the pages claimed.
  // Raises 30370 on a read-only file.
  void AddPages(std::int32_t n, TQBXNewPages pages = TQBXNewPages::kBlank);
  // Sets the page count to end after page last_page_no and writes the
  // header. The file keeps the pages beyond the new end up to twice
  // PagesGrownAhead(count), and is cut to once that beyond more (to the
  // end itself while this handle's growth is unflushed).
  void SetPageCount(std::int32_t last_page_no);
  // Unclaimed pages a file of page_count pages grows by ahead of a claim:
  // a 32nd of the file, 16 to 64 pages; none for a new file.
  static std::int32_t PagesGrownAhead(std::int32_t page_count);

  // Byte locks; all answer true on a file opened exclusively.
  bool LockState();
  bool UnlockState();
  // The State lock for a write unit of this handle and the calling thread,
  // which keeps the critical section until the matching unlock; nested
  // calls of that thread join the running unit, other threads wait for it
  // to end. The outermost call takes the State byte (false when it is held
  // elsewhere), rolls back a journal a dead writer left and starts
  // journaling.
  bool LockStateForWrite();
  // Ends the unit, its changes standing; nested calls only count down.
  // False when the State byte cannot be released (or was not taken).
  // REQUIRES: called on the thread that locked.
  bool UnlockStateForWrite();
  // Ends the unit undoing its changes, for a unit that failed half-way;
  // nested calls only count down. Never raises: a journal that cannot be
  // rolled back now stays for the next one that takes the State lock.
  // REQUIRES: called on the thread that locked.
  void AbandonStateWrite() noexcept;
  bool LockTables();
  bool UnlockTables();
  bool LockPageByte(std::int32_t page_no, std::int32_t offset);
  bool UnlockPageByte(std::int32_t page_no, std::int32_t offset);
  bool IsPageByteLocked(std::int32_t page_no, std::int32_t offset);

  // Whether a database header whose fields can be right starts at position.
  bool IsHeaderAt(std::int64_t position);
  // Offset of the database in the open file, or -1.
  std::int64_t FindDatabaseOffset();
  // Whether the file holds a database anywhere. Raises 11296 when another
  // file is open.
  bool IsDatabaseFile(const std::string& file_name);
  // Cuts the file at the database's offset (a database file of its own
  // becomes empty); nothing for a missing file or one without a database.
  void RemoveDatabaseFromFile(const std::string& file_name);

  const TQBXFileHeader& GetHeader() const { return header_; }
  bool StoresNarrowIndexKeys() const override { return narrow_index_keys_; }
  TQBXDatabaseFile& GetDatabaseFile() { return file_; }
  TQBXDatabaseFreeSpaceManager* GetFreeSpaceManager() { return free_space_.get(); }
  const TQBXLockParams& GetLockParams() const { return lock_params_; }
  const TQBXSleepFunction& GetSleep() const { return sleep_; }
  std::int64_t GetDatabaseOffset() const { return database_offset_; }
  bool IsReadOnly() const { return read_only_; }
  bool IsEncrypted() const { return encrypted_; }

 protected:
  const char* ClassName() const override { return "TQBXDiskPageManager"; }
  // Journals the header and the pages a commit writes in one go, from the
  // pages' stored images where they still hold the file's bytes.
  void BeforeCommitWrites(const std::vector<PageToWrite>& pages) override;
  bool WantsPagesBeforeCommit() const override { return true; }

 private:
  // Adds the header block to a journal's save ahead when the running unit
  // read it (header_block_read_in_unit_) and it reaches the first page.
  void AddHeaderReadInUnit(std::vector<std::int64_t>& positions,
                           std::vector<TQBXJournalKnownImage>& known) const;
  void WriteHeaderBytes();
  void PrepareCipherForCreate();
  void DropCipher();
  void TakeCipherFromHeader(const std::string& file_name, bool skip_key_check);
  // An encrypted page's plain bytes, read whole into page_image_.
  void ReadPlainImage(std::int32_t page_no, std::int32_t code, bool whole_page_required);
  // Fills the plain page from the pages read ahead, or, when it follows the
  // page read before, with the pages after it in one read; false when the
  // page is to be read alone.
  bool ReadPageAhead(TQBXPage& page);
  // Whether a write goes inside this handle's write unit, so the journal
  // saves the bytes it overwrites.
  bool InJournaledWrite() const;
  // Enciphers page_image_ in place, where pages carry write vectors with a
  // fresh one inside a write unit and the one in its last bytes outside;
  // or deciphers it with the vector it carries.
  void EncipherPageImage(std::int32_t page_no);
  void DecipherPageImage(std::int32_t page_no);
  // The plain page in page_image_, file_page_size_ bytes, written whole.
  void WritePageImage(std::int32_t page_no, std::int32_t code);
  // The page's bytes as the file is to hold them, enciphered, in page_image_.
  void EncipherPageForWrite(TQBXPage& page);
  bool StartsWithSignature();
  void TakeLayoutFromHeader();
  void CloseQuietly();
  bool LockByteAt(std::int64_t position);
  TQBXJournalLayout JournalLayout() const;
  // Gives back the critical section one LockStateForWrite kept, counting
  // the unit's depth down; all of them, for a file closed inside a unit.
  void ReleaseUnitHold();
  void ReleaseUnitHolds();
  // REQUIRES: the State lock. Rolls back a dead writer's journal.
  void RollBackLeftoverJournal();
  // Removes the ended journal this handle kept between its units, when the
  // State lock is free at once; quiet, for closing.
  void RemoveKeptJournal() noexcept;
  // At open: rolls back a dead writer's journal when its State lock is free.
  void RollBackJournalOfDeadWriter();
  // The State lock for a commit, raising 10638 / 10639.
  void LockStateForCommit();
  void UnlockStateAfterCommit();
  bool UnlockByteAt(std::int64_t position);
  // The header image stands for the file: this thread pinned it outside a
  // write unit.
  bool IsCounterPinnedHere() const;
  // Maps the header's state counter of the open file (PeekStateCounter).
  void MapStateCounter();
  // The header block into prefix, from its mapping when there is one;
  // answers the bytes got.
  std::int64_t ReadHeaderBlock(std::uint8_t* prefix);

  TQBXDatabaseFile file_;                                   // the database file
  TQBXRollbackJournal journal_{file_};                      // of this handle's write units
  std::int32_t state_write_depth_ = 0;  // nested write units running, each holding mutex_
  std::unique_ptr<TQBXDatabaseFreeSpaceManager> free_space_;  // while the file is open
  TQBXFileHeader header_;                                   // image of the stored header
  bool narrow_index_keys_ = false;                          // the header's version narrows keys
  std::uint16_t lock_byte_count_ = TQBXFileHeader::kLockByteCount;  // N after the header
  std::int64_t first_page_position_ = 0;                    // H + header size + 2 + N
  std::int32_t file_page_size_ = 0;                         // a page's bytes in the file
  std::int64_t database_offset_ = -1;                       // H; -1 when none found
  TQBXLockParams lock_params_;                              // tries for the State lock
  TQBXSleepFunction sleep_;                                 // the wait between tries
  TQBXCryptoInfo crypto_;                                   // settings; wiped when destroyed
  std::unique_ptr<TQBXDatabaseCipher> cipher_;              // while an encrypted file is open
  std::vector<std::uint8_t> page_image_;                    // an enciphered page on its way
  std::vector<std::uint8_t> run_images_;                    // enciphered pages of one gathered write
  bool encrypted_ = false;                                  // header byte 286 not 0
  bool read_only_ = false;                                  // opened read-only
  std::int32_t pin_depth_ = 0;                              // PinStateCounter nesting
  std::thread::id pin_thread_;                              // the thread the pin serves
  std::int64_t file_reaches_ = 0;  // the file reaches over its lock bytes up to here
  bool unflushed_growth_ = false;  // the file grew since its last flush, unflushed
  TQBXFileReadCounts reads_;        // but journal_images, which the journal counts
  std::optional<PageReadAhead> read_ahead_;  // while a plain file is open
  // The bytes from the header to page 0 as ReadHeader last read them.
  static constexpr std::int64_t kHeaderBlockSize = TQBXFileHeader::kPrefixSize;
  std::array<std::uint8_t, kHeaderBlockSize> header_block_{};
  std::int64_t header_block_size_ = 0;  // 0 when that read did not cover them
  bool header_read_in_unit_ = false;    // the running write unit read the header
  // header_block_ was read inside the running write unit: the file holds
  // those bytes, or the unit's journal has saved the block already.
  bool header_block_read_in_unit_ = false;
  platform::MappedBytes counter_bytes_;  // the stored state counter, while the file is open
  // The header block, once a read showed the file holds all of it.
  platform::MappedBytes header_bytes_;
};

// Marks what the calling thread changes meanwhile as changes a power cut
// may take (record changes outside a transaction, which are never
// flushed): the file grows without a flush then. Changes outside such a
// scope are the ones a flush will make durable, so growth is flushed
// before the header claims it, and so is earlier unflushed growth before
// their first write unit (a header on the disk that claims pages the disk
// lacks makes the whole file unreadable). Scopes nest.
class TQBXUnflushedChangesScope {
 public:
  TQBXUnflushedChangesScope();
  ~TQBXUnflushedChangesScope();
  TQBXUnflushedChangesScope(const TQBXUnflushedChangesScope&) = delete;
  TQBXUnflushedChangesScope& operator=(const TQBXUnflushedChangesScope&) = delete;
  // Whether the calling thread is inside one.
  static bool IsActive();
};

// Pins the state counter for a scope (see PinStateCounter) when wanted:
// when the scope's table lock was taken for it.
class TQBXStateCounterPin {
 public:
  explicit TQBXStateCounterPin(TQBXDiskPageManager& pages, bool wanted = true,
                               TQBXPinStart start = TQBXPinStart::kReadHeader)
      : pages_(pages), pinned_(wanted && pages.PinStateCounter(start)) {}
  ~TQBXStateCounterPin() {
    if (pinned_) pages_.UnpinStateCounter();
  }
  TQBXStateCounterPin(const TQBXStateCounterPin&) = delete;
  TQBXStateCounterPin& operator=(const TQBXStateCounterPin&) = delete;

 private:
  TQBXDiskPageManager& pages_;
  bool pinned_;
};

}  // namespace qbx
