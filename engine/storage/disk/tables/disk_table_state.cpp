// The disk table's stored structures and page-map state: loading and
// unloading the managers, the metadata and most-updated files, page-map
// snapshots, the transaction hooks and the table-lock wrappers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/core/base/stream.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/managers/field_manager.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/core/tables/managers/sequence_manager.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/btree/btree_page_check.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/files/system_file_ids.h"
#include "engine/storage/disk/files/table_metadata_file.h"
#include "engine/storage/disk/files/table_most_updated_file.h"
#include "engine/storage/disk/files/table_pfs_map_file.h"
#include "engine/storage/disk/locks/table_locks_manager.h"
#include "engine/storage/disk/rows/disk_record_manager.h"
#include "engine/storage/disk/tables/disk_database_data.h"
#include "engine/storage/disk/tables/disk_table_data.h"

namespace qbx {

namespace {

// Whether the buffer holds exactly size bytes equal to bytes.
bool HoldsBytes(const std::uint8_t* buffer, std::size_t buffer_size, const std::uint8_t* bytes,
                std::size_t size) {
  return buffer_size == size && (size == 0 || std::memcmp(buffer, bytes, size) == 0);
}

std::size_t ContentSize(const TQBXInternalDBFile& file) {
  return static_cast<std::size_t>(std::max(file.Size(), 0));
}

const char* LockTypeName(std::uint8_t type) {
  switch (type) {
    case kLockIntentShared: return "IS";
    case kLockShared: return "S";
    case kLockIntentReadWrite: return "IRW";
    case kLockReadWrite: return "RW";
    case kLockRecord: return "U";
    default: return "X";
  }
}

// The root page of every stored index, against the table's records: a
// tree whose first page cannot be right is refused at open, before a walk
// answers from it with rows missing and no error.
void CheckIndexRoots(TQBXBaseIndexManager& indexes, std::int32_t session, std::int64_t record_count) {
  const TQBXIndexDefs& definitions = indexes.IndexDefs();
  for (std::int32_t n = 0; n < definitions.GetCount(); ++n) {
    const TQBXIndexDef& definition = definitions.GetIndexDef(n);
    if (definition.Temporary) continue;
    // An index whose definition cannot be made into an index object (a field
    // it names is gone) says so when it is used; the table must still open
    // far enough to be dropped.
    TQBXIndex* index = nullptr;
    try {
      index = &indexes.GetIndex(definition.ObjectID);
    } catch (const EQBXException&) {
      continue;
    }
    if (auto* tree = dynamic_cast<TQBXBTreeIndex*>(index)) {
      tree->CheckStoredRoot(session, record_count, kDamagedIndexCode);
    }
  }
}

}  // namespace

// --- structures ------------------------------------------------------------------------

void TQBXDiskTableData::LoadStructures() {
  const std::int32_t session = CurrentSessionID;
  loaded_ = true;
  maps_current_ = false;
  try {
    LoadMetadataFile(session);
    TQBXIndexDefs none;
    SetIndexDefs(none);
    most_updated_file_->OpenFile(record_.MostUpdatedFirstPage, false);
    LoadMostUpdated(session);
    CreateRecordManager(session);
    ReloadPageMapState(session);
    CheckIndexRoots(*IndexManager(), session, Records(10560).GetRecordCount());
    if (exclusive_ || transaction_depth_ > 0) TakeStateSnapshot(session);
    if (exclusive_) CachedRecordCount = Records(10560).GetRecordCount();
    RaiseObjectIDsToLoaded();
  } catch (...) {
    FreeManagers();
    loaded_ = false;
    throw;
  }
}

void TQBXDiskTableData::UnloadStructures() {
  const std::int32_t session = CurrentSessionID;
  if (owner_ != -1 && owner_ == session && RecordManager() != nullptr) {
    SaveMostUpdated(session);
    SavePageMapState(session);
    TakeStateSnapshot(session);
  }
  owner_snapshot_.reset();
  other_snapshot_.reset();
  FreeManagers();
  loaded_ = false;
  maps_current_ = false;
}

void TQBXDiskTableData::LoadMetadataFile(std::int32_t session) {
  TQBXMemoryStream stream;
  metadata_file_->LoadToStream(session, record_.MetadataFirstPage, stream);
  stream.SetPosition(0);
  CreateSequenceManager();
  {
    TQBXBaseFieldManager loaded(this, SequenceManager());
    loaded.FormatVersion = disk_.Pages().GetHeader().GetVersion();
    loaded.LoadFromStream(stream);
    // Loaded definitions keep their ObjectIDs: constraints and indexes name them.
    TQBXFieldDefs copy;
    copy.FormatVersion = loaded.FieldDefs().FormatVersion;
    copy.Assign(loaded.FieldDefs());
    SetFieldDefs(copy);
    TQBXFieldDefs& installed = FieldDefs();
    for (std::int32_t i = 0; i < installed.GetCount(); ++i) {
      installed.GetFieldDef(i).ObjectID = loaded.FieldDefs().GetFieldDef(i).ObjectID;
    }
  }
  TQBXConstraintDefs none;
  SetConstraintDefs(none);
  ConstraintManager()->LoadFromStream(stream);
}

void TQBXDiskTableData::SaveMetadataFile(std::int32_t session) {
  TQBXMemoryStream stream;
  FieldManager()->FormatVersion = disk_.Pages().GetHeader().GetVersion();
  FieldManager()->SaveToStream(stream);
  if (ConstraintManager() != nullptr) {
    ConstraintManager()->SaveToStream(stream);
  } else {
    TQBXBaseConstraintManager(*this).SaveToStream(stream);
  }
  metadata_file_->SaveFromStream(session, record_.MetadataFirstPage, stream);
}

void TQBXDiskTableData::LoadMostUpdated(std::int32_t session) {
  most_updated_file_->Read(session);
  ApplyMostUpdated();
}

void TQBXDiskTableData::RefreshMostUpdated(std::int32_t session, std::int32_t state_counter) {
  // The pages the image was read from, unchanged in the cache and current
  // at the file's counter, hold the image still: no other handle's commit
  // and no change of this one came since.
  if (!most_updated_stamps_.empty() &&
      disk_.Pages().AreCachedUnchanged(most_updated_stamps_, state_counter)) {
    return;
  }
  most_updated_file_->Read(session);
  TQBXInternalDBFile& file = most_updated_file_->File();
  if (HoldsBytes(file.Content(), ContentSize(file), most_updated_image_.data(), most_updated_image_.size())) {
    most_updated_stamps_ = file.ReadStamps();
    return;
  }
  ApplyMostUpdated();
}

void TQBXDiskTableData::KeepMostUpdatedImage() {
  TQBXInternalDBFile& file = most_updated_file_->File();
  const std::size_t size = ContentSize(file);
  // A commit that changed nothing in the block leaves the image as it was:
  // comparing costs a fraction of copying.
  if (!HoldsBytes(most_updated_image_.data(), most_updated_image_.size(), file.Content(), size)) {
    most_updated_image_.assign(file.Content(), file.Content() + size);
  }
  // Empty after a write: the pages are not yet what the file holds.
  most_updated_stamps_ = file.ReadStamps();
}

void TQBXDiskTableData::ApplyMostUpdated() {
  TQBXInternalDBFile& file = most_updated_file_->File();
  // Forgotten first: a load that fails half-way must not pass for current.
  most_updated_image_.clear();
  most_updated_stamps_.clear();
  TQBXMemoryStream stream;
  if (file.Size() > 0) stream.WriteBuffer(file.Content(), file.Size());
  stream.SetPosition(0);
  LoadSequenceDefs(stream);
  // Temporary indexes are not stored: they outlive the reload in memory.
  TQBXIndexDefs temporary;
  for (std::int32_t n = 0; n < IndexDefs().GetCount(); ++n) {
    const TQBXIndexDef& definition = IndexDefs().GetIndexDef(n);
    if (definition.Temporary) temporary.AddIndexDef().Assign(definition);
  }
  IndexManager()->LoadFromStream(stream);
  for (std::int32_t n = 0; n < temporary.GetCount(); ++n) {
    IndexDefs().AddIndexDef().Assign(temporary.GetIndexDef(n));
  }
  KeepMostUpdatedImage();
}

void TQBXDiskTableData::SaveMostUpdated(std::int32_t session) {
  // Written over the last save's bytes: a block of the size it had takes
  // them without a new zero-filled allocation at every commit.
  TQBXMemoryStream& stream = most_updated_form_;
  stream.SetPosition(0);
  SaveSequenceDefs(stream);
  IndexManager()->SaveToStream(stream);
  if (stream.GetPosition() < stream.GetSize()) stream.SetSize(stream.GetPosition());
  TQBXInternalDBFile& file = most_updated_file_->File();
  const auto size = static_cast<std::size_t>(stream.GetSize());
  // The buffer holds what was last read or written: a commit that changed
  // nothing in the block finds its bytes there already. The write still
  // compares them with the pages, which stay clean when they hold them.
  if (!HoldsBytes(file.Content(), ContentSize(file), stream.Memory(), size)) {
    file.SetBufferSize(static_cast<std::int32_t>(size));
    if (size > 0) std::memcpy(file.Content(), stream.Memory(), size);
  }
  most_updated_stamps_.clear();
  try {
    most_updated_file_->Write(session);
  } catch (...) {
    // Pages half-written are no image of the file's.
    most_updated_image_.clear();
    throw;
  }
  KeepMostUpdatedImage();
}

std::vector<std::int32_t> TQBXDiskTableData::IndexRoots() {
  std::vector<std::int32_t> roots;
  for (std::int32_t n = 0; n < IndexDefs().GetCount(); ++n) {
    const TQBXIndexDef& definition = IndexDefs().GetIndexDef(n);
    if (!definition.Temporary) roots.push_back(definition.RootPage);
  }
  return roots;
}

void TQBXDiskTableData::ReloadPageMapState(std::int32_t session) {
  Records(10560).PageMaps().LoadMap(session);
}

void TQBXDiskTableData::RefreshPageMapState(std::int32_t session) {
  // Every commit raises the file's state counter: while it stands still,
  // the maps read last are the file's.
  const std::int32_t counter = disk_.Pages().GetStateCounter();
  if (maps_current_ && counter == maps_state_counter_) return;
  ReloadPageMapState(session);
  // Index roots and sequences are the table's state as much as its maps
  // are: another process's first key in an empty index gives the index its
  // root page, and its emptying of the table gives the pages back. A stale
  // root would file keys where no reader looks, or into freed pages.
  if (!exclusive_ && !InTableTransaction()) RefreshMostUpdated(session, counter);
  maps_state_counter_ = counter;
  maps_current_ = true;
}

void TQBXDiskTableData::SavePageMapState(std::int32_t session) {
  maps_current_ = false;
  Records(10560).PageMaps().SaveMap(session);
}

std::unique_ptr<TQBXTablePFSMapState>& TQBXDiskTableData::SnapshotOf(std::int32_t session) {
  return session == owner_ ? owner_snapshot_ : other_snapshot_;
}

void TQBXDiskTableData::TakeStateSnapshot(std::int32_t session) {
  SnapshotOf(session) = Records(10560).PageMaps().GetMapState();
}

void TQBXDiskTableData::RestoreStateSnapshot(std::int32_t session) {
  std::unique_ptr<TQBXTablePFSMapState>& snapshot = SnapshotOf(session);
  if (snapshot == nullptr) return;
  maps_current_ = false;
  Records(10560).PageMaps().SetMapState(snapshot.get());
  if (!exclusive_) CachedRecordCount = Records(10560).GetRecordCount();
}

void TQBXDiskTableData::FreeStateSnapshot(std::int32_t session) { SnapshotOf(session).reset(); }

void TQBXDiskTableData::CommitAndFlush(std::int32_t session) {
  disk_.Pages().CommitSessionPages(session, TQBXCommitFlush::kFlush);
}

void TQBXDiskTableData::RaiseObjectIDsToLoaded() {
  // New definitions must not reuse the ObjectIDs stored with the table.
  std::int64_t highest = 0;
  for (std::int32_t i = 0; i < FieldDefs().GetCount(); ++i) {
    highest = std::max<std::int64_t>(highest, FieldDefs().GetFieldDef(i).ObjectID);
  }
  for (std::int32_t i = 0; i < IndexDefs().GetCount(); ++i) {
    highest = std::max<std::int64_t>(highest, IndexDefs().GetIndexDef(i).ObjectID);
  }
  if (Database() != nullptr) Database()->RaiseObjectIDValue(highest);
}

// --- transactions --------------------------------------------------------------------------

void TQBXDiskTableData::BeginTransaction(std::int32_t session) {
  TQBXLockScope lock(*this);
  CurrentSessionID = session;
  if (transaction_depth_ == 0) {
    if (!exclusive_) {
      // Read under S: no commit of another process is half-way meanwhile.
      UnderTableLock(true, kLockShared, 10812, 10813, [&] {
        transaction_state_counter_ = disk_.Pages().GetStateCounter();
        // Outside a transaction the loaded index roots and sequences are
        // the kept image's (a rollback loads them again): unless the file's
        // bytes moved on, reloading every index definition would change
        // nothing.
        RefreshMostUpdated(session, transaction_state_counter_);
        ReloadPageMapState(session);
      });
    }
    TakeStateSnapshot(session);
  }
  ++transaction_depth_;
}

void TQBXDiskTableData::SetActiveTransaction(std::int32_t session) {
  TQBXLockScope lock(*this);
  if (owner_ != -1) {
    if (owner_ == session) return;
    throw EQBXException::CreateFmt(
        11616,
        "Cannot set active transaction for table '%s'. FActiveTransactionSessionID = %d, aSessionID = %d",
        {TableName(), owner_, session});
  }
  owner_ = session;
  TakeStateSnapshot(session);
}

void TQBXDiskTableData::CommitTransaction(std::int32_t session) {
  TQBXLockScope lock(*this);
  CurrentSessionID = session;
  if (session == owner_ && RecordManager() != nullptr) {
    if (!exclusive_) RestoreStateSnapshot(session);
    FreeStateSnapshot(session);
    SaveMostUpdated(session);
    SavePageMapState(session);
    owner_ = -1;
    TakeStateSnapshot(session);
  }
  if (IndexDefs().GetCount() > 0 && IndexManager() != nullptr) {
    IndexManager()->GetIndexPageManager(true)->CommitSessionPages(session);
  }
  LeaveTransactionLevel(session);
}

void TQBXDiskTableData::RollbackTransaction(std::int32_t session) {
  TQBXLockScope lock(*this);
  CurrentSessionID = session;
  if (session == owner_) {
    FreeStateSnapshot(session);
    owner_ = -1;
    if (RecordManager() != nullptr) {
      RestoreStateSnapshot(session);
      // Index roots and sequences the transaction moved in memory go back to
      // the stored ones: a root page of the rolled-back pages would be used
      // by the next change of any session.
      LoadMostUpdated(session);
    }
  }
  if (IndexDefs().GetCount() > 0 && IndexManager() != nullptr) {
    IndexManager()->GetIndexPageManager(true)->RollbackSessionPages(session);
  }
  LeaveTransactionLevel(session);
}

void TQBXDiskTableData::LeaveTransactionLevel(std::int32_t session) {
  if (--transaction_depth_ <= 0) {
    transaction_depth_ = 0;
    if (!exclusive_) FreeStateSnapshot(session);
  }
}

bool TQBXDiskTableData::NeedsPageReread(std::int32_t state_counter) {
  const auto counter = static_cast<std::uint32_t>(state_counter);
  if (exclusive_) return false;
  if (transaction_depth_ > 0 && counter >= static_cast<std::uint32_t>(transaction_state_counter_)) {
    return false;
  }
  if (ReadDepth() > 0 && counter >= static_cast<std::uint32_t>(read_state_counter_)) return false;
  return true;
}

std::int32_t TQBXDiskTableData::PeekStoreStateCounter() { return disk_.Pages().PeekStateCounter(); }

bool TQBXDiskTableData::OnlyOwnCommitsSince(std::int32_t state_counter) {
  return exclusive_ || disk_.Pages().OnlyOwnCommitsSince(state_counter);
}

// --- table locks -----------------------------------------------------------------------------

bool TQBXDiskTableData::TryLockType(std::int32_t attempt, std::uint8_t type) {
  return disk_.LocksManager().TryLockTable(attempt, record_, TableName(), CurrentSessionID, type,
                                          nullptr);
}

bool TQBXDiskTableData::LockWithRetries(std::uint8_t type) {
  return RetryLockWithAttempt(
      lock_params_, [this, type](std::int32_t attempt) { return TryLockType(attempt, type); },
      disk_.Sleep());
}

bool TQBXDiskTableData::UnlockType(std::uint8_t type) {
  return disk_.LocksManager().UnlockTable(TableName(), CurrentSessionID, type, nullptr,
                                         TQBXLockRelease::kCounted);
}

void TQBXDiskTableData::LockOrRaise(std::uint8_t type, std::int32_t code) {
  if (!LockWithRetries(type)) RaiseTableLock(type, code);
}

void TQBXDiskTableData::AwaitLockOrRaise(std::uint8_t type, std::int32_t code) {
  const bool free = RetryLockWithAttempt(
      lock_params_,
      [this, type](std::int32_t attempt) {
        return disk_.LocksManager().CanLockTable(attempt, record_, TableName(), CurrentSessionID,
                                                 type);
      },
      disk_.Sleep());
  if (!free) RaiseTableLock(type, code);
}

void TQBXDiskTableData::RaiseTableLock(std::uint8_t type, std::int32_t code) {
  throw EQBXException::CreateFmt(code, "Error - cannot lock table in '%s' mode, table name = '%s'",
                                 {LockTypeName(type), TableName()});
}

void TQBXDiskTableData::RaiseTableUnlock(std::uint8_t type, std::int32_t code) {
  throw EQBXException::CreateFmt(code, "Error - cannot unlock table in '%s' mode, table name = '%s'",
                                 {LockTypeName(type), TableName()});
}

void TQBXDiskTableData::UnlockOrRaise(std::uint8_t type, std::int32_t code) {
  if (!UnlockType(type)) RaiseTableUnlock(type, code);
}

bool TQBXDiskTableData::TakesReadWithOpen(const TQBXCursor& cursor) {
  return cursor.ReadFollowsOpen && !cursor.Exclusive &&
         (cursor.Session == nullptr || !cursor.Session->InTransaction());
}

void TQBXDiskTableData::LockIntentSharedWithRead(const TQBXCursor& cursor, std::int32_t code) {
  bool shared = false;
  const bool granted = RetryLockWithAttempt(
      lock_params_,
      [&](std::int32_t attempt) {
        return disk_.LocksManager().TryLockTableForRead(attempt, record_, TableName(),
                                                        CurrentSessionID, shared);
      },
      disk_.Sleep());
  if (!granted) RaiseTableLock(kLockIntentShared, code);
  if (!shared) return;
  try {
    reads_taken_ahead_.push_back({&cursor, CurrentSessionID});
  } catch (...) {
    UnlockType(kLockShared);
    UnlockType(kLockIntentShared);
    throw;
  }
}

bool TQBXDiskTableData::AdoptReadTakenAhead(std::int32_t session) {
  const auto ahead = std::find_if(reads_taken_ahead_.begin(), reads_taken_ahead_.end(),
                                  [session](const ReadTakenAhead& read) { return read.session == session; });
  if (ahead == reads_taken_ahead_.end()) return false;
  reads_taken_ahead_.erase(ahead);
  return true;
}

bool TQBXDiskTableData::ReleaseReadTakenAhead(const TQBXCursor& cursor) {
  const auto ahead = std::find_if(reads_taken_ahead_.begin(), reads_taken_ahead_.end(),
                                  [&cursor](const ReadTakenAhead& read) { return read.cursor == &cursor; });
  if (ahead == reads_taken_ahead_.end()) return true;
  reads_taken_ahead_.erase(ahead);
  return UnlockType(kLockShared);
}

void TQBXDiskTableData::ReleaseQuietly(std::uint8_t type, std::int32_t session) noexcept {
  CurrentSessionID = session;
  try {
    UnlockType(type);
  } catch (...) {
    // The failure under way is the one reported.
  }
}

bool TQBXDiskTableData::LockCurrentRecord() {
  return RetryLockWithAttempt(
      lock_params_,
      [this](std::int32_t) {
        return disk_.LocksManager().LockRecord(TableName(), CurrentSessionID, current_record_);
      },
      disk_.Sleep());
}

bool TQBXDiskTableData::UnlockCurrentRecord() {
  return disk_.LocksManager().UnlockRecord(TableName(), CurrentSessionID, current_record_);
}

void TQBXDiskTableData::RaiseRecordLock(std::int32_t code) {
  throw EQBXException::CreateFmt(
      code,
      "Error editing record - cannot lock record in '%s' mode. TableName = '%s', PageNo = %d, PageItemNo = %d",
      {"U", TableName(), current_record_.PageNo, current_record_.PageItemNo});
}

void TQBXDiskTableData::UnlockRecordOrRaise(std::int32_t code) {
  if (!UnlockCurrentRecord()) {
    throw EQBXException::CreateFmt(
        code,
        "Error editing or deleting record - cannot unlock record in '%s' mode. TableName = '%s', PageNo = %d, PageItemNo = %d",
        {"U", TableName(), current_record_.PageNo, current_record_.PageItemNo});
  }
}

}  // namespace qbx
