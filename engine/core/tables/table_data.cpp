// The table object's lifecycle, cursors, shared record buffer, constraint
// check and index work.
#include "engine/core/tables/table_data.h"

#include <algorithm>
#include <atomic>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/tables/managers/field_manager.h"
#include "engine/core/tables/search/key_probe.h"
#include "engine/core/tables/managers/sequence_manager.h"

namespace qbx {

namespace {

constexpr std::int32_t kDatabaseSessionID = -2;  // the database's own work

// Serials start at 1, so the 0 in a fresh TQBXKeyProbe matches no table object. A table object
// created at a freed one's address still gets a different serial.
std::uint64_t NextTableSerial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

TQBXTableData::TQBXTableData(TQBXDatabaseData* database)
    : database_(database), serial_(NextTableSerial()) {}

TQBXTableData::~TQBXTableData() { FreeManagers(); }

// Called from the destructor's body, so the managers go while the table's other members still
// exist. Resetting a manager that was never created does nothing.
void TQBXTableData::FreeManagers() noexcept {
  index_manager_.reset();
  field_manager_.reset();
  constraint_manager_.reset();
  record_manager_.reset();
  sequence_manager_.reset();
}

// Without a field manager the reference is to no_fields_, so callers need no null check.
TQBXFieldDefs& TQBXTableData::FieldDefs() {
  return field_manager_ != nullptr ? field_manager_->FieldDefs() : no_fields_;
}

const TQBXFieldDefs& TQBXTableData::FieldDefs() const {
  return field_manager_ != nullptr ? field_manager_->FieldDefs() : no_fields_;
}

TQBXIndexDefs& TQBXTableData::IndexDefs() {
  return index_manager_ != nullptr ? index_manager_->IndexDefs() : no_indexes_;
}

const TQBXIndexDefs& TQBXTableData::IndexDefs() const {
  return index_manager_ != nullptr ? index_manager_->IndexDefs() : no_indexes_;
}

// IDs come from the database, so database_ must not be null here.
std::int32_t TQBXTableData::NextIndexObjectID() { return database_->GetNextObjectID(); }

void TQBXTableData::InitCursorLayout(TQBXCursor& cursor) {
  const TQBXFieldDefs& fields = FieldDefs();
  cursor.FirstFieldOffset = fields.GetCount() > 0 ? fields.GetFieldDef(0).DataOffset : 0;
  // With no fields, the offset above is set to 0 and this call then raises 10131.
  cursor.RecordDataSize = CalcRecordSize();
}

std::int32_t TQBXTableData::CalcRecordSize() const {
  const TQBXFieldDefs& fields = FieldDefs();
  if (fields.GetCount() == 0) {
    throw EQBXException::Create(10131, "Error creating table - no fields were specified");
  }
  const TQBXFieldDef& last = fields.GetFieldDef(fields.GetCount() - 1);
  // The size is where the last field ends: offset 20 and size 4 give 24. This holds only while the
  // last definition has the highest offset.
  return last.DataOffset + last.DataSize;
}

void TQBXTableData::EmptyTable(TQBXCursor* cursor) {
  NoteRecordsChanged();
  // A cursor passed in counts too if it is registered, so it must have been closed with CloseTable
  // first.
  if (!cursors_.empty()) {
    throw EQBXException::CreateFmt(10072, "Cannot delete table '%s'. Table is open by another dataset",
                                   {table_name_});
  }
  // Without a cursor the indexes are cleared under the database's own session, -2.
  ClearAllIndexes(cursor != nullptr ? CursorSessionID(*cursor) : kDatabaseSessionID);
}

// Tests only that no cursor is open; neither argument is used. The change is noted even when the
// load is then refused.
void TQBXTableData::LoadFromStream(TQBXCursor* /*cursor*/, TQBXStream& /*stream*/) {
  NoteRecordsChanged();
  if (!cursors_.empty()) {
    throw EQBXException::CreateFmt(10152, "Cannot load table '%s'. Table is open by another dataset",
                                   {table_name_});
  }
}

void TQBXTableData::SaveToStream(TQBXStream& /*stream*/, bool /*flag*/) {
  if (!cursors_.empty()) {
    throw EQBXException::CreateFmt(10153, "Cannot save table '%s'. Table is open by another dataset",
                                   {table_name_});
  }
}

void TQBXTableData::OpenTable(TQBXCursor& cursor) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Allocated before the cursor is registered, so when the size or the allocation raises, the
  // cursor is not left in the list.
  if (!shared_buffer_) shared_buffer_ = MakeQBXMem(static_cast<std::size_t>(CalcRecordSize()), true);
  cursors_.push_back(&cursor);
}

void TQBXTableData::CloseTable(TQBXCursor& cursor) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const auto it = std::find(cursors_.begin(), cursors_.end(), &cursor);
  // Removes one entry, so a cursor opened twice must be closed twice. A cursor that is not listed
  // is ignored.
  if (it != cursors_.end()) cursors_.erase(it);
  // The shared buffer goes with the last cursor, and pointers into it are invalid from then on.
  if (cursors_.empty()) shared_buffer_.reset();
}

// --- indexes -----------------------------------------------------------------

void TQBXTableData::AddIndex(TQBXIndexDef& definition, TQBXCursor& cursor) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (index_manager_ == nullptr) index_manager_ = std::make_unique<TQBXBaseIndexManager>(*this);
  if (constraint_manager_ == nullptr) {
    constraint_manager_ = std::make_unique<TQBXBaseConstraintManager>(*this);
  }
  // Building the index may move the cursor, so its position is restored on success and on failure
  // alike.
  TQBXCursorPositionPtr position = cursor.SavePosition();
  try {
    index_manager_->CreateIndex(cursor, definition);
    if (IndexImpliesKeyConstraint(definition, cursor)) {
      constraint_manager_->AddIndexKeyConstraint(definition);
    }
  } catch (...) {
    cursor.RestorePosition(*position);
    throw;
  }
  cursor.RestorePosition(*position);
}

void TQBXTableData::DeleteIndex(std::int32_t index_id, TQBXCursor* cursor) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (index_manager_ == nullptr) throw EQBXException::Create(20018, "Index not found");
  const std::int32_t session = cursor != nullptr ? CursorSessionID(*cursor) : kDatabaseSessionID;
  const auto* definition =
      static_cast<const TQBXIndexDef*>(index_manager_->IndexDefs().FindByObjectID(index_id));
  if (definition == nullptr) throw EQBXException::Create(20018, "Index not found");
  // The key constraint is removed only when a cursor is given and neither the index nor the
  // cursor's table is temporary. Otherwise just the index is dropped.
  if (cursor != nullptr && !definition->Temporary && !cursor->TemporaryTable &&
      constraint_manager_ != nullptr) {
    constraint_manager_->DeleteIndexKeyConstraint(index_id);
  }
  // The definition pointer refers into the index manager's list, so it must not be used after this
  // call.
  index_manager_->DropIndex(session, index_id);
  // Commits under the session that made the drop; a table without a page manager skips this.
  if (TQBXPageManager* pages = GetPageManager()) IndexEngine().CommitSessionPages(*pages, session);
}

void TQBXTableData::ClearIndex(std::int32_t session, std::int32_t index_id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (index_manager_ == nullptr) throw EQBXException::Create(20018, "Index not found");
  index_manager_->ClearIndex(session, index_id);
}

void TQBXTableData::DeleteAllIndexes(TQBXCursor* cursor) {
  if (index_manager_ == nullptr) return;
  // Takes the first item each time because the list shrinks; the loop ends only if each
  // DeleteIndex removes its definition from the list.
  while (index_manager_->IndexDefs().GetCount() > 0) {
    DeleteIndex(index_manager_->IndexDefs().GetItem(0).ObjectID, cursor);
  }
}

void TQBXTableData::ClearAllIndexes(std::int32_t session) {
  // Having no index manager is no error here, unlike in ClearIndex, so EmptyTable also works on a
  // table without indexes.
  if (index_manager_ != nullptr) index_manager_->ClearAllIndexes(session);
}

std::string TQBXTableData::FindIndexForFields(TQBXCursor* /*cursor*/,
                                              const std::vector<std::string>& fields,
                                              const std::vector<std::string>& orders,
                                              const std::vector<std::string>& cases) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const TQBXIndexDefs& indexes = IndexDefs();
  const std::int32_t id = indexes.FindIndexByColumns(&fields, &orders, &cases);
  // No matching index is an ordinary result, given as an empty string. Error 11384 below is for an
  // ID that the same list returned but cannot find.
  if (id == -1) return std::string();
  const TQBXMetaObjectDef* index = indexes.FindByObjectID(id);
  if (index == nullptr) throw EQBXException::CreateFmt(11384, "Cannot find index by ID = %d", {id});
  return index->Name;
}

void TQBXTableData::EnsureIndexForFields(TQBXCursor* /*cursor*/) {
  throw EQBXException::Create(11392, "Error - operation is not supported");
}

bool TQBXTableData::IsDuplicateKey(std::int32_t session, std::int32_t index_id,
                                   const TQBXRecordID& /*position*/, bool insert,
                                   const std::uint8_t* old_record, const std::uint8_t* record) {
  // An update that keeps its key is answered without a look at the table,
  // not even at its record count: a disk table takes a lock to count.
  if (!insert && !KeyChangesOnUpdate(index_id, old_record, record)) return false;
  // An empty table holds no key to collide with. This comes before the index lookup, so an insert
  // into an empty table does not raise for an unknown index ID.
  if (GetTableRecordCount() == 0) return false;
  TQBXIndex& index = IndexOrRaise(index_id);
  // An insert asks whether the key is absent from the index. An update passes the old record as
  // well, so that the index can tell the row's own entry from another's.
  return insert ? !index.IsKeyAbsent(session, record)
                : !index.IsKeyUniqueOnUpdate(session, old_record, record);
}

TQBXIndex& TQBXTableData::IndexOrRaise(std::int32_t index_id) {
  if (index_manager_ == nullptr) throw EQBXException::Create(20018, "Index not found");
  return index_manager_->GetIndex(index_id);
}

bool TQBXTableData::KeyChangesOnUpdate(std::int32_t index_id, const std::uint8_t* old_record,
                                       const std::uint8_t* record) {
  // A missing old record counts as a changed key, so IsDuplicateKey goes on to the full test. The
  // comparison and the index lookup are then skipped.
  return old_record == nullptr || IndexOrRaise(index_id).CompareKeys(old_record, record, 0) != 0;
}

// --- records -------------------------------------------------------------------

bool TQBXTableData::RecordExists(TQBXCursor& cursor) {
  // Without a record manager, no record exists.
  return record_manager_ != nullptr &&
         record_manager_->RecordExists(CursorSessionID(cursor), cursor.RecordID);
}

void TQBXTableData::CheckConstraints(TQBXCursor* cursor, std::int32_t session,
                                     bool skip_foreign_keys, const TQBXRecordID& position,
                                     bool insert, const std::uint8_t* old_record,
                                     const std::uint8_t* new_record) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A table without a constraint manager accepts the record unchecked; otherwise CheckRecord runs
  // with the table's lock held.
  if (constraint_manager_ == nullptr) return;
  constraint_manager_->CheckRecord(cursor, session, skip_foreign_keys, position, insert,
                                   old_record, new_record);
}

void TQBXTableData::ApplyFieldDefaults(TQBXCursor& cursor, std::uint8_t* record,
                                       bool with_autoinc) {
  // Without a field manager the record is left as it came.
  if (field_manager_ != nullptr) field_manager_->ApplyDefaults(cursor.Session, record, with_autoinc);
}

void TQBXTableData::SetRecordManager(std::unique_ptr<TQBXBaseRecordManager> manager) {
  // The table takes ownership, and a manager set earlier is destroyed here, so pointers to it must
  // no longer be in use.
  record_manager_ = std::move(manager);
}

}  // namespace qbx
