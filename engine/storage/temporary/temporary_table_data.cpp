// The temporary table object's lifecycle: creation, deletion (the object
// frees itself), emptying, cursors, indexes and the table's stream form.
#include "engine/storage/temporary/temporary_table_data.h"

#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/core/base/unique_temp_name.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/tables/managers/field_manager.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/btree/record_scan_cursor.h"

namespace qbx {

namespace {

constexpr std::int32_t kDatabaseSessionID = -2;  // the database's own work
constexpr char kLoadedTableNamePrefix[] = "TEMPORARY_TABLE_";

}  // namespace

TQBXTemporaryTableData::TQBXTemporaryTableData(TQBXDatabaseData* database,
                                               std::int32_t growth_step,
                                               std::int32_t write_buffer)
    : TQBXTableData(database),
      growth_step_(growth_step),
      write_buffer_(write_buffer),
      page_manager_(std::make_unique<TQBXTemporaryPageManager>()) {
  TemporaryTable = true;
  page_manager_->SetOwnerSerialisesCalls(true);  // one thread uses the table at a time
}

TQBXTemporaryTableData::~TQBXTemporaryTableData() {
  // Refused while cursors are still attached; the managers go regardless.
  try {
    EmptyStorage(nullptr);
  } catch (...) {
  }
  try {
    DeleteAllIndexes(nullptr);
  } catch (...) {
  }
  // The index manager still reaches the page manager while it closes.
  FreeManagers();
  page_manager_.reset();
}

TQBXIndexEngine& TQBXTemporaryTableData::IndexEngine() { return BTreeIndexEngine(); }

std::unique_ptr<TQBXCursor> TQBXTemporaryTableData::NewScanCursor(TQBXCursor& like) {
  // Not attached: closing it can never free this table.
  TQBXBaseRecordManager* records = RecordManager();
  if (records == nullptr) throw EQBXException::Create(10133, "Nil pointer occured");
  return std::make_unique<TQBXRecordScanCursor>(FieldDefs(), *records, like.Session);
}

TQBXTemporaryRecordManager* TQBXTemporaryTableData::TemporaryRecords() const {
  // Only this class installs record managers on itself.
  return static_cast<TQBXTemporaryRecordManager*>(RecordManager());
}

void TQBXTemporaryTableData::CreateRecordManager(std::int32_t /*session*/) {
  SetRecordManager(nullptr);
  SetRecordManager(
      std::make_unique<TQBXTemporaryRecordManager>(CalcRecordSize(), growth_step_, write_buffer_));
  stored_order_.Restart();
}

void TQBXTemporaryTableData::CreateBLOBFile() {
  if (!HasBlobFields()) return;
  DeleteBLOBFile();
  blob_file_ = std::make_unique<TQBXTemporaryBlobFile>();
}

void TQBXTemporaryTableData::CommitPages(std::int32_t session) {
  IndexEngine().CommitSessionPages(*page_manager_, session);
}

// --- data definition ---------------------------------------------------------

void TQBXTemporaryTableData::CreateTable(TQBXCursor* cursor, TQBXFieldDefs& field_defs,
                                         TQBXIndexDefs& index_defs,
                                         TQBXConstraintDefs& constraint_defs) {
  if (field_defs.GetCount() == 0) {
    throw EQBXException::Create(10132, "Error creating table - no fields were specified");
  }
  if (cursor != nullptr) SetTableName(cursor->TableName);
  ValidateFieldDefs(field_defs);
  ValidateIndexDefs(index_defs);
  ValidateConstraintDefs(constraint_defs);
  SetFieldDefs(field_defs);
  SetIndexDefs(index_defs);
  SetConstraintDefs(constraint_defs);
  if (ConstraintManager()->ConstraintDefs().HasForeignKeys) {
    throw EQBXException::Create(11426, "Foreign keys are not supported in temporary tables");
  }
  CreateRecordManager(cursor != nullptr ? CursorSessionID(*cursor) : kDatabaseSessionID);
  if (cursor != nullptr) InitCursorLayout(*cursor);
  CreateBLOBFile();
}

void TQBXTemporaryTableData::DeleteTable(TQBXBaseSession* session,
                                         const TQBXDeleteTableOptions& options) {
  TQBXTableData::DeleteTable(session, options);
  if (IndexDefs().GetCount() > 0) {
    CurrentSessionID = session != nullptr ? session->SessionID : kDatabaseSessionID;
    IndexManager()->DropAllIndexes(CurrentSessionID);
    CommitPages(CurrentSessionID);
  }
  if ((!options.ignore_cursors || AttachedCursors().empty()) && Database() != nullptr) {
    Database()->FreeTableData(this);
    return;  // this object is gone
  }
}

void TQBXTemporaryTableData::EmptyTable(TQBXCursor* cursor) {
  NoteRecordsChanged();
  EmptyStorage(cursor);
  // The emptied table takes new records at once, BLOB values included.
  CreateBLOBFile();
}

void TQBXTemporaryTableData::EmptyStorage(TQBXCursor* cursor) {
  // The refusal comes first: a table still in use keeps its BLOB values.
  TQBXTableData::EmptyTable(cursor);
  DeleteBLOBFile();
  if (TQBXTemporaryRecordManager* records = TemporaryRecords()) {
    records->EmptyRecords(cursor != nullptr ? CursorSessionID(*cursor) : kDatabaseSessionID);
  }
  stored_order_.Restart();
  CommitPages(kDatabaseSessionID);
  if (cursor != nullptr) CommitPages(CursorSessionID(*cursor));
}

// --- cursors and indexes ---------------------------------------------------------

void TQBXTemporaryTableData::OpenTable(TQBXCursor& cursor) {
  SetTableName(cursor.TableName);
  TQBXTableData::OpenTable(cursor);
}

void TQBXTemporaryTableData::CloseTable(TQBXCursor& cursor) {
  const bool keep = cursor.KeepTemporaryTable;
  TQBXBaseSession* session = cursor.Session;
  TQBXTableData::CloseTable(cursor);
  if (AttachedCursors().empty() && !keep) {
    DeleteTable(session, {.force = true});
    return;  // this object is gone
  }
}

void TQBXTemporaryTableData::AddIndex(TQBXIndexDef& definition, TQBXCursor& cursor) {
  TQBXLockScope guard(*this);
  TQBXTableData::AddIndex(definition, cursor);
  CommitPages(CursorSessionID(cursor));
}

// --- stream form -------------------------------------------------------------------

void TQBXTemporaryTableData::SaveToStream(TQBXStream& stream, bool /*flag*/) {
  // Saved through the cursor that has the table open: no refusal for attached cursors.
  if (FieldManager() == nullptr || TemporaryRecords() == nullptr) {
    throw EQBXException::Create(10133, "Nil pointer occured");
  }
  if (IndexManager() == nullptr) {
    TQBXIndexDefs no_indexes;
    SetIndexDefs(no_indexes);
  }
  SaveTemporaryTableStream(stream, *this);
}

void TQBXTemporaryTableData::LoadFromStream(TQBXCursor* cursor, TQBXStream& stream) {
  NoteRecordsChanged();
  std::string name;
  do {
    name = UniqueTempName(kLoadedTableNamePrefix);
  } while (Database() != nullptr && Database()->TableExists(name));
  SetTableName(name);
  loading_session_ = cursor != nullptr ? CursorSessionID(*cursor) : kDatabaseSessionID;
  try {
    LoadTemporaryTableStream(stream, *this);
    // The records came in whole, not compared as they were appended.
    stored_order_.Forget();
    // Damaged index pages are refused as the page set's own read.
    IndexManager()->CheckLoadedIndexes(StreamRecords().GetRecordCount(), 11207);
  } catch (...) {
    // Deleting the table must not walk index pages that were not checked.
    if (IndexManager() != nullptr) IndexManager()->ForgetStoredPages();
    throw;
  }
}

void TQBXTemporaryTableData::SaveStreamDefinitions(TQBXStream& stream) {
  FieldManager()->SaveToStream(stream);
  IndexManager()->SaveToStream(stream);
}

void TQBXTemporaryTableData::LoadStreamDefinitions(TQBXStream& stream) {
  TQBXBaseFieldManager loaded(this, nullptr);
  LoadTemporaryTableFields(stream, loaded);
  SetFieldDefs(loaded.FieldDefs());
  TQBXConstraintDefs no_constraints;
  SetConstraintDefs(no_constraints);
  TQBXIndexDefs no_indexes;
  SetIndexDefs(no_indexes);
  IndexManager()->LoadFromStream(stream);
  CreateRecordManager(loading_session_);
}

TQBXTemporaryRecordManager& TQBXTemporaryTableData::StreamRecords() {
  TQBXTemporaryRecordManager* records = TemporaryRecords();
  if (records == nullptr) throw EQBXException::Create(10133, "Nil pointer occured");
  return *records;
}

TQBXTemporaryBlobFile* TQBXTemporaryTableData::NewStreamBlobFile() {
  CreateBLOBFile();
  return blob_file_.get();
}

}  // namespace qbx
