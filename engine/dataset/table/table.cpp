// TQBXTable: construction, properties, the cursor of the open table and the
// field and index definitions read from the table.
#include "engine/dataset/table/table.h"

#include <utility>

#include "engine/core/base/exception.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/session.h"
#include "engine/dataset/components/session_list.h"
#include "engine/dataset/cursor/local_cursor.h"
#include "engine/dataset/definitions/field_def_conversion.h"
#include "engine/dataset/definitions/index_def_conversion.h"
#include "engine/dataset/session/local_session.h"
#include "dataset_base/database_error.h"

namespace qbx {

TQBXTable::TQBXTable(host::TComponent* owner) : TQBXDataSet(owner) {
  IsTableFlag = true;
  master_link_.OnMasterChange = [this] { MasterChanged(); };
  master_link_.OnMasterDisable = [this] { MasterDisabled(); };
}

TQBXTable::~TQBXTable() {
  // Closing calls this class's overrides: it must happen while they exist.
  try {
    Close();
  } catch (...) {
    // A destructor never raises; the table is gone either way.
  }
  master_link_.SetDataSource(nullptr);
}

void TQBXTable::SetTableName(const std::string& name) {
  if (HasState(host::csLoading) || HasState(host::csDesigning)) {
    table_name_ = name;
    return;
  }
  if (name == table_name_) return;
  CheckInactive();
  table_name_ = name;
  DataEvent(host::dePropertyChange);
}

void TQBXTable::SetTemporary(bool temporary) {
  CheckInactive();
  temporary_ = temporary;
  if (temporary) SetDatabaseName(TQBXLocalSession::kTemporaryDatabaseName);
}

bool TQBXTable::Exists() {
  if (Database() != nullptr) return Database()->TableExists(table_name_);
  // Not attached: the database is held for the question only.
  TQBXSession* session = Sessions().FindSession(SessionName());
  if (session == nullptr) return false;
  TQBXDatabase* database = session->OpenDatabase(DatabaseName(), Owner());
  if (database == nullptr) return false;
  struct Release {
    TQBXSession& session;
    TQBXDatabase& database;
    ~Release() { session.CloseDatabase(database); }
  } release{*session, *database};
  return database->TableExists(table_name_);
}

void TQBXTable::CheckTableName() const {
  if (table_name_.empty()) throw host::DatabaseError("Missing TableName property", this);
}

void TQBXTable::SetMasterSource(host::TDataSource* source) {
  // The source's dataset must not be this table or follow it, directly or
  // through other details: the masters would move each other for ever.
  const host::TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
  if (master != nullptr && (master == this || IsLinkedTo(master))) {
    throw host::DatabaseError("Circular datalinks are not allowed", this);
  }
  master_link_.SetDataSource(source);
}

void TQBXTable::DataEvent(host::TDataEvent event, const host::DataEventInfo& info) {
  if (event == host::dePropertyChange) IndexDefs().Updated = false;
  TQBXDataSet::DataEvent(event, info);
}

std::unique_ptr<TQBXCursor> TQBXTable::CreateCursor() {
  if (Database() == nullptr) throw EQBXException::Create(10915, "Nil pointer occured");
  // Only local databases exist in this system: a network one has no cursor.
  if (!Database()->LocalDatabase()) return nullptr;
  return std::make_unique<TQBXLocalCursor>();
}

void TQBXTable::AddPersistentFieldsToDefs() {
  if (DefaultFields()) return;
  for (int i = 0; i < Fields().Count(); ++i) {
    host::TField* field = Fields()[i];
    if (field->FieldKind() != host::fkData) continue;
    if (FieldDefsHasName(FieldDefs(), field->FieldName())) continue;
    FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required);
  }
}

std::unique_ptr<TQBXCursor> TQBXTable::OpenTableCursor(OpenDefinitions definitions) {
  std::unique_ptr<TQBXCursor> cursor = CreateCursor();
  if (cursor == nullptr) throw EQBXException::Create(10916, "Error - cannot create cursor");
  cursor->Session = Database()->Handle();
  cursor->TableName = table_name_;
  cursor->Exclusive = Exclusive;
  cursor->ReadOnly = ReadOnly();
  cursor->InMemory = InMemory();
  cursor->MemoryTableAllocBy = MemoryTableAllocBy;
  cursor->TemporaryTable = temporary_;
  cursor->ReadFollowsOpen = ReadBeginsOnOpen();
  AddPersistentFieldsToDefs();
  // The definitions are made only where the open may create the table from
  // them (an in-memory table) or where nothing takes the table's own after.
  if (definitions == OpenDefinitions::kConvert || InMemory()) {
    if (FieldDefs().Count() > 0) FieldDefsToEngineFieldDefs(FieldDefs(), *EngineFieldDefs);
    if (IndexDefs().Count() > 0) {
      IndexDefsToEngineIndexDefs(IndexDefs(), FieldDefs(), AdvFieldDefs(), *EngineIndexDefs);
      RestructureIndexDefs->Assign(*EngineIndexDefs);
    }
  }
  cursor->OpenTable(EngineFieldDefs.get(), EngineIndexDefs.get(), ConstraintDefs.get());
  SetReadOnly(cursor->ReadOnly);
  return cursor;
}

std::unique_ptr<TQBXCursor> TQBXTable::CreateHandle() {
  CheckTableName();
  IndexDefs().Updated = false;
  // The dataset reads its fields from this cursor, and TakeIndexDefs below
  // replaces the index definitions with the table's own.
  std::unique_ptr<TQBXCursor> cursor = OpenTableCursor(OpenDefinitions::kTakeTables);
  // The index list is read through this cursor: a second one could not
  // open an exclusively opened table.
  opening_cursor_ = cursor.get();
  try {
    // The cursor has just read the table's definitions, and the open reads
    // the fields itself: only the index list is taken here.
    TakeIndexDefs(*cursor);
    const std::string index = GetIndexParams(index_selector_, selector_is_field_list_);
    if (!index.empty()) {
      cursor->SetIndexName(index);
      // Refused here, before the dataset takes the cursor, a failed open
      // leaves nothing behind.
      if (!cursor->HasIndex()) {
        throw EQBXException::CreateFmt(10325, "Cannot find index %s", {index});
      }
    }
  } catch (...) {
    opening_cursor_ = nullptr;
    throw;
  }
  opening_cursor_ = nullptr;
  return cursor;
}

void TQBXTable::CursorOpened() { CheckMasterRange(); }

void TQBXTable::InitFieldDefs() {
  if (Cursor() != nullptr) {
    TQBXDataSet::InitFieldDefs();
    return;
  }
  DBFlagScope attached(*this, kDBFlagReadingDefinitions);
  CheckTableName();
  // While the table opens, its cursor answers: a second one could not open
  // an exclusively opened table.
  std::unique_ptr<TQBXCursor> own;
  TQBXCursor* cursor = opening_cursor_;
  if (cursor == nullptr) {
    own = OpenTableCursor();
    cursor = own.get();
  }
  cursor->InitFieldDefs();
  EngineFieldDefs->Assign(*cursor->TableFieldDefs);
  EngineDefsToFieldDefs(*EngineFieldDefs, *cursor->CursorConstraintDefs, FieldDefs());
  EngineDefsToAdvFieldDefs(*EngineFieldDefs, *cursor->CursorFieldDefs,
                           *cursor->CursorConstraintDefs, AdvFieldDefs());
  RestructureAdvFieldDefs->Assign(AdvFieldDefs());
  RestructureForeignKeyDefs->Assign(ForeignKeyDefs());
}

void TQBXTable::UpdateIndexDefs() {
  if (IndexDefs().Updated) return;
  DBFlagScope attached(*this, kDBFlagIndexMaintenance);
  TQBXCursor* cursor = Cursor() != nullptr ? Cursor() : opening_cursor_;
  std::unique_ptr<TQBXCursor> own;
  if (cursor == nullptr) {
    CheckTableName();
    own = OpenTableCursor();
    cursor = own.get();
  }
  if (!KeepCursorFieldDefs) cursor->RefreshDefs();
  FieldDefs().Update();
  TakeIndexDefs(*cursor);
}

void TQBXTable::TakeIndexDefs(TQBXCursor& cursor) {
  const TQBXIndexDefs& indexes = cursor.GetIndexDefs();
  EngineIndexDefsToIndexDefs(indexes, IndexDefs());
  EngineIndexDefs->Assign(indexes);
  RestructureIndexDefs->Assign(indexes);
  IndexDefs().Updated = true;
}

// --- index selection ------------------------------------------------------------

std::string TQBXTable::IndexName() const {
  return selector_is_field_list_ ? std::string() : index_selector_;
}

std::string TQBXTable::IndexFieldNames() const {
  return selector_is_field_list_ ? index_selector_ : std::string();
}

void TQBXTable::SetIndexName(const std::string& name) { SetIndex(name, false); }

void TQBXTable::SetIndexFieldNames(const std::string& fields) { SetIndex(fields, !fields.empty()); }

std::string TQBXTable::GetIndexParams(const std::string& value, bool is_field_list) {
  if (value.empty()) return std::string();
  // A name the open cursor lists needs no fresh read of the index list.
  const TQBXCursor* cursor = Cursor() != nullptr ? Cursor() : opening_cursor_;
  if (!is_field_list && cursor != nullptr && cursor->CursorIndexDefs &&
      cursor->CursorIndexDefs->FindIndexDef(value) != nullptr) {
    return value;
  }
  IndexDefs().Updated = false;
  IndexDefs().Update();
  if (!is_field_list) return value;
  return IndexDefs().FindIndexForFields(value).Name;
}

std::string TQBXTable::FindIndexForFields(const std::vector<std::string>& fields,
                                          const std::vector<std::string>& orders,
                                          const std::vector<std::string>& cases) {
  if (Cursor() == nullptr) throw EQBXException::Create(11382, "Nil pointer occured");
  return Cursor()->FindIndexForFields(fields, orders, cases);
}

void TQBXTable::SetIndex(std::string value, bool is_field_list) {
  // value is a copy: a caller may pass a name held in IndexDefs, which the
  // switch below rebuilds.
  if (Active()) CheckBrowseMode();
  if (value == index_selector_ && is_field_list == selector_is_field_list_) return;
  if (Active()) {
    const std::string new_index = GetIndexParams(value, is_field_list);
    const std::string old_index = GetIndexParams(index_selector_, selector_is_field_list_);
    try {
      SwitchToIndex(new_index);
    } catch (...) {
      // An unknown index leaves the table ordered as it was.
      SwitchToIndex(old_index);
      throw;
    }
    CheckMasterRange();
  }
  index_selector_ = std::move(value);
  selector_is_field_list_ = is_field_list;
  if (Active()) Resync(0);
}

// --- AutoInc values ---------------------------------------------------------------

std::int64_t TQBXTable::GetLastAutoIncValue(std::int32_t field_no) {
  CheckActive();
  return Cursor()->GetLastAutoIncValue(field_no);
}

std::int64_t TQBXTable::GetLastAutoIncValueByName(const std::string& name) {
  return GetLastAutoIncValue(FieldByName(name)->Index());
}

void TQBXTable::SetAutoIncValue(std::int32_t field_no, std::int64_t value) {
  CheckActive();
  Cursor()->SetAutoIncValue(field_no, value);
}

}  // namespace qbx
