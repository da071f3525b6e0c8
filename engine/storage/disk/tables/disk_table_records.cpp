// Record operations of the disk table: insert, update and delete of the
// cursor's record under the table's RW lock (or inside the session's
// transaction), the edit lock of a record, bulk deletes and updates, and
// autoincrement values. Outside a transaction each change is committed at
// once, together with the changes its foreign-key actions made.
#include <algorithm>
#include <exception>
#include <optional>

#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/name_case.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/record_neighbour.h"
#include "engine/core/tables/table_read_scope.h"
#include "engine/core/tables/table_record_checks.h"
#include "engine/core/tables/managers/sequence_manager.h"
#include "engine/core/tables/transaction.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/locks/table_locks_manager.h"
#include "engine/storage/disk/rows/disk_record_manager.h"
#include "engine/storage/disk/tables/disk_database_data.h"
#include "engine/storage/disk/tables/disk_table_data.h"

namespace qbx {

namespace {

bool SessionInTransaction(const TQBXCursor& cursor) {
  return cursor.Session != nullptr && cursor.Session->InTransaction();
}

// Runs work inside the table's shared-read bracket for the session.
template <typename Work>
void InReadBracket(TQBXDiskTableData& table, std::int32_t session, Work work) {
  TQBXTableReadScope bracket(table, session);
  work();
  bracket.End();
}

}  // namespace

// A change of the cursor's session. Outside its transaction: RW for the
// span, and the session's change unit, which the outermost change commits
// when it succeeded and rolls back otherwise. Inside the transaction the
// table becomes the transaction's, and nothing is committed here.
class TQBXDiskTableData::WriteScope {
 public:
  // With row, outside the transaction, the row's record lock is asked for
  // with RW under one hold of the locks file (RecordLocked tells whether
  // it was given); otherwise the caller locks the row itself.
  WriteScope(TQBXDiskTableData& table, TQBXCursor& cursor, std::int32_t lock_code,
             std::int32_t unlock_code, const TQBXRecordID* row = nullptr)
      : table_(table),
        session_(CursorSessionID(cursor)),
        in_transaction_(SessionInTransaction(cursor)),
        unlock_code_(unlock_code) {
    table_.CurrentSessionID = session_;
    ++table_.write_depth_;
    if (in_transaction_) {
      // The transaction made its session the owner (LockForTransactionWrite);
      // a table another session's transaction owns raises 11616 here.
      if (table_.owner_ != session_) table_.SetActiveTransaction(session_);
      return;
    }
    record_locked_ = row != nullptr &&
                     table_.disk_.LocksManager().LockTableAndRecord(
                         table_.record_, table_.TableName(), session_, kLockReadWrite, *row);
    if (!record_locked_) table_.LockOrRaise(kLockReadWrite, lock_code);
    locked_ = true;
    outer_writer_ = table_.write_lock_session_;
    table_.write_lock_session_ = session_;
    unflushed_.emplace();  // a record change outside a transaction is never flushed
    pin_ = std::make_unique<TQBXStateCounterPin>(table_.disk_.Pages(), table_.pin_depth_ == 0);
    ++table_.pin_depth_;
    table_.disk_.ChangeUnits().Enter(session_, &table_);
    entered_ = true;
  }
  ~WriteScope() {
    --table_.write_depth_;
    if (entered_) EndUnit(false);
    Unpin();
    if (locked_) {
      table_.write_lock_session_ = outer_writer_;
      table_.CurrentSessionID = session_;
      try {
        table_.UnlockType(kLockReadWrite);
      } catch (...) {
        // The operation's own failure is the one reported.
      }
    }
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

  // Ends the unit (committing it when succeeded), then releases RW.
  void Finish(bool succeeded) {
    std::exception_ptr failed_commit = entered_ ? EndUnit(succeeded) : nullptr;
    Unpin();
    if (locked_) {
      locked_ = false;
      table_.write_lock_session_ = outer_writer_;
      table_.CurrentSessionID = session_;
      if (!failed_commit) {
        table_.UnlockOrRaise(kLockReadWrite, unlock_code_);
        return;
      }
      try {
        table_.UnlockType(kLockReadWrite);
      } catch (...) {
        // The failed commit is the error worth reporting.
      }
    }
    // A change whose commit failed did not happen: never report it done.
    if (failed_commit) std::rethrow_exception(failed_commit);
  }
  bool InTransaction() const { return in_transaction_; }
  std::int32_t Session() const { return session_; }
  bool RecordLocked() const { return record_locked_; }

 private:
  void Unpin() {
    if (pin_ == nullptr) return;
    pin_.reset();
    --table_.pin_depth_;
  }
  // Ends the unit; the error of a commit that failed (and was rolled back
  // whole), for the caller to raise: the change did not happen.
  std::exception_ptr EndUnit(bool succeeded) noexcept {
    entered_ = false;
    std::vector<TQBXDiskTableData*> touched;
    if (!table_.disk_.ChangeUnits().Leave(session_, touched)) return nullptr;
    TQBXDiskPageManager& pages = table_.disk_.Pages();
    std::exception_ptr failed_commit;
    if (succeeded) {
      try {
        pages.CommitSessionPages(session_);
        return nullptr;
      } catch (...) {
        // A commit that fails leaves nothing half-made behind: roll back.
        failed_commit = std::current_exception();
      }
    }
    try {
      pages.RollbackSessionPages(session_);
    } catch (...) {
    }
    for (TQBXDiskTableData* table : touched) table->ReloadAfterRollback(session_);
    return failed_commit;
  }

  TQBXDiskTableData& table_;
  std::int32_t session_;
  bool in_transaction_;
  std::int32_t unlock_code_;
  bool locked_ = false;
  bool record_locked_ = false;  // the row's record lock came with RW
  std::int32_t outer_writer_ = -1;  // the table's writer before this scope took RW
  bool entered_ = false;
  std::optional<TQBXUnflushedChangesScope> unflushed_;  // outside a transaction
  std::unique_ptr<TQBXStateCounterPin> pin_;  // while RW keeps others off the table
};

TQBXTransaction* TQBXDiskTableData::SessionTransaction(const TQBXCursor& cursor) {
  return cursor.Session != nullptr ? cursor.Session->Transaction() : nullptr;
}

void TQBXDiskTableData::LockForTransactionWrite(TQBXCursor& cursor) {
  TQBXTransaction* transaction = SessionTransaction(cursor);
  if (transaction == nullptr) return;
  const std::int32_t session = CursorSessionID(cursor);
  {
    TQBXLockScope lock(*this);
    if (owner_ == session) return;
  }
  transaction->LockTableForWrite(TableName());
}

TQBXDiskRecordManager& TQBXDiskTableData::Records(std::int32_t code) const {
  auto* records = static_cast<TQBXDiskRecordManager*>(RecordManager());
  if (records == nullptr) throw EQBXException::Create(code, "Nil pointer occured");
  return *records;
}

void TQBXDiskTableData::ReloadAfterRollback(std::int32_t session) noexcept {
  NoteRecordsChanged();
  TQBXLockScope lock(*this);
  if (!loaded_ || RecordManager() == nullptr) return;
  try {
    CurrentSessionID = session;
    maps_current_ = false;
    LoadMostUpdated(session);
    ReloadPageMapState(session);
    if (exclusive_) CachedRecordCount = Records(10560).GetRecordCount();
  } catch (...) {
    // The next operation reads the state again or reports the damage.
  }
}

void TQBXDiskTableData::PrepareRead(std::int32_t session) {
  if (exclusive_) return;
  if (InTableTransaction()) {
    RestoreStateSnapshot(session);
  } else if (!bracket_refreshed_maps_ || !maps_current_) {
    // Inside a read bracket the maps it brought up to date under its S lock
    // stay the file's: other processes commit nothing meanwhile, and a
    // change made here marks them stale. Only then are they read again.
    RefreshPageMapState(session);
  }
}

void TQBXDiskTableData::KeepPageMapState(std::int32_t session) {
  if (!InTableTransaction()) {
    SavePageMapState(session);
  } else if (!exclusive_) {
    TakeStateSnapshot(session);
  }
}

// --- single records ------------------------------------------------------------------------

bool TQBXDiskTableData::InsertRecord(TQBXCursor& cursor) {
  NoteRecordsChanged();
  LockForTransactionWrite(cursor);
  TQBXLockScope lock(*this);
  TQBXDiskRecordManager& records = Records(10531);
  if (cursor.RecordBuffer == nullptr) throw EQBXException::Create(10532, "Nil pointer occured");
  WriteScope scope(*this, cursor, 10533, 10534);
  const std::int32_t session = scope.Session();
  PrepareRead(session);
  const TQBXCursorPositionPtr saved = cursor.SavePosition();
  TQBXRecordID position;
  const bool inserted = records.InsertRecord(session, cursor.RecordBuffer, position);
  if (inserted) {
    cursor.RecordID = position;
    KeepPageMapState(session);
    if (IndexDefs().GetCount() > 0 && IndexManager() != nullptr) {
      // The first key of an index without pages gives it a root page; the
      // stored roots must name it before the change commits, whatever the
      // table's count said.
      const std::vector<std::int32_t> roots = IndexRoots();
      IndexManager()->InsertRecordKeys(cursor);
      if (!InTableTransaction() && IndexRoots() != roots) SaveMostUpdated(session);
    }
    cursor.AtBOF = false;
    cursor.AtEOF = false;
    if (HasValidRecordSet(cursor)) RepositionAfterInsert(cursor, *saved);
    if (exclusive_ || InTableTransaction()) ++CachedRecordCount;
  }
  scope.Finish(inserted);
  return inserted;
}

bool TQBXDiskTableData::UpdateRecord(TQBXCursor& cursor) {
  NoteRecordsChanged();
  LockForTransactionWrite(cursor);
  TQBXLockScope lock(*this);
  TQBXDiskRecordManager& records = Records(10556);
  if (cursor.RecordBuffer == nullptr) throw EQBXException::Create(10557, "Nil pointer occured");
  WriteScope scope(*this, cursor, 10558, 10559);
  const std::int32_t session = scope.Session();
  PrepareRead(session);
  // Checked before any key moves: keys of a record that is not stored
  // would stay behind in the indexes.
  if (!records.RecordExists(session, cursor.RecordID)) {
    scope.Finish(false);
    return false;
  }
  if (HasUpdateActions(*this)) ApplyForeignKeyActions(cursor, true);
  CurrentSessionID = session;
  if (IndexManager() != nullptr) IndexManager()->UpdateRecordKeys(cursor);
  PrepareRead(session);
  const bool updated = records.UpdateRecord(session, cursor.RecordID, cursor.RecordBuffer);
  if (updated) {
    KeepPageMapState(session);
    current_record_ = cursor.RecordID;
    // The edit's record lock ends with the post.
    if (disk_.LocksManager().HoldsRecordLock(TableName(), session, current_record_)) {
      UnlockCurrentRecord();
    }
    if (HasValidRecordSet(cursor)) RepositionAfterUpdate(cursor);
  }
  scope.Finish(updated);
  return updated;
}


bool TQBXDiskTableData::DeleteRecord(TQBXCursor& cursor) {
  NoteRecordsChanged();
  LockForTransactionWrite(cursor);
  TQBXLockScope lock(*this);
  TQBXDiskRecordManager& records = Records(10560);
  WriteScope scope(*this, cursor, 10561, 10564, &cursor.RecordID);
  const std::int32_t session = scope.Session();
  current_record_ = cursor.RecordID;
  if (!scope.RecordLocked() && !LockCurrentRecord()) RaiseRecordLock(10562);
  const TQBXRecordID target = cursor.RecordID;
  bool deleted = false;
  try {
    PrepareRead(session);
    if (records.RecordExists(session, target)) {
      if (HasDeleteActions(*this)) ApplyForeignKeyActions(cursor, false);
      CurrentSessionID = session;
      TQBXRecordNeighbour neighbour = FindRecordNeighbour(*this, cursor);
      CurrentSessionID = session;
      PrepareRead(session);
      const bool last = GetTableRecordCount() == 1;
      if (IndexDefs().GetCount() > 0 && IndexManager() != nullptr) {
        if (last && !exclusive_ && !InTableTransaction()) LoadMostUpdated(session);
        IndexManager()->DeleteRecordKeys(cursor);
        if (last && !InTableTransaction()) SaveMostUpdated(session);
      }
      deleted = records.DeleteRecord(session, target);
      if (deleted) {
        KeepPageMapState(session);
        if (HasValidRecordSet(cursor)) cursor.RecordSet->RemovePosition(target);
        if (exclusive_ || InTableTransaction()) --CachedRecordCount;
        MoveToRecordNeighbour(*this, cursor, neighbour);
      }
    }
  } catch (...) {
    CurrentSessionID = session;
    current_record_ = target;
    UnlockCurrentRecord();
    throw;
  }
  CurrentSessionID = session;
  current_record_ = target;
  UnlockRecordOrRaise(10563);
  scope.Finish(deleted);
  return deleted;
}

void TQBXDiskTableData::LockRecord(TQBXCursor& cursor) {
  TQBXLockScope lock(*this);
  CurrentSessionID = CursorSessionID(cursor);
  current_record_ = cursor.RecordID;
  if (!SessionInTransaction(cursor)) {
    // The edit waits for, or fails against, a session changing the table;
    // IRW would be given back at once, so it is asked for, not taken. The
    // question and the record lock share one hold of the locks file first;
    // a refusal takes the steps apart, with their waits and errors.
    if (disk_.LocksManager().LockRecordIfTableFree(TableName(), CurrentSessionID,
                                                    kLockIntentReadWrite, current_record_)) {
      return;
    }
    AwaitLockOrRaise(kLockIntentReadWrite, 10552);
  }
  if (!LockCurrentRecord()) RaiseRecordLock(10583);
}

void TQBXDiskTableData::CancelEdit(TQBXCursor& cursor, bool keep_record_lock) {
  TQBXLockScope lock(*this);
  CurrentSessionID = CursorSessionID(cursor);
  current_record_ = cursor.RecordID;
  TQBXTableData::CancelEdit(cursor, keep_record_lock);
  if (!keep_record_lock &&
      disk_.LocksManager().HoldsRecordLock(TableName(), CurrentSessionID, current_record_)) {
    UnlockRecordOrRaise(10581);
  }
}

// --- bulk operations -------------------------------------------------------------------------

void TQBXDiskTableData::CheckNoForeignRecordLocks(TQBXCursor& cursor) {
  const std::int32_t session = CurrentSessionID;
  // One question for the whole table; the records are walked only when
  // some other session holds a record lock on it.
  const TQBXForeignRecordLocks foreign =
      disk_.LocksManager().RecordsLockedByOthers(TableName(), session);
  if (!foreign.None()) {
    for (const TQBXRecordID& id : CollectRecordIDs(cursor)) {
      if (foreign.Holds(id)) {
        current_record_ = id;
        RaiseRecordLock(10562);
      }
    }
  }
  CurrentSessionID = session;
}

void TQBXDiskTableData::DeleteRecords(TQBXCursor& cursor) {
  NoteRecordsChanged();
  LockForTransactionWrite(cursor);
  TQBXLockScope lock(*this);
  TQBXDiskRecordManager& records = Records(11307);
  WriteScope scope(*this, cursor, 11308, 11309);
  const std::int32_t session = scope.Session();
  InReadBracket(*this, session, [&] {
    const TQBXRecordDeletion deletion =
        PlanRecordDeletion(*this, cursor, [this] { return CachedRecordCount; });
    CurrentSessionID = session;
    if (deletion.count > 0) {
      CheckNoForeignRecordLocks(cursor);
      if (deletion.empties_table) {
        records.EmptyRecords(session);
        ClearAllIndexes(session);
        if (!InTableTransaction()) SaveMostUpdated(session);
        if (cursor.RecordSet != nullptr) cursor.RecordSet->SetValid(false);
      } else {
        TQBXTableData::DeleteRecords(cursor);
        CurrentSessionID = session;
      }
    }
    cursor.SetBOF();
    KeepPageMapState(session);
    if (exclusive_ || InTableTransaction()) CachedRecordCount = records.GetRecordCount();
  });
  scope.Finish(true);
}

void TQBXDiskTableData::UpdateRecords(TQBXCursor& cursor,
                                      const std::vector<std::string>& field_names,
                                      const TQBXBulkUpdateValues& values,
                                      bool skip_foreign_keys) {
  NoteRecordsChanged();
  LockForTransactionWrite(cursor);
  TQBXLockScope lock(*this);
  TQBXDiskRecordManager& records = Records(11451);
  WriteScope scope(*this, cursor, 11452, 11453);
  const std::int32_t session = scope.Session();
  InReadBracket(*this, session, [&] {
    CheckNoForeignRecordLocks(cursor);
    TQBXTableData::UpdateRecords(cursor, field_names, values, skip_foreign_keys);
    CurrentSessionID = session;
    KeepPageMapState(session);
    if (exclusive_) CachedRecordCount = records.GetRecordCount();
  });
  scope.Finish(true);
}

// --- autoincrement ---------------------------------------------------------------------------

void TQBXDiskTableData::ApplyFieldDefaults(TQBXCursor& cursor, std::uint8_t* record,
                                           bool with_autoinc) {
  const auto draws_values = [&] {
    TQBXLockScope lock(*this);
    return with_autoinc && SequenceManager() != nullptr &&
           SequenceManager()->SequenceDefs().GetCount() > 0;
  };
  if (draws_values()) LockForTransactionWrite(cursor);
  TQBXLockScope lock(*this);
  const bool draws = draws_values();
  if (!draws) {
    TQBXTableData::ApplyFieldDefaults(cursor, record, with_autoinc);
    return;
  }
  WriteScope scope(*this, cursor, 10550, 10551);
  const std::int32_t session = scope.Session();
  // The sequences as the file holds them under the write lock. When its
  // bytes are those this handle last loaded or saved, the loaded state is
  // kept: loading again would reopen every index of the table for each new
  // record.
  if (!exclusive_ && !InTableTransaction()) {
    RefreshMostUpdated(session, disk_.Pages().GetStateCounter());
  }
  TQBXTableData::ApplyFieldDefaults(cursor, record, with_autoinc);
  CurrentSessionID = session;
  if (!InTableTransaction()) SaveMostUpdated(session);
  scope.Finish(true);
}

std::int64_t TQBXDiskTableData::GetLastAutoIncValue(std::int32_t field_no, std::int32_t session) {
  std::vector<TQBXBaseSession*> candidates = disk_.ConnectedSessions();
  TQBXLockScope lock(*this);
  if (field_no < 0 || field_no >= FieldDefs().GetCount()) {
    throw EQBXException::CreateFmt(10568, "Field #%d not found", {field_no});
  }
  const TQBXFieldDef& field = FieldDefs().GetFieldDef(field_no);
  if (!IsAutoIncAdvancedType(field.AdvancedType) || SequenceManager() == nullptr) return 0;
  TQBXBaseSession* owner = nullptr;
  for (TQBXBaseSession* candidate : candidates) {
    if (candidate->SessionID == session) owner = candidate;
  }
  if (owner == nullptr) {
    throw EQBXException::CreateFmt(
        30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
        {SequenceManager()->FindSequence(field.SequenceID).Name});
  }
  CurrentSessionID = session;
  return UnderTableLock(true, kLockShared, 10569, 10570, [&] {
    LoadMostUpdated(session);
    return SequenceManager()->GetLastValue(*owner, field.SequenceID);
  });
}

void TQBXDiskTableData::SetAutoIncValue(std::int32_t field_no, TQBXCursor* cursor,
                                        std::int64_t value) {
  if (cursor == nullptr) throw EQBXException::Create(10584, "Nil pointer occured");
  LockForTransactionWrite(*cursor);
  TQBXLockScope lock(*this);
  if (field_no < 0 || field_no >= FieldDefs().GetCount()) {
    throw EQBXException::CreateFmt(10584, "Field #%d not found", {field_no});
  }
  const TQBXFieldDef& field = FieldDefs().GetFieldDef(field_no);
  WriteScope scope(*this, *cursor, 10586, 10585);
  const std::int32_t session = scope.Session();
  LoadMostUpdated(session);
  if (IsAutoIncAdvancedType(field.AdvancedType) && SequenceManager() != nullptr) {
    SequenceManager()->FindSequence(field.SequenceID).CurrentValue = value;
  }
  SaveMostUpdated(session);
  scope.Finish(true);
}

}  // namespace qbx
