// The memory table object: lifecycle, data-definition work, positions,
// record numbers, autoincrement values and BLOB streams. Record operations
// are in memory_table_records.cpp, the image in memory_table_image_io.cpp.
#include "engine/storage/memory/memory_table_data.h"

#include <algorithm>

#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/core/cursor/blob_blocks.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/tables/managers/field_manager.h"
#include "engine/core/tables/managers/sequence_manager.h"
#include "engine/storage/blobs/record_blob_copy.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/btree/record_scan_cursor.h"

namespace qbx {

namespace {

// Carries out the table-level work of a table held in memory, mostly as a layer over
// TQBXTableData: an operation takes the table lock, lets the base class do its checks and shared
// work, then updates the record store and commits index pages where they may have changed.
// CreateTable installs the definitions first and builds the store from them; until a store exists,
// Records() raises an error code chosen by its caller. Work done without a user session runs under
// the session number below. When the table is dropped, the table lock must be released before the
// database's lock is taken, because the database may free this object.
constexpr std::int32_t kDatabaseSession = -2;  // the database's own work

// A null session is mapped to the database's own number, so that clearing records and committing
// pages get a usable session ID.
std::int32_t SessionIDOf(const TQBXBaseSession* session) {
  return session != nullptr ? session->SessionID : kDatabaseSession;
}

}  // namespace

// No record store is made here: the record size depends on field definitions that arrive only with
// CreateTable or a load.
TQBXMemoryTableData::TQBXMemoryTableData(TQBXDatabaseData* database, std::int32_t allocation_step,
                                         const std::string& table_name)
    : TQBXTableData(database), allocation_step_(allocation_step) {
  MemoryTable = true;
  SetTableName(table_name);
  page_manager_.SetOwnerSerialisesCalls(true);  // reached only under the table lock
}

TQBXMemoryTableData::~TQBXMemoryTableData() {
  // BLOB blocks live in a process-wide table and would not go away with this object, so they are
  // released while the records holding their handles still exist.
  EmptyStore(kDatabaseSession);
  try {
    if (IndexManager() != nullptr) {
      IndexManager()->DropAllIndexes(kDatabaseSession);
      page_manager_.CommitSessionPages(kDatabaseSession);
    }
  } catch (...) {
    // The pages go with the page manager below.
  }
  // The managers are released here and not left to the base destructor, which runs only after
  // page_manager_ has been destroyed.
  FreeManagers();
}

// The unchecked cast relies on CreateRecordManager, which installs a TQBXMemoryRecordManager. Any
// other store type set on this table would break it. A null manager stays null.
TQBXMemoryRecordManager* TQBXMemoryTableData::MemoryRecords() const {
  return static_cast<TQBXMemoryRecordManager*>(RecordManager());
}

// Each caller passes its own code, so the number in the error tells which operation met a table
// without a store.
TQBXMemoryRecordManager& TQBXMemoryTableData::Records(std::int32_t code) const {
  TQBXMemoryRecordManager* records = MemoryRecords();
  if (records == nullptr) throw EQBXException::Create(code, "Nil pointer occured");
  return *records;
}

void TQBXMemoryTableData::CommitIndexPages(std::int32_t session) {
  if (IndexDefs().GetCount() > 0) page_manager_.CommitSessionPages(session);
}

// The BLOB blocks must be freed before the records, whose slots hold the only handles by which the
// store can find them. Being noexcept, it can be called from the destructor; an exception from the
// store would end the process.
void TQBXMemoryTableData::EmptyStore(std::int32_t session) noexcept {
  NoteRecordsChanged();
  TQBXMemoryRecordManager* records = MemoryRecords();
  if (records == nullptr) return;
  records->FreeAllBlobBlocks();
  records->EmptyRecords(session);
}

// A true result means this object has been freed, so the caller may not touch any member
// afterwards. For the same reason the database pointer and the result are kept in locals: Unlock
// and the return still need them after FreeTableData.
bool TQBXMemoryTableData::LeaveDatabase() {
  TQBXDatabaseData* database = Database();
  if (database == nullptr) return false;
  database->Lock();
  const std::vector<TQBXTableData*> tables = database->OpenTables();
  const bool listed = std::find(tables.begin(), tables.end(), this) != tables.end();
  if (listed) database->FreeTableData(this);
  database->Unlock();
  return listed;
}

// --- definitions and the table as a whole -------------------------------------

void TQBXMemoryTableData::CreateRecordManager(std::int32_t /*session*/) {
  const bool blobs = HasBlobFields();
  // The record size is worked out here, so the field definitions must already be installed.
  // Without BLOB fields the store gets null for both the field list and the block table.
  SetRecordManager(std::make_unique<TQBXMemoryRecordManager>(
      allocation_step_, CalcRecordSize(), blobs ? &FieldDefs() : nullptr,
      blobs ? &ProcessBlobBlocks() : nullptr));
}

// All validation comes before EmptyStore, so a rejected definition does not cost the table its
// existing records.
void TQBXMemoryTableData::CreateTable(TQBXCursor* cursor, TQBXFieldDefs& field_defs,
                                      TQBXIndexDefs& index_defs,
                                      TQBXConstraintDefs& constraint_defs) {
  TQBXLockScope lock(*this);
  if (field_defs.GetCount() == 0) {
    throw EQBXException::Create(10025, "Error creating table - no fields were specified");
  }
  if (cursor != nullptr) SetTableName(cursor->TableName);
  ValidateFieldDefs(field_defs);
  ValidateIndexDefs(index_defs);
  ValidateConstraintDefs(constraint_defs);
  const std::int32_t session = cursor != nullptr ? CursorSessionID(*cursor) : kDatabaseSession;
  // The store reads its BLOB fields through the field list about to be replaced.
  EmptyStore(session);
  SetRecordManager(nullptr);
  // The sequence manager has to exist, and the field definitions have to be installed, before
  // CreateAutoIncSequences runs.
  CreateSequenceManager();
  SetFieldDefs(field_defs);
  SetIndexDefs(index_defs);
  SetConstraintDefs(constraint_defs);
  CreateAutoIncSequences();
  if (cursor != nullptr && ConstraintManager()->ConstraintDefs().HasForeignKeys) {
    CreateForeignKeyActions(*cursor);
  }
  // Comes after SetFieldDefs because the slot size is computed from the new fields. The cursor's
  // layout follows for the same definitions.
  CreateRecordManager(session);
  if (cursor != nullptr) InitCursorLayout(*cursor);
}

void TQBXMemoryTableData::DeleteTable(TQBXBaseSession* session,
                                      const TQBXDeleteTableOptions& options) {
  bool stays;
  {
    TQBXLockScope lock(*this);
    TQBXTableData::DeleteTable(session, options);
    const std::int32_t session_id = SessionIDOf(session);
    if (IndexManager() != nullptr && IndexDefs().GetCount() > 0) {
      IndexManager()->DropAllIndexes(session_id);
      page_manager_.CommitSessionPages(session_id);
    }
    // Decided while the lock still protects the cursor list; the variable lives outside the block
    // so the answer survives the unlock.
    stays = options.ignore_cursors && !AttachedCursors().empty();
  }
  if (stays) return;
  // An object its database does not list is not freed: it is left empty.
  if (!LeaveDatabase()) {
    TQBXLockScope lock(*this);
    EmptyStore(SessionIDOf(session));
  }
}

// The store is cleared as a whole and not row by row, so foreign-key actions on delete would never
// run; a table that has them is refused.
void TQBXMemoryTableData::EmptyTable(TQBXCursor* cursor) {
  NoteRecordsChanged();
  TQBXLockScope lock(*this);
  if (ConstraintManager() != nullptr && ConstraintManager()->ConstraintDefs().HasDeleteActions()) {
    throw EQBXException::CreateFmt(
        11494,
        "Cannot empty table '%s' - foreign key(s) with delete action referencing this table exists",
        {TableName()});
  }
  // Runs before EmptyStore, so an exception from the base checks leaves the records in place.
  TQBXTableData::EmptyTable(cursor);
  const std::int32_t session = cursor != nullptr ? CursorSessionID(*cursor) : kDatabaseSession;
  EmptyStore(session);
  CommitIndexPages(session);
}

void TQBXMemoryTableData::RenameTable(TQBXCursor* cursor, const std::string& new_name) {
  // Asked before the table lock is taken: the database's lock comes first.
  if (Database() != nullptr && Database()->TableExists(new_name)) {
    throw EQBXException::CreateFmt(
        11491, "Cannot rename table '%s' to '%s' - table with such name already exists",
        {TableName(), new_name});
  }
  TQBXLockScope lock(*this);
  TQBXTableData::RenameTable(cursor, new_name);
}

void TQBXMemoryTableData::OpenTable(TQBXCursor& cursor) {
  TQBXLockScope lock(*this);
  TQBXTableData::OpenTable(cursor);
  // Set only after the base call has returned, so a failed open keeps the old name.
  SetTableName(cursor.TableName);
}

void TQBXMemoryTableData::CloseTable(TQBXCursor& cursor) {
  TQBXLockScope lock(*this);
  TQBXTableData::CloseTable(cursor);
}

void TQBXMemoryTableData::AddIndex(TQBXIndexDef& definition, TQBXCursor& cursor) {
  TQBXLockScope lock(*this);
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  TQBXTableData::AddIndex(definition, cursor);
  // Reached only when the base call succeeds; an exception skips the commit.
  CommitIndexPages(session);
}

void TQBXMemoryTableData::DeleteConstraint(TQBXCursor& cursor, const std::string& name,
                                           const TQBXDeleteConstraintOptions& options) {
  TQBXLockScope lock(*this);
  const std::int32_t session = CursorSessionID(cursor);
  CurrentSessionID = session;
  TQBXTableData::DeleteConstraint(cursor, name, options);
  CommitIndexPages(session);
}

// --- positions and record numbers ---------------------------------------------

std::int64_t TQBXMemoryTableData::GetRecordIDSpace() {
  TQBXLockScope lock(*this);
  // Slots count from 0 and gaps are included: with slot 41 as the highest, the space is 42 however
  // many records there are.
  return static_cast<std::int64_t>(Records(10009).HighestSlot()) + 1;
}

std::int64_t TQBXMemoryTableData::RecordIDFromPosition(const TQBXRecordID& position) {
  return position.PageNo;
}

// Keeps the low 32 bits of the ID as the slot, so this reverses RecordIDFromPosition: slot 7 gives
// ID 7 and comes back as {7, 0}.
TQBXRecordID TQBXMemoryTableData::PositionFromRecordID(std::int64_t record_id) {
  return TQBXRecordID{static_cast<std::int32_t>(static_cast<std::uint32_t>(record_id)), 0};
}

int TQBXMemoryTableData::ComparePositions(const TQBXRecordID& a, const TQBXRecordID& b) {
  return a.PageNo < b.PageNo ? -1 : (a.PageNo > b.PageNo ? 1 : 0);
}

void TQBXMemoryTableData::SetPhysicalRecNo(TQBXCursor& cursor, std::int64_t n) {
  TQBXLockScope lock(*this);
  // Callers count records from 1 and the store from 0, so n = 1 asks for record 0. A negative slot
  // means no such record, and the cursor stays where it is.
  const std::int32_t slot = Records(10074).SlotOfRecordNumber(n - 1);
  if (slot >= 0) cursor.RecordID = TQBXRecordID{slot, 0};
}

std::int64_t TQBXMemoryTableData::GetPhysicalRecNo(TQBXCursor& cursor) {
  TQBXLockScope lock(*this);
  return Records(10033).RecordNumberOfSlot(cursor.RecordID.PageNo);
}

std::int64_t TQBXMemoryTableData::GetTableRecordCount() {
  TQBXLockScope lock(*this);
  return Records(10009).GetRecordCount();
}

// --- autoincrement --------------------------------------------------------------

std::int64_t TQBXMemoryTableData::GetLastAutoIncValue(std::int32_t field_no, std::int32_t session) {
  // The sequence keeps each session's last value in the session object: it
  // is found among the sessions using the table, else among the database's
  // (listed before the table lock is taken: the database's lock comes first).
  std::vector<TQBXBaseSession*> candidates;
  if (Database() != nullptr) candidates = Database()->ConnectedSessions();
  TQBXLockScope lock(*this);
  if (field_no < 0 || field_no >= FieldDefs().GetCount()) {
    throw EQBXException::CreateFmt(30335, "Field #%d not found", {field_no});
  }
  const TQBXFieldDef& field = FieldDefs().GetFieldDef(field_no);
  if (!IsAutoIncAdvancedType(field.AdvancedType) || SequenceManager() == nullptr) return 0;
  // Walking backwards while inserting at the front keeps the attachment order and puts these
  // sessions ahead of the database's: cursors A and B give A, B, then the connected sessions. The
  // search below takes the first match.
  for (auto it = AttachedCursors().rbegin(); it != AttachedCursors().rend(); ++it) {
    if ((*it)->Session != nullptr) candidates.insert(candidates.begin(), (*it)->Session);
  }
  TQBXBaseSession* owner = nullptr;
  for (TQBXBaseSession* candidate : candidates) {
    if (candidate->SessionID == session) {
      owner = candidate;
      break;
    }
  }
  // An unknown session raises an error instead of returning 0, which is the answer for a field
  // without a sequence.
  if (owner == nullptr) {
    throw EQBXException::CreateFmt(
        30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
        {SequenceManager()->FindSequence(field.SequenceID).Name});
  }
  return SequenceManager()->GetLastValue(*owner, field.SequenceID);
}

void TQBXMemoryTableData::SetAutoIncValue(std::int32_t field_no, TQBXCursor* /*cursor*/,
                                          std::int64_t value) {
  TQBXLockScope lock(*this);
  if (field_no < 0 || field_no >= FieldDefs().GetCount()) {
    throw EQBXException::CreateFmt(10575, "Field #%d not found", {field_no});
  }
  const TQBXFieldDef& field = FieldDefs().GetFieldDef(field_no);
  if (!IsAutoIncAdvancedType(field.AdvancedType) || SequenceManager() == nullptr) return;
  // Changes the sequence alone; the last values kept in session objects, which GetLastAutoIncValue
  // reads, are not touched here.
  SequenceManager()->FindSequence(field.SequenceID).CurrentValue = value;
}

// --- BLOB values ----------------------------------------------------------------

std::unique_ptr<TQBXStream> TQBXMemoryTableData::OpenBLOBStream(TQBXCursor& cursor, bool /*flag*/,
                                                                std::int32_t mode,
                                                                std::int32_t field_no) {
  return OpenRecordBlobCopyStream(*this, cursor, mode, field_no);
}

void TQBXMemoryTableData::WriteBLOBToRecord(TQBXCursor& cursor, std::int32_t field_no,
                                            TQBXStream& stream) {
  WriteRecordBlobCopy(*this, cursor, field_no, stream);
}

// --- TQBXIndexedTable -------------------------------------------------------------

TQBXIndexEngine& TQBXMemoryTableData::IndexEngine() { return BTreeIndexEngine(); }

// Needs an existing store and raises 10425 without one.
std::unique_ptr<TQBXCursor> TQBXMemoryTableData::NewScanCursor(TQBXCursor& like) {
  return std::make_unique<TQBXRecordScanCursor>(FieldDefs(), Records(10425), like.Session);
}

}  // namespace qbx
