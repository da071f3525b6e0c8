// Construction, properties, attachment to the database component, and
// opening and closing of TQBXDataSet.
#include "engine/dataset/cursor_dataset/dataset.h"

#include <cstring>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/components/session.h"
#include "engine/dataset/components/session_list.h"
#include "engine/dataset/definitions/field_def_conversion.h"
#include "engine/dataset/definitions/foreign_key_conversion.h"
#include "dataset_base/database_error.h"

namespace qbx {

TQBXDataSet::TQBXDataSet(host::TComponent* owner)
    : ConstraintDefs(std::make_unique<TQBXConstraintDefs>()),
      EngineFieldDefs(std::make_unique<TQBXFieldDefs>()),
      EngineIndexDefs(std::make_unique<TQBXIndexDefs>()),
      AdvFieldDefsList(std::make_unique<TQBXAdvFieldDefs>()),
      ForeignKeyDefsList(std::make_unique<TQBXForeignKeyDefs>()),
      RestructureIndexDefs(std::make_unique<TQBXIndexDefs>()),
      RestructureAdvFieldDefs(std::make_unique<TQBXAdvFieldDefs>()),
      RestructureForeignKeyDefs(std::make_unique<TQBXForeignKeyDefs>()) {
  if (owner != nullptr && owner->HasState(host::csDesigning)) SetDesignTimeFlag();
}

TQBXDataSet::~TQBXDataSet() {
  EditCopy.reset();
  try {
    SetActive(false);
  } catch (...) {
    // A destructor cannot report; the cursor and buffers are released below.
  }
  // Whatever flags an open that failed half-way left set, the database
  // must not keep the address of a dataset that is gone.
  DBFlags.reset();
  try {
    DetachDatabase();
  } catch (...) {
    // The dataset is off the database's list before anything can raise.
  }
  FreeKeyBuffers();
  owned_cursor_.reset();
  cursor_ = nullptr;
}

void TQBXDataSet::SetDatabaseName(const std::string& name) {
  if (database_ != nullptr) {
    throw host::DatabaseError("Cannot perform this operation on an open database", this);
  }
  CheckInactive();
  database_name_ = name;
  in_memory_ = UpperName(name) == kMemoryDatabaseName;
}

void TQBXDataSet::SetSessionName(const std::string& name) {
  CheckInactive();
  session_name_ = name;
}

void TQBXDataSet::SetInMemory(bool value) {
  CheckInactive();
  in_memory_ = value;
  if (value) database_name_ = kMemoryDatabaseName;
}

bool TQBXDataSet::IsFieldDefsStored() { return StoreDefs && FieldDefs().Count() > 0; }

void TQBXDataSet::Disconnect() { Close(); }

void TQBXDataSet::SetDBFlag(int flag, bool on) {
  const auto bit = static_cast<std::size_t>(flag);
  if (on) {
    if (DBFlags.test(bit)) return;
    if (DBFlags.none()) AttachDatabase();
    DBFlags.set(bit);
    return;
  }
  if (!DBFlags.test(bit)) return;
  DBFlags.reset(bit);
  if (DBFlags.none()) DetachDatabase();
}

void TQBXDataSet::AttachDatabase() {
  TQBXSessionList& sessions = Sessions();
  if (!session_name_.empty() && !database_name_.empty()) {
    // A database component left in the default session follows the session
    // its own SessionName names, when that one has no database of the name.
    TQBXSession* named = sessions.FindSession(session_name_);
    TQBXSession* fallback = sessions.DefaultSession();
    if (named != nullptr && named->FindDatabase(database_name_) == nullptr && fallback != nullptr) {
      if (TQBXDatabase* stray = fallback->FindDatabase(database_name_)) {
        stray->BindToSession(TQBXDatabase::SessionBinding::kRequired);
      }
    }
  }
  TQBXSession& session = sessions.GetSession(session_name_);
  TQBXDatabase* database = session.OpenDatabase(database_name_, Owner());
  if (database == nullptr) {
    throw EQBXException::CreateFmt(11245, "Cannot open database '%s'", {database_name_});
  }
  database_ = database;
  database_->AttachDataSet(*this);
}

void TQBXDataSet::DetachDatabase() {
  TQBXDatabase* database = database_;
  if (database == nullptr) return;
  database_ = nullptr;
  database->DetachDataSet(*this);
  database->Session().CloseDatabase(*database);
}

TQBXCursor& TQBXDataSet::CursorOrRaise(std::int32_t code) const {
  if (cursor_ == nullptr) throw EQBXException::Create(code, "Nil pointer occured");
  return *cursor_;
}

TQBXRecordLayout TQBXDataSet::Layout() const {
  return TQBXRecordLayout(cursor_ != nullptr ? cursor_->RecordDataSize : 0);
}

void TQBXDataSet::OpenCursor(bool info_query) {
  RecNoJustSet = false;
  SetDBFlag(kDBFlagOpenCursor, true);
  // A read-only database makes its datasets read-only for good.
  if (database_ != nullptr && database_->ReadOnly()) read_only_ = true;
  if (cursor_ == nullptr) {
    try {
      if (BorrowedCursor != nullptr) {
        cursor_ = BorrowedCursor;
      } else {
        owned_cursor_ = CreateHandle();
        cursor_ = owned_cursor_.get();
      }
      if (cursor_ == nullptr) throw EQBXException::Create(20001, "Error creating table handle");
    } catch (...) {
      // No cursor means the host will not close one: detach here.
      SetDBFlag(kDBFlagOpenCursor, false);
      throw;
    }
  }
  try {
    host::TDataSet::OpenCursor(info_query);
  } catch (...) {
    // An open that failed after the handle was made destroys the handle:
    // the host then closes no cursor, so the database is let go here.
    if (cursor_ == nullptr) SetDBFlag(kDBFlagOpenCursor, false);
    throw;
  }
  if (begin_read_on_open_) {
    begin_read_on_open_ = false;
    cursor_->BeginRead();
    read_begun_on_open_ = true;
  }
}

bool TQBXDataSet::OpenReading() {
  if (Active()) return false;
  begin_read_on_open_ = true;
  try {
    Open();
  } catch (...) {
    // Raised after the cursor opened (the first read, an open handler):
    // the read ends with the open's failure.
    begin_read_on_open_ = false;
    EndReadBegunOnOpen();
    throw;
  }
  begin_read_on_open_ = false;
  return std::exchange(read_begun_on_open_, false);  // the caller's from here on
}

void TQBXDataSet::EndReadBegunOnOpen() {
  if (!read_begun_on_open_) return;
  read_begun_on_open_ = false;
  try {
    if (cursor_ != nullptr) cursor_->EndRead();
  } catch (...) {
    // The open's own error is the one to report.
  }
}

void TQBXDataSet::InternalOpen() {
  if (cursor_ == nullptr) return;
  try {
    SetBookmarkSize(kDataSetBookmarkSize);
    FieldDefs().Updated = false;
    FieldDefs().Update();
    GetIndexInfo();
    EditCopy.reset();
    if (Fields().Count() == 0) CreateFields();
    BindFields(true);
  } catch (...) {
    DestroyHandle();
    throw;
  }
  // Each buffer the cursor allocates carries the calculated fields too;
  // set, not added, so that reopening over the same cursor keeps the size.
  cursor_->RecordBufferSize = cursor_->RecordDataSize + kCalcFieldsOffset + CalcFieldsSize();
  if (Filtered()) {
    ApplyFilter();
  } else {
    ClearFilter();
  }
  FreeKeyBuffers();
  key_buffers_open_ = true;
  ResetCursorRange();
  CursorOpened();
  JustPosted = false;
}

void TQBXDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  if (cursor_ == nullptr) return;
  cursor_->DesignTime = DesignTimeFlag();
  if (!KeepCursorFieldDefs) cursor_->InitFieldDefs();
  const TQBXConstraintDefs& constraints = *cursor_->CursorConstraintDefs;
  EngineDefsToFieldDefs(*cursor_->CursorFieldDefs, constraints, FieldDefs());
  EngineDefsToAdvFieldDefs(*cursor_->TableFieldDefs, *cursor_->CursorFieldDefs, constraints,
                           *AdvFieldDefsList);
  ConstraintsToForeignKeyDefs(constraints, *ForeignKeyDefsList);
  ConstraintDefs->Assign(constraints);
  restructure_copies_due_ = true;
  FreeValueArrays();
  value_arrays_due_ = AdvFieldDefsList->GetCount();
}

void TQBXDataSet::InternalClose() {
  FreeValueArrays();
  if (cursor_ != nullptr) {
    EditCopy.reset();
    FreeKeyBuffers();
  }
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  IndexFieldNumbers.clear();
  IndexFieldCount = 0;
  KeepCursorFieldDefs = false;
}

void TQBXDataSet::CloseCursor() {
  RecNoJustSet = false;
  EndReadBegunOnOpen();
  host::TDataSet::CloseCursor();
  DestroyHandle();
  SetDBFlag(kDBFlagOpenCursor, false);
  if (std::exchange(restructure_copies_due_, false)) {
    // The restructure copy takes the definitions themselves: the list
    // empties all the same.
    RestructureAdvFieldDefs->Swap(*AdvFieldDefsList);
    RestructureForeignKeyDefs->Assign(*ForeignKeyDefsList);
  }
  AdvFieldDefsList->Clear();
  EngineIndexDefs->Clear();
}

void TQBXDataSet::TakeRestructureCopies() {
  if (!std::exchange(restructure_copies_due_, false)) return;
  RestructureAdvFieldDefs->Assign(*AdvFieldDefsList);
  RestructureForeignKeyDefs->Assign(*ForeignKeyDefsList);
}

void TQBXDataSet::DestroyHandle() {
  if (BorrowedCursor == nullptr) {
    if (cursor_ != nullptr) cursor_->KeepFieldDefs = false;
    owned_cursor_.reset();
  }
  cursor_ = nullptr;
  field_reads_.Forget();
}

void TQBXDataSet::SetActive(bool value) {
  if (!value && (State() == host::dsEdit || State() == host::dsInsert)) InternalCancel();
  host::TDataSet::SetActive(value);
}

void TQBXDataSet::GetIndexInfo() {
  IndexFieldNumbers.clear();
  IndexFieldCount = 0;
  if (cursor_ == nullptr || cursor_->IndexName.empty()) return;
  const TQBXIndexDef* index =
      cursor_->CursorIndexDefs ? cursor_->CursorIndexDefs->FindIndexDef(cursor_->IndexName) : nullptr;
  if (index == nullptr) {
    throw EQBXException::CreateFmt(10325, "Cannot find index %s", {cursor_->IndexName});
  }
  IndexFieldCount = index->GetColumnCount();
  for (const TQBXIndexColumn& column : index->Columns) {
    const std::int32_t position = cursor_->CursorFieldDefs->IndexOfName(column.FieldName);
    IndexFieldNumbers.push_back(static_cast<std::uint16_t>(position + 1));
  }
}

std::uint8_t* TQBXDataSet::KeyBuffer(int n) {
  QBXMemPtr& key = KeyBuffers[static_cast<std::size_t>(n)];
  if (key == nullptr && key_buffers_open_ && cursor_ != nullptr) {
    key = cursor_->AllocKeyBuffer();
    cursor_->InitKeyBuffer(key.get());
  }
  return key.get();
}

void TQBXDataSet::InitKeyBuffer(int n) {
  std::uint8_t* key = KeyBuffer(n);
  if (key == nullptr) throw EQBXException::Create(10280, "Nil pointer occured");
  CursorOrRaise(10281).InitKeyBuffer(key);
}

void TQBXDataSet::FreeKeyBuffers() {
  for (QBXMemPtr& key : KeyBuffers) key.reset();
  CurrentKeyBuffer = nullptr;
  key_buffers_open_ = false;
}

void TQBXDataSet::MakeValueArrays() {
  if (value_arrays_due_ < 0) return;
  const auto count = static_cast<std::size_t>(std::exchange(value_arrays_due_, -1));
  OldValues.reserve(count);
  NewValues.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    OldValues.push_back(std::make_unique<TQBXVariant>());
    NewValues.push_back(std::make_unique<TQBXVariant>());
  }
}

void TQBXDataSet::FreeValueArrays() {
  OldValues.clear();
  NewValues.clear();
  value_arrays_due_ = -1;
}

}  // namespace qbx
