// The disk table object: its life over the table list and its four files
// (create, delete, empty, rename, open, close) and the schema changes, each
// committed and flushed.
#include "engine/storage/disk/tables/disk_table_data.h"

#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/core/tables/transaction.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/btree/record_scan_cursor.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/files/system_file_ids.h"
#include "engine/storage/disk/files/table_list_file.h"
#include "engine/storage/disk/files/table_metadata_file.h"
#include "engine/storage/disk/files/table_most_updated_file.h"
#include "engine/storage/disk/files/table_pfs_map_file.h"
#include "engine/storage/disk/locks/table_locks_file.h"
#include "engine/storage/disk/rows/disk_record_manager.h"
#include "engine/storage/disk/tables/disk_database_data.h"
#include "engine/storage/disk/tables/tables_lock.h"

namespace qbx {

namespace {

[[noreturn]] void RaiseInUse(std::int32_t code, const std::string& name) {
  throw EQBXException::CreateFmt(code, "Error - table '%s' is in use", {name});
}

[[noreturn]] void RaiseMissing(std::int32_t code, const std::string& name,
                               const std::string& file_name) {
  throw EQBXException::CreateFmt(code, "Table '%s' does not exist in the database file '%s'",
                                 {name, file_name});
}

[[noreturn]] void RaiseNotExclusive(std::int32_t code, const std::string& name) {
  throw EQBXException::CreateFmt(code, "Error - table '%s' is not opened in exclusive mode", {name});
}

[[noreturn]] void RaiseInTransaction(std::int32_t code) {
  throw EQBXException::Create(code, "Cannot perform this operation inside a transaction");
}

std::int32_t SessionIDOf(const TQBXBaseSession* session) {
  return session != nullptr ? session->SessionID : kSystemSession;
}

}  // namespace

TQBXDiskTableData::TQBXDiskTableData(TQBXDiskDatabaseData& database, const std::string& table_name)
    : TQBXTableData(&database),
      disk_(database),
      lock_params_(database.LockParams()),
      random_search_retry_count_(database.RandomSearchRetryCount()),
      reread_check_([this](std::int32_t counter) { return NeedsPageReread(counter); }),
      metadata_file_(std::make_unique<TQBXTableMetadataFile>(database.Pages())),
      most_updated_file_(
          std::make_unique<TQBXTableMostUpdatedFile>(database.Pages(), &reread_check_)) {
  SetTableName(table_name);
}

TQBXDiskTableData::~TQBXDiskTableData() { FreeManagers(); }

TQBXPageManager* TQBXDiskTableData::GetPageManager() { return &disk_.Pages(); }

void TQBXDiskTableData::CreateRecordManager(std::int32_t /*session*/) {
  if (FieldDefs().GetCount() == 0) {
    throw EQBXException::Create(10515, "Error creating table - no fields were specified");
  }
  SetRecordManager(nullptr);
  SetRecordManager(std::make_unique<TQBXDiskRecordManager>(
      record_.PageMapFirstPage, *this, disk_.Pages(), FieldDefs().StoredRecordSize(),
      CalcRecordSize(), random_search_retry_count_));
}

TQBXIndexEngine& TQBXDiskTableData::IndexEngine() { return BTreeIndexEngine(); }

std::unique_ptr<TQBXCursor> TQBXDiskTableData::NewScanCursor(TQBXCursor& like) {
  return std::make_unique<TQBXRecordScanCursor>(FieldDefs(), Records(10425), like.Session);
}

// --- creating and deleting ----------------------------------------------------------------

void TQBXDiskTableData::AddListRecord(const std::string& name) {
  TQBXDiskPageManager& pages = disk_.Pages();
  TQBXTableListFile& list = disk_.TableList();
  TQBXTableListRecord record;
  record.SetTableName(name);
  record.TableID = list.GetNewTableID();
  record.MetadataFirstPage = metadata_file_->CreateFile(kSystemSession, record.TableID);
  record.MostUpdatedFirstPage = most_updated_file_->CreateFile(kSystemSession, record.TableID);
  record.PageMapFirstPage = TQBXTablePFSMapFile(pages, nullptr).CreateFile(record.TableID);
  TQBXTableLocksFile locks(pages, lock_params_);
  record.LocksFirstPage = locks.CreateFile(disk_.MaxSessionCount(), record.TableID);
  list.AddTable(record);
  record_ = record;
}

void TQBXDiskTableData::CreateTable(TQBXCursor* cursor, TQBXFieldDefs& field_defs,
                                    TQBXIndexDefs& index_defs,
                                    TQBXConstraintDefs& constraint_defs) {
  TQBXLockScope lock(*this);
  if (field_defs.GetCount() < 1) {
    throw EQBXException::Create(10025, "Error creating table - no fields were specified");
  }
  ValidateFieldDefs(field_defs);
  ValidateIndexDefs(index_defs);
  ValidateConstraintDefs(constraint_defs);
  if (loaded_) RaiseInUse(10779, TableName());
  DiscardParked();
  const std::string name = cursor != nullptr ? cursor->TableName : TableName();
  CurrentSessionID = cursor != nullptr ? CursorSessionID(*cursor) : kSystemSession;
  {
    // The name is tested and taken under one hold, so two creators cannot
    // both find it free.
    TQBXTablesLockScope tables(disk_.Pages(), lock_params_, disk_.FileName(), 11503, 11504);
    TQBXTableListRecord old;
    if (disk_.TableList().FindTable(name, old)) {
      if (!ReplaceExisting) {
        throw EQBXException::CreateFmt(30394, "Cannot create table. Table '%s' already exists",
                                       {name});
      }
      record_ = old;
      SetTableName(old.TableName());
      DropTableStorage(cursor != nullptr ? CursorSessionID(*cursor) : kSystemSession, nullptr,
                       {.force = true}, TablesLock::kHeldByCaller);
    }
    SetTableName(name);
    AddListRecord(name);
    // The list record and the table's files go to the file in one commit:
    // a process killed or a power cut half-way leaves the table whole or
    // not there at all, never listed without its metadata.
    try {
      CreateSequenceManager();
      SetFieldDefs(field_defs);
      SetIndexDefs(index_defs);
      SetConstraintDefs(constraint_defs);
      CreateAutoIncSequences();
      CreateRecordManager(kSystemSession);
      if (cursor != nullptr) {
        InitCursorLayout(*cursor);
        if (ConstraintManager()->ConstraintDefs().HasForeignKeys) CreateForeignKeyActions(*cursor);
      }
      SaveMetadataFile(kSystemSession);
      most_updated_file_->OpenFile(record_.MostUpdatedFirstPage, false);
      SaveMostUpdated(kSystemSession);
      CommitAndFlush(kSystemSession);
    } catch (...) {
      // Nothing was committed: the list record and the pages of the
      // table's files go with the session's pages.
      try {
        disk_.Pages().RollbackSessionPages(kSystemSession);
      } catch (...) {
      }
      FreeManagers();
      throw;
    }
    tables.Release();
  }
  FreeManagers();
}

void TQBXDiskTableData::DropTableStorage(std::int32_t session, TQBXBaseSession* partners,
                                         const TQBXDeleteTableOptions& options,
                                         TablesLock tables_lock) {
  // X is the deleting session's; the pages are the database's own (-2).
  DiscardParked();
  CurrentSessionID = session;
  LockOrRaise(kLockExclusive, 10783);
  try {
    CurrentSessionID = kSystemSession;
    LoadStructures();
    TQBXTableData::DeleteTable(partners, {.force = options.force});
    UnloadStructures();
    CommitAndFlush(kSystemSession);
    if (tables_lock == TablesLock::kTake) {
      TQBXTablesLockScope tables(disk_.Pages(), lock_params_, disk_.FileName(), 10785, 10786);
      disk_.TableList().DeleteTable(TableName());
      CommitAndFlush(kSystemSession);
      tables.Release();
    } else {
      disk_.TableList().DeleteTable(TableName());
      CommitAndFlush(kSystemSession);
    }
  } catch (...) {
    if (loaded_) UnloadStructures();
    CurrentSessionID = session;
    UnlockType(kLockExclusive);
    throw;
  }
  CurrentSessionID = session;
  UnlockOrRaise(kLockExclusive, 10784);
  CurrentSessionID = kSystemSession;
  LoadStructures();
  IndexManager()->DropAllIndexes(kSystemSession);
  ReloadPageMapState(kSystemSession);
  Records(10560).EmptyRecords(kSystemSession);
  UnloadStructures();
  TQBXTablePFSMapFile(disk_.Pages(), nullptr).DeleteFile(kSystemSession, record_.PageMapFirstPage);
  metadata_file_->DeleteFile(kSystemSession, record_.MetadataFirstPage);
  most_updated_file_->DeleteFile(kSystemSession, record_.MostUpdatedFirstPage);
  TQBXTableLocksFile locks(disk_.Pages(), lock_params_);
  locks.OpenFile(record_.LocksFirstPage);
  locks.DeleteFile();
  CommitAndFlush(kSystemSession);
}

void TQBXDiskTableData::DeleteTable(TQBXBaseSession* session,
                                    const TQBXDeleteTableOptions& options) {
  {
    TQBXLockScope lock(*this);
    if (loaded_) RaiseInUse(10782, TableName());
    {
      TQBXTablesLockScope tables(disk_.Pages(), lock_params_, disk_.FileName(), 10616, 10624);
      if (!disk_.TableList().FindTable(TableName(), record_)) {
        RaiseMissing(10780, TableName(), disk_.FileName());
      }
      tables.Release();
    }
    DropTableStorage(SessionIDOf(session), session, options, TablesLock::kTake);
  }
  // The object goes with its table; the caller must not use it afterwards.
  disk_.FreeTableData(this);
}

void TQBXDiskTableData::EmptyTable(TQBXCursor* cursor) {
  NoteRecordsChanged();
  TQBXLockScope lock(*this);
  if (cursor == nullptr) throw EQBXException::Create(11506, "Nil pointer occured");
  if (loaded_) RaiseInUse(10785, TableName());
  if (cursor->Session != nullptr && cursor->Session->InTransaction()) RaiseInTransaction(10836);
  OpenTable(*cursor);
  try {
    const std::int32_t session = CurrentSessionID;
    if (ConstraintManager() != nullptr &&
        ConstraintManager()->ConstraintDefs().HasDeleteActions()) {
      throw EQBXException::CreateFmt(
          11493,
          "Cannot empty table '%s' - foreign key(s) with delete action referencing this table exists",
          {TableName()});
    }
    ReloadPageMapState(session);
    Records(10560).EmptyRecords(session);
    ClearAllIndexes(session);
    SaveMostUpdated(session);
    SavePageMapState(session);
    CachedRecordCount = 0;
    CommitAndFlush(session);
  } catch (...) {
    disk_.Pages().RollbackSessionPages(CurrentSessionID);
    CloseTable(*cursor);
    throw;
  }
  CloseTable(*cursor);
}

void TQBXDiskTableData::RenameTable(TQBXCursor* cursor, const std::string& new_name) {
  TQBXLockScope lock(*this);
  if (cursor == nullptr) throw EQBXException::Create(11506, "Nil pointer occured");
  if (loaded_) RaiseInUse(10789, TableName());
  DiscardParked();
  const std::string old_name = TableName();
  const std::int32_t session = CursorSessionID(*cursor);
  CurrentSessionID = session;
  {
    TQBXTablesLockScope tables(disk_.Pages(), lock_params_, disk_.FileName(), 10790, 10794);
    TQBXTableListRecord other;
    if (disk_.TableList().FindTable(new_name, other)) {
      throw EQBXException::CreateFmt(
          11490, "Cannot rename table '%s' to '%s' - table with such name already exists",
          {old_name, new_name});
    }
    if (!disk_.TableList().FindTable(old_name, record_)) {
      RaiseMissing(10791, old_name, disk_.FileName());
    }
    tables.Release();
  }
  exclusive_ = true;
  LockOrRaise(kLockExclusive, 10792);
  try {
    LoadStructures();
    TQBXTableData::RenameTable(cursor, new_name);
    SaveMetadata(session);
    UnloadStructures();
    TQBXTablesLockScope tables(disk_.Pages(), lock_params_, disk_.FileName(), 11507, 11508);
    disk_.TableList().RenameTable(old_name, new_name);
    disk_.Pages().CommitSessionPages(session, TQBXCommitFlush::kFlush);
    CommitAndFlush(kSystemSession);
    tables.Release();
  } catch (...) {
    if (loaded_) UnloadStructures();
    disk_.Pages().RollbackSessionPages(session);
    disk_.Pages().RollbackSessionPages(kSystemSession);
    exclusive_ = false;
    SetTableName(old_name);  // X was taken under the old name
    UnlockType(kLockExclusive);
    throw;
  }
  exclusive_ = false;
  SetTableName(old_name);  // X was taken under the old name
  UnlockOrRaise(kLockExclusive, 10793);
  SetTableName(new_name);
  record_.SetTableName(new_name);
}

// --- opening and closing --------------------------------------------------------------------

void TQBXDiskTableData::OpenTable(TQBXCursor& cursor) {
  TQBXLockScope lock(*this);
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  if (session < 0) {
    throw EQBXException::CreateFmt(10669, "Error - invalid session ID = %d", {session});
  }
  const bool was_loaded = loaded_;
  // A parked table's list record holds while no commit came since it was
  // read (a drop or rename commits too); ResumeParked tells for sure under
  // the open's lock, and the record is read again when it does not.
  const bool list_record_kept = !was_loaded && ParkedStillCurrent(cursor.Exclusive);
  if (!was_loaded) {
    if (!list_record_kept) FindListRecord(cursor.TableName);
    exclusive_ = cursor.Exclusive;
  } else if (exclusive_) {
    throw EQBXException::CreateFmt(10810, "Error - table '%s' is already opened in exclusive mode",
                                   {TableName()});
  }
  const std::uint8_t mode = cursor.Exclusive ? kLockExclusive : kLockIntentShared;
  if (TakesReadWithOpen(cursor)) {
    LockIntentSharedWithRead(cursor, 10800);
  } else {
    LockOrRaise(mode, cursor.Exclusive ? 10799 : 10800);
  }
  try {
    TQBXTransaction* transaction = SessionTransaction(cursor);
    const bool in_transaction = cursor.Session != nullptr && cursor.Session->InTransaction();
    // The table joins the session's transaction once: the transaction's
    // commit or rollback ends it once per table, also on a table other
    // sessions had loaded already.
    const bool joins =
        in_transaction &&
        (!was_loaded || (transaction != nullptr && !transaction->HasTable(TableName())));
    if (!was_loaded) {
      transaction_depth_ = 0;
      owner_ = -1;
      // The pages are read under S (X when exclusive): a commit of another
      // process is never half-way through them meanwhile, so the header read
      // once as the lock is taken holds for every file the load reads, and
      // its counter for the structures loaded.
      if (!ResumeParked()) {
        if (list_record_kept) FindListRecord(cursor.TableName);
        UnderTableLock(!exclusive_, kLockShared, 10812, 10813, [this] {
          TQBXStateCounterPin pin(disk_.Pages(), pin_depth_ == 0);
          LoadStructures();
          loaded_state_counter_ = disk_.Pages().GetStateCounter();
        });
      }
    }
    // The session's transaction holds the table (IS and S, or X) to its end.
    // It takes them before the table joins it: the state the transaction
    // starts from is read under them, and no commit of another process can
    // come between that read and the transaction's first change.
    if (transaction != nullptr) transaction->LockTable(TableName(), cursor.Exclusive);
    if (joins) BeginTransaction(session);
    TQBXTableData::OpenTable(cursor);
  } catch (...) {
    if (!was_loaded && loaded_ && AttachedCursors().empty()) UnloadStructures();
    CurrentSessionID = session;
    ReleaseReadTakenAhead(cursor);
    UnlockType(mode);
    throw;
  }
}

void TQBXDiskTableData::CloseTable(TQBXCursor& cursor) {
  TQBXLockScope lock(*this);
  const auto& cursors = AttachedCursors();
  if (!loaded_ || std::find(cursors.begin(), cursors.end(), &cursor) == cursors.end()) return;
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  TQBXTableData::CloseTable(cursor);
  const bool last = AttachedCursors().empty();
  if (last && CanPark()) {
    ParkStructures();
  } else if (last) {
    UnloadStructures();
  }
  if (session < 0) {
    throw EQBXException::CreateFmt(10801, "Error - invalid session ID = %d", {session});
  }
  if (!ReleaseReadTakenAhead(cursor)) RaiseTableUnlock(kLockShared, 10803);
  if (cursor.Exclusive) {
    UnlockOrRaise(kLockExclusive, 10802);
  } else {
    UnlockOrRaise(kLockIntentShared, 10803);
  }
  if (last && ReadDepth() > 0) {
    throw EQBXException::CreateFmt(
        11246,
        "UnlockTable was not called - table is still locked for read (mode s). Number of locks = %d",
        {ReadDepth()});
  }
}

// --- schema changes ---------------------------------------------------------------------------

void TQBXDiskTableData::SaveMetadata(std::int32_t session) {
  TQBXLockScope lock(*this);
  SaveMetadataFile(session);
  CommitAndFlush(session);
}

void TQBXDiskTableData::AddForeignKey(TQBXCursor& cursor, const TQBXConstraintDefForeignKey& key) {
  TQBXLockScope lock(*this);
  DiscardParked();
  CurrentSessionID = CursorSessionID(cursor);
  TQBXTableData::AddForeignKey(cursor, key);
  SaveMetadata(CurrentSessionID);
}

void TQBXDiskTableData::DeleteConstraint(TQBXCursor& cursor, const std::string& name,
                                         const TQBXDeleteConstraintOptions& options) {
  TQBXLockScope lock(*this);
  DiscardParked();
  CurrentSessionID = CursorSessionID(cursor);
  TQBXTableData::DeleteConstraint(cursor, name, options);
  SaveMetadata(CurrentSessionID);
}

void TQBXDiskTableData::RenameReferencedTable(TQBXCursor* cursor, const std::string& old_name,
                                              const std::string& new_name) {
  TQBXLockScope lock(*this);
  DiscardParked();
  if (cursor != nullptr) CurrentSessionID = CursorSessionID(*cursor);
  TQBXTableData::RenameReferencedTable(cursor, old_name, new_name);
  if (loaded_) SaveMetadata(CurrentSessionID);
}

void TQBXDiskTableData::RenameField(TQBXCursor* cursor, const std::string& old_name,
                                    const std::string& new_name) {
  TQBXLockScope lock(*this);
  if (!loaded_ || !exclusive_) RaiseNotExclusive(10804, TableName());
  if (transaction_depth_ > 0) RaiseInTransaction(10837);
  if (cursor != nullptr) CurrentSessionID = CursorSessionID(*cursor);
  TQBXTableData::RenameField(cursor, old_name, new_name);
  SaveMetadata(CurrentSessionID);
}

void TQBXDiskTableData::AddIndex(TQBXIndexDef& definition, TQBXCursor& cursor) {
  TQBXLockScope lock(*this);
  if (!cursor.Exclusive) RaiseNotExclusive(10609, TableName());
  if (transaction_depth_ > 0) RaiseInTransaction(10834);
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  TQBXTableData::AddIndex(definition, cursor);
  SaveMostUpdated(session);
  SaveMetadataFile(session);
  CommitAndFlush(session);
}

void TQBXDiskTableData::DeleteIndex(std::int32_t index_id, TQBXCursor* cursor) {
  TQBXLockScope lock(*this);
  if (cursor == nullptr || !cursor->Exclusive) RaiseNotExclusive(10610, TableName());
  if (transaction_depth_ > 0) RaiseInTransaction(10835);
  const std::int32_t session = CursorSessionID(*cursor);
  CurrentSessionID = session;
  TQBXTableData::DeleteIndex(index_id, cursor);
  SaveMostUpdated(session);
  SaveMetadataFile(session);
  CommitAndFlush(session);
}

void TQBXDiskTableData::DeleteAllIndexes(TQBXCursor* cursor) {
  TQBXLockScope lock(*this);
  if (cursor == nullptr || !cursor->Exclusive) RaiseNotExclusive(10611, TableName());
  const std::int32_t session = CursorSessionID(*cursor);
  CurrentSessionID = session;
  TQBXTableData::DeleteAllIndexes(cursor);
  SaveMostUpdated(session);
  CommitAndFlush(session);
}

// --- parked structures ------------------------------------------------------------------

bool TQBXDiskTableData::CanPark() const {
  // Only what a fresh load would give: no open transaction or change of
  // the table (a change unit still open may yet roll back what it did
  // here), no exclusive open, no temporary index (those go with the last
  // cursor).
  if (exclusive_ || owner_ != -1 || transaction_depth_ > 0 || write_depth_ > 0 ||
      ReadDepth() > 0 || RecordManager() == nullptr || disk_.ChangeUnits().Touches(this)) {
    return false;
  }
  const TQBXIndexDefs& indexes = IndexDefs();
  for (std::int32_t n = 0; n < indexes.GetCount(); ++n) {
    if (indexes.GetIndexDef(n).Temporary) return false;
  }
  return true;
}

void TQBXDiskTableData::ParkStructures() {
  owner_snapshot_.reset();
  other_snapshot_.reset();
  loaded_ = false;
  parked_ = true;
}

bool TQBXDiskTableData::ParkedStillCurrent(bool exclusive) const {
  return parked_ && !exclusive && disk_.Pages().PeekStateCounter() == loaded_state_counter_;
}

void TQBXDiskTableData::FindListRecord(const std::string& name) {
  TQBXTablesLockScope tables(disk_.Pages(), lock_params_, disk_.FileName(), 10796, 10798);
  if (!disk_.TableList().FindTable(name, record_)) RaiseMissing(10797, name, disk_.FileName());
  tables.Release();
}

bool TQBXDiskTableData::ResumeParked() {
  if (!parked_) return false;
  // Every commit raises the file's state counter before it writes a page:
  // while the counter stands where it stood at the load, the file holds
  // what was loaded, and the lock of this open keeps any change of the
  // table's structure out from here on. Changed rows show as ever: the
  // page maps are refreshed by the counter before each read.
  if (ParkedStillCurrent(exclusive_)) {
    parked_ = false;
    loaded_ = true;
    return true;
  }
  DiscardParked();
  return false;
}

void TQBXDiskTableData::DiscardParked() {
  if (!parked_) return;
  parked_ = false;
  maps_current_ = false;
  FreeManagers();
}

}  // namespace qbx
