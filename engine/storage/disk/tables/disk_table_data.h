// TQBXDiskTableData: the table object of the disk engine, one per table name
// per open TQBXDiskDatabaseData, shared by every session of the process. Its
// definitions live in the table's metadata file, its sequences and index
// roots in its most-updated file, its page maps in its page-map file, its
// lock bytes in its locks file; the table list names all four.
//
// Outside a transaction every change is committed at once, and a table that
// is not open exclusively reloads its page maps, index roots and sequences
// before an operation that follows another commit, so that other
// processes' committed changes are seen. Inside a transaction the
// table keeps two page-map snapshots apart: the owner's (the session whose
// transaction changes the table) and everybody else's. A table opened inside
// a transaction registers with it (the session's Transaction()), and its
// first change inside locks it through the transaction, which makes the
// session the owner.
//
// Thread safety: every operation holds the table's critical section; inside
// it the Tables lock or the table and record locks, then the page manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/base/record_id.h"
#include "engine/core/base/stream.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/table_lock_entry.h"
#include "engine/storage/disk/files/table_list_record.h"
#include "engine/storage/disk/lock_retry.h"
#include "engine/storage/pages/page_manager.h"

namespace qbx {

class TQBXDiskDatabaseData;
class TQBXDiskPageManager;
class TQBXDiskRecordManager;
class TQBXTableMetadataFile;
class TQBXTableMostUpdatedFile;
class TQBXTransaction;
struct TQBXTablePFSMapState;

class TQBXDiskTableData : public TQBXTableData {
 public:
  TQBXDiskTableData(TQBXDiskDatabaseData& database, const std::string& table_name);
  ~TQBXDiskTableData() override;

  // --- the table as a whole ------------------------------------------------------
  TQBXPageManager* GetPageManager() override;
  std::int32_t GetTableID() override { return record_.TableID; }
  void CreateRecordManager(std::int32_t session) override;
  // Makes the table's files and table-list record under one hold of the
  // Tables lock. A table of that name raises 30394, unless ReplaceExisting
  // is set: then the old table is deleted first.
  void CreateTable(TQBXCursor* cursor, TQBXFieldDefs& field_defs, TQBXIndexDefs& index_defs,
                   TQBXConstraintDefs& constraint_defs) override;
  void DeleteTable(TQBXBaseSession* session, const TQBXDeleteTableOptions& options) override;
  void EmptyTable(TQBXCursor* cursor) override;
  void RenameTable(TQBXCursor* cursor, const std::string& new_name) override;
  void OpenTable(TQBXCursor& cursor) override;
  void CloseTable(TQBXCursor& cursor) override;

  // --- schema changes: committed and flushed ------------------------------------
  void AddForeignKey(TQBXCursor& cursor, const TQBXConstraintDefForeignKey& key) override;
  void DeleteConstraint(TQBXCursor& cursor, const std::string& name,
                        const TQBXDeleteConstraintOptions& options) override;
  void RenameReferencedTable(TQBXCursor* cursor, const std::string& old_name,
                             const std::string& new_name) override;
  void RenameField(TQBXCursor* cursor, const std::string& old_name,
                   const std::string& new_name) override;
  void AddIndex(TQBXIndexDef& definition, TQBXCursor& cursor) override;
  void DeleteIndex(std::int32_t index_id, TQBXCursor* cursor) override;
  void DeleteAllIndexes(TQBXCursor* cursor) override;
  void SaveMetadata(std::int32_t session) override;

  // --- transactions -------------------------------------------------------------
  void BeginTransaction(std::int32_t session) override;
  void CommitTransaction(std::int32_t session) override;
  void RollbackTransaction(std::int32_t session) override;
  void SetActiveTransaction(std::int32_t session) override;
  bool NeedsPageReread(std::int32_t state_counter) override;
  std::int32_t PeekStoreStateCounter() override;
  bool OnlyOwnCommitsSince(std::int32_t state_counter) override;

  // --- table locks for the acting session -----------------------------------------
  bool LockShared() override { return LockWithRetries(kLockShared); }
  bool UnlockShared() override { return UnlockType(kLockShared); }
  bool LockIntentReadWrite() override { return LockWithRetries(kLockIntentReadWrite); }
  bool UnlockIntentReadWrite() override { return UnlockType(kLockIntentReadWrite); }
  bool LockReadWrite() override { return LockWithRetries(kLockReadWrite); }
  bool UnlockReadWrite() override { return UnlockType(kLockReadWrite); }
  bool LockExclusive() override { return LockWithRetries(kLockExclusive); }
  bool UnlockExclusive() override { return UnlockType(kLockExclusive); }
  bool LockIntentShared() override { return LockWithRetries(kLockIntentShared); }
  bool UnlockIntentShared() override { return UnlockType(kLockIntentShared); }

  // --- reads ---------------------------------------------------------------------
  void BeginRead(std::int32_t session) override;
  void EndRead(std::int32_t session) override;
  // Outside a transaction, an exclusive open and a read bracket.
  bool NeedsReadBracket() const override;
  // Inside a read bracket, outside a transaction and an exclusive open.
  bool HoldsReadBracket() const override;
  bool Search(TQBXCursor& cursor, const TQBXTableSearchRequest& request) override;
  bool RecordExists(TQBXCursor& cursor) override;
  std::uint8_t GetRecord(TQBXCursor& cursor, std::uint8_t direction) override;
  std::size_t StepForward(TQBXCursor& cursor, std::size_t most, TQBXForwardSteps& steps) override;
  std::int64_t GetTableRecordCount() override;
  void CheckConstraints(TQBXCursor* cursor, std::int32_t session, bool skip_foreign_keys,
                        const TQBXRecordID& position, bool insert, const std::uint8_t* old_record,
                        const std::uint8_t* new_record) override;
  void ApplyFieldDefaults(TQBXCursor& cursor, std::uint8_t* record, bool with_autoinc) override;

  // --- records -------------------------------------------------------------------
  // Outside the session's transaction each change and the foreign-key
  // actions it sets off commit together, or roll back together when one
  // of them fails.
  bool InsertRecord(TQBXCursor& cursor) override;
  bool UpdateRecord(TQBXCursor& cursor) override;
  bool DeleteRecord(TQBXCursor& cursor) override;
  void LockRecord(TQBXCursor& cursor) override;
  void CancelEdit(TQBXCursor& cursor, bool keep_record_lock) override;
  // Records another session holds locked are never deleted or changed: the
  // operation raises the record-lock error before it changes anything.
  void DeleteRecords(TQBXCursor& cursor) override;
  void UpdateRecords(TQBXCursor& cursor, const std::vector<std::string>& field_names,
                     const TQBXBulkUpdateValues& values,
                     bool skip_foreign_keys) override;
  std::int64_t GetLastAutoIncValue(std::int32_t field_no, std::int32_t session) override;
  void SetAutoIncValue(std::int32_t field_no, TQBXCursor* cursor, std::int64_t value) override;

  // --- BLOB values ------------------------------------------------------------------
  std::unique_ptr<TQBXStream> OpenBLOBStream(TQBXCursor& cursor, bool flag, std::int32_t mode,
                                             std::int32_t field_no) override;
  void WriteBLOBToRecord(TQBXCursor& cursor, std::int32_t field_no, TQBXStream& stream) override;

  // --- positions --------------------------------------------------------------------
  std::int64_t GetRecordIDSpace() override;
  std::int64_t RecordIDFromPosition(const TQBXRecordID& position) override;
  TQBXRecordID PositionFromRecordID(std::int64_t record_id) override;
  int ComparePositions(const TQBXRecordID& a, const TQBXRecordID& b) override;
  void SetPhysicalRecNo(TQBXCursor& cursor, std::int64_t n) override;
  std::int64_t GetPhysicalRecNo(TQBXCursor& cursor) override;

  // --- TQBXIndexedTable ----------------------------------------------------------------
  TQBXIndexEngine& IndexEngine() override;
  std::unique_ptr<TQBXCursor> NewScanCursor(TQBXCursor& like) override;

  // Set before CreateTable to replace a table of the same name; off by
  // default so that creating never deletes data by accident.
  bool ReplaceExisting = false;

  // After the session's change unit rolled back: state read from its pages
  // (sequences, index roots, page maps) is read again.
  void ReloadAfterRollback(std::int32_t session) noexcept;

  bool IsLoaded() const { return loaded_; }
  bool IsOpenExclusively() const { return exclusive_; }
  std::int32_t TransactionDepth() const { return transaction_depth_; }
  const TQBXTableListRecord& ListRecord() const { return record_; }

 private:
  // --- structures (disk_table_state.cpp) ---------------------------------------
  void LoadStructures();
  void UnloadStructures();
  void LoadMetadataFile(std::int32_t session);
  void SaveMetadataFile(std::int32_t session);
  void LoadMostUpdated(std::int32_t session);
  void SaveMostUpdated(std::int32_t session);
  // Reads the most-updated file and loads it only when its bytes differ
  // from those last loaded or saved; skips the read while the cache shows
  // the pages last read unchanged at state_counter, the file's counter.
  void RefreshMostUpdated(std::int32_t session, std::int32_t state_counter);
  // Loads sequences and index definitions from the file's content as read.
  void ApplyMostUpdated();
  void KeepMostUpdatedImage();
  // The root pages the stored indexes' definitions name now, in order.
  std::vector<std::int32_t> IndexRoots();
  void ReloadPageMapState(std::int32_t session);
  // ReloadPageMapState unless no commit happened since the last refresh.
  void RefreshPageMapState(std::int32_t session);
  void SavePageMapState(std::int32_t session);
  void TakeStateSnapshot(std::int32_t session);
  void RestoreStateSnapshot(std::int32_t session);
  void FreeStateSnapshot(std::int32_t session);
  std::unique_ptr<TQBXTablePFSMapState>& SnapshotOf(std::int32_t session);
  // One transaction level less; the last frees the session's snapshot.
  void LeaveTransactionLevel(std::int32_t session);
  // Commits the session's pages and flushes the file.
  void CommitAndFlush(std::int32_t session);
  void RaiseObjectIDsToLoaded();

  // --- life cycle (disk_table_data.cpp) ---------------------------------------------
  // A table whose last cursor closes keeps its structures, parked, for the
  // next open (statement after statement opens its tables anew): they are
  // taken back while the file's state counter stands where it stood when
  // they were loaded, and are loaded afresh otherwise.
  bool CanPark() const;
  void ParkStructures();
  // Whether parked structures would be taken back by an open (exclusive or
  // not) as things stand, asked before the open's lock.
  bool ParkedStillCurrent(bool exclusive) const;
  // Reads the table's list record under the Tables lock (10796/10798 when
  // that lock fails, 10797 when the table is not listed).
  void FindListRecord(const std::string& name);
  // Whether the parked structures were taken back; if not, none are left.
  // REQUIRES: the table lock of the open (IS or X) held.
  bool ResumeParked();
  // Frees parked structures: before anything that would load or change
  // the table's structures while no cursor has it open.
  void DiscardParked();
  // Whether DropTableStorage takes the Tables lock for the table list, or
  // its caller holds it.
  enum class TablesLock { kTake, kHeldByCaller };
  // partners: the session through which the foreign keys of other tables
  // that pair with this table's are removed; null leaves them. Only
  // options.force counts here.
  void DropTableStorage(std::int32_t session, TQBXBaseSession* partners,
                        const TQBXDeleteTableOptions& options, TablesLock tables_lock);
  // Creates the four files and adds the table-list record. REQUIRES: the
  // Tables lock held.
  void AddListRecord(const std::string& name);

  // --- locks ---------------------------------------------------------------------
  bool TryLockType(std::int32_t attempt, std::uint8_t type);
  bool LockWithRetries(std::uint8_t type);
  // Waits, as LockOrRaise does, until a lock of type could be taken, and
  // takes nothing: for a lock that would be given back at once. Raises code
  // as LockOrRaise.
  void AwaitLockOrRaise(std::uint8_t type, std::int32_t code);
  bool UnlockType(std::uint8_t type);
  // Raises code "Error - cannot lock table in '%s' mode, table name = '%s'".
  void LockOrRaise(std::uint8_t type, std::int32_t code);
  void UnlockOrRaise(std::uint8_t type, std::int32_t code);
  [[noreturn]] void RaiseTableLock(std::uint8_t type, std::int32_t code);
  // Raises code "Error - cannot unlock table in '%s' mode, table name = '%s'".
  [[noreturn]] void RaiseTableUnlock(std::uint8_t type, std::int32_t code);
  // Runs work while the acting session holds a table lock of type (taken
  // with retries, raising lock_code; released afterwards, raising
  // unlock_code, or quietly when work failed). Without take, work alone.
  template <typename Work>
  auto UnderTableLock(bool take, std::uint8_t type, std::int32_t lock_code,
                      std::int32_t unlock_code, Work work);
  void ReleaseQuietly(std::uint8_t type, std::int32_t session) noexcept;
  // Whether the cursor's open takes S with its IS: its read follows at once,
  // outside a transaction and an exclusive open.
  static bool TakesReadWithOpen(const TQBXCursor& cursor);
  // LockOrRaise for IS asking the locks file for the following read's S in
  // the same question; an S taken waits in reads_taken_ahead_.
  void LockIntentSharedWithRead(const TQBXCursor& cursor, std::int32_t code);
  // Hands an S the session's open took ahead to its read; false when none.
  bool AdoptReadTakenAhead(std::int32_t session);
  // Gives back the S the cursor's open took when no read adopted it; false
  // when the release fails.
  bool ReleaseReadTakenAhead(const TQBXCursor& cursor);
  bool LockCurrentRecord();
  bool UnlockCurrentRecord();
  [[noreturn]] void RaiseRecordLock(std::int32_t code);
  void UnlockRecordOrRaise(std::int32_t code);

  // --- records (disk_table_records.cpp) ----------------------------------------------
  // The record manager, raising code ("Nil pointer occured") without one.
  TQBXDiskRecordManager& Records(std::int32_t code) const;
  bool InTableTransaction() const { return transaction_depth_ > 0; }
  // Whether a single read of the session takes S for itself: not inside a
  // transaction, an exclusive open or a read bracket, nor inside a change
  // of the session's own, whose RW already keeps every other writer out.
  bool ReadTakesSharedLock(std::int32_t session) const;
  // Before a read: reload the page maps, or take the transaction's state.
  void PrepareRead(std::int32_t session);
  // After a change: save the page maps, or keep them as the owner's state.
  void KeepPageMapState(std::int32_t session);
  // The open transaction of the cursor's session, or none.
  static TQBXTransaction* SessionTransaction(const TQBXCursor& cursor);
  // Inside the session's transaction, before the table's first change by
  // it: the transaction locks the table IRW (10831 when refused, 10830 when
  // it never registered the table) and makes its session the owner. Runs
  // before the table's critical section is entered, since the transaction
  // takes the database's lock and the sections of the session's other
  // tables (lock order: database, then table).
  void LockForTransactionWrite(TQBXCursor& cursor);
  // A change made outside the session's transaction: RW is taken, and the
  // outermost change of the session commits (or rolls back) its pages.
  class WriteScope;
  // The state counter pinned for one operation of this table under its
  // table lock (wanted: the lock was taken for it); an operation nested in
  // another of this table keeps the outer pin.
  class OperationPin;
  // Throws the record-lock error when another session holds a record the
  // cursor's bulk operation would touch.
  void CheckNoForeignRecordLocks(TQBXCursor& cursor);

  TQBXDiskDatabaseData& disk_;             // borrowed: the owner
  TQBXTableListRecord record_;             // as last read from the table list
  TQBXLockParams lock_params_;
  std::int32_t random_search_retry_count_ = 0;
  TQBXRecordID current_record_{};          // the record lock's record
  bool loaded_ = false;
  bool parked_ = false;                    // structures kept with no cursor open (ParkStructures)
  std::int32_t loaded_state_counter_ = 0;  // the file's state counter the structures were read at
  bool exclusive_ = false;
  std::int32_t owner_ = -1;                // session whose transaction changes the table
  std::int32_t transaction_depth_ = 0;
  std::int32_t transaction_state_counter_ = 0;
  std::int32_t read_state_counter_ = 0;
  std::int32_t write_depth_ = 0;           // changes in progress (WriteScope)
  std::int32_t write_lock_session_ = -1;   // session whose change holds RW now, or -1
  std::int32_t pin_depth_ = 0;             // operations in progress (OperationPin)
  bool maps_current_ = false;              // maps as of maps_state_counter_
  bool bracket_refreshed_maps_ = false;    // the open read bracket refreshed them under its S lock
  std::int32_t maps_state_counter_ = 0;    // the file's state counter at the last refresh
  // S locks opens took with their IS for the read that follows, each until
  // a BeginRead of the session adopts it or the cursor closes unread.
  struct ReadTakenAhead {
    const TQBXCursor* cursor;
    std::int32_t session;
  };
  std::vector<ReadTakenAhead> reads_taken_ahead_;
  std::unique_ptr<TQBXTablePFSMapState> owner_snapshot_;
  std::unique_ptr<TQBXTablePFSMapState> other_snapshot_;
  TQBXPageRereadCheck reread_check_;       // NeedsPageReread, for the files
  std::unique_ptr<TQBXTableMetadataFile> metadata_file_;
  std::unique_ptr<TQBXTableMostUpdatedFile> most_updated_file_;
  std::vector<std::uint8_t> most_updated_image_;  // the file's bytes as last loaded or saved
  TQBXMemoryStream most_updated_form_;  // the bytes the last save built, rewritten in place by the next
  std::vector<TQBXPageStamp> most_updated_stamps_;  // its pages, when it was read from them
};

template <typename Work>
auto TQBXDiskTableData::UnderTableLock(bool take, std::uint8_t type, std::int32_t lock_code,
                                       std::int32_t unlock_code, Work work) {
  if (!take) return work();
  const std::int32_t session = CurrentSessionID;
  LockOrRaise(type, lock_code);
  const auto guarded = [&]() {
    try {
      return work();
    } catch (...) {
      ReleaseQuietly(type, session);
      throw;
    }
  };
  if constexpr (std::is_void_v<decltype(work())>) {
    guarded();
    CurrentSessionID = session;
    UnlockOrRaise(type, unlock_code);
  } else {
    auto result = guarded();
    CurrentSessionID = session;
    UnlockOrRaise(type, unlock_code);
    return result;
  }
}

}  // namespace qbx
