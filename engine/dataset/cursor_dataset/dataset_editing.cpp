// Editing of TQBXDataSet: insert, edit, post, cancel and delete through the
// cursor, the cursor's status turned into the host's database errors, the
// database component's record events, and bulk deletes and updates.
#include <cstring>

#include "engine/core/base/exception.h"
#include "engine/dataset/cursor_dataset/dataset.h"
#include "dataset_base/database_error.h"

namespace qbx {

namespace {

// Statuses a cursor of another kind (a network one) reports for a record
// another process changed or deleted meanwhile.
constexpr std::int32_t kStatusModifiedElsewhere = -5;
constexpr std::int32_t kStatusDeletedElsewhere = -7;
constexpr const char* kInsertFailedMessage = "Error adding record";

// Clears an array of captured values when it leaves scope, if it was captured.
class CapturedValues {
 public:
  explicit CapturedValues(TQBXArrayOfTQBXVariant& values) : values_(values) {}
  CapturedValues(const CapturedValues&) = delete;
  CapturedValues& operator=(const CapturedValues&) = delete;
  // Runs when the posting or deleting method ends, by return or by exception, so captured values
  // do not outlive the record they came from. Without MarkCaptured the array is left untouched.
  ~CapturedValues() {
    if (!captured_) return;
    for (auto& value : values_) value->Clear();
  }
  void MarkCaptured() { captured_ = true; }

 private:
  TQBXArrayOfTQBXVariant& values_;
  bool captured_ = false;
};

std::string MessageOf(const std::exception& error) { return error.what(); }

}  // namespace

// A read-only dataset gets no error here; InternalPost is where it is refused, with 10032.
void TQBXDataSet::InternalInsert() {
  if (!read_only_) CursorOrRaise(10079).BeginInsert();
}

void TQBXDataSet::InternalEdit() {
  if (read_only_) return;
  TQBXCursor& cursor = CursorOrRaise(10065);
  std::uint8_t* record = ActiveRecordBuffer();
  if (record == nullptr) throw EQBXException::Create(10067, "Nil pointer occured");
  // The cursor works on the buffer it is pointed at, so this has to be set before BeginEdit.
  cursor.RecordBuffer = record;
  try {
    cursor.BeginEdit();
  } catch (const std::exception& error) {
    throw host::DatabaseError("Error editing record: " + MessageOf(error));
  }
  if (cursor.Status == kCursorStatusEditRefused) {
    throw host::DatabaseError("Cannot update record in temporary mode");
  }
  if (cursor.Status != kCursorStatusOk) RaiseStatus(cursor.Status, "Error editing record: ");
  // The snapshot is taken once the edit has been accepted, so a refused edit leaves no new copy
  // behind. InternalPost hands it to the cursor as the old record, and InternalCancel drops it.
  EditCopy = cursor.AllocRecordBuffer();
  std::memcpy(EditCopy.get(), record, static_cast<std::size_t>(Layout().RecordSize()));
  // The record still holds its values from before the edit, so this is the moment to capture
  // OldValues. They stay filled until InternalPost or InternalCancel clears them.
  if (HasBeforeUpdateRecord() || HasAfterUpdateRecord()) CaptureValues(OldValues);
}

void TQBXDataSet::InternalCancel() {
  // The same condition under which InternalEdit captured OldValues; an insert captures none, so it
  // has nothing to clear.
  if (State() == host::dsEdit && (HasBeforeUpdateRecord() || HasAfterUpdateRecord())) {
    ClearValues(OldValues);
  }
  TQBXCursor& cursor = CursorOrRaise(10066);
  EditCopy.reset();
  cursor.RecordBuffer = ActiveRecordBuffer();
  cursor.CancelEdit(State() == host::dsInsert);
}

// Checks state first, then captures values, asks the Before event, posts through the cursor and
// finally raises the After event. An exception at any step skips the rest, so the After event runs
// only for a record the cursor accepted.
void TQBXDataSet::InternalPost() {
  if (!Active()) throw EQBXException::Create(10029, "Dataset is not opened");
  const bool inserting = State() == host::dsInsert;
  if (!inserting && State() != host::dsEdit) {
    throw EQBXException::Create(10030, "Dataset is not in insert or edit mode");
  }
  if (read_only_) throw EQBXException::Create(10032, "Dataset is in read only mode");
  TQBXCursor& cursor = CursorOrRaise(10048);
  cursor.RecordBuffer = ActiveRecordBuffer();
  if (!inserting) cursor.OldRecordBuffer = EditCopy.get();

  const bool insert_events = HasBeforeInsertRecord() || HasAfterInsertRecord();
  const bool update_events = HasBeforeUpdateRecord() || HasAfterUpdateRecord();
  CapturedValues new_values(NewValues);
  CapturedValues old_values(OldValues);
  // InternalEdit already filled OldValues, so they are just marked here. The guard then clears
  // them after the After event has had its chance to read them.
  if (!inserting && update_events) old_values.MarkCaptured();
  if ((inserting && insert_events) || (!inserting && update_events)) {
    CaptureValues(NewValues);
    new_values.MarkCaptured();
  }
  if (inserting && !DoBeforeInsertRecord()) {
    throw host::DatabaseError("Insert record is blocked by database event", this);
  }
  if (!inserting && !DoBeforeUpdateRecord()) {
    throw host::DatabaseError("Update record is blocked by database event", this);
  }
  try {
    // A failure can arrive as an exception or as a cursor status. Both are turned into host
    // database errors, and the status has to be checked even when nothing was thrown.
    cursor.PostRecord(inserting);
  } catch (const std::exception& error) {
    throw host::DatabaseError((inserting ? "Error inserting record: " : "Error updating record: ") +
                              MessageOf(error));
  }
  // The snapshot goes only after success; following a failed post the record is still being edited
  // and a later post or cancel needs it.
  if (!inserting && cursor.Status == kCursorStatusOk) EditCopy.reset();
  // Every failure status of the cursor stops the post, an insert's as an edit's.
  if (cursor.Status != kCursorStatusOk) RaiseStatus(cursor.Status, "Error updating record: ");
  JustPosted = true;
  if (inserting && HasAfterInsertRecord()) {
    // CaptureValues sets FieldsModified to false and SetFieldData sets it to true. If it is true
    // here, a field was written after the first capture, for example by a Before handler, and
    // NewValues must be read again to match the posted record.
    if (FieldsModified) CaptureValues(NewValues);
    DoAfterInsertRecord();
  } else if (!inserting && HasAfterUpdateRecord()) {
    if (FieldsModified) CaptureValues(NewValues);
    DoAfterUpdateRecord();
  }
}

// Posts the buffer the caller supplies instead of looking up the active one. The append flag is
// ignored, so appending and inserting take the same path.
void TQBXDataSet::InternalAddRecord(host::TRecordBuffer buffer, bool /*append*/) {
  if (!Active()) throw EQBXException::Create(10075, "Dataset is not opened");
  if (State() != host::dsInsert) {
    throw EQBXException::Create(10076, "Dataset is not in insert or edit mode");
  }
  if (read_only_) throw EQBXException::Create(10077, "Dataset is in read only mode");
  TQBXCursor& cursor = CursorOrRaise(10078);
  cursor.RecordBuffer = buffer;
  CapturedValues new_values(NewValues);
  if (HasBeforeInsertRecord() || HasAfterInsertRecord()) {
    CaptureValues(NewValues);
    new_values.MarkCaptured();
  }
  if (!DoBeforeInsertRecord()) {
    throw host::DatabaseError("Insert record is blocked by database event", this);
  }
  try {
    cursor.PostRecord(true);
  } catch (const std::exception& error) {
    throw host::DatabaseError("Error inserting record: " + MessageOf(error));
  }
  // Has to precede the general check, because RaiseStatus has no case for this status and would
  // report the cursor's text or the bare number.
  if (cursor.Status == kCursorStatusInsertFailed) throw host::DatabaseError(kInsertFailedMessage);
  // Any other failure (a constraint refused the record) is no success either.
  if (cursor.Status != kCursorStatusOk) RaiseStatus(cursor.Status, "Error inserting record: ");
  JustPosted = true;
  if (HasAfterInsertRecord()) {
    if (FieldsModified) CaptureValues(NewValues);
    DoAfterInsertRecord();
  }
}

void TQBXDataSet::InternalDelete() {
  if (!Active()) throw EQBXException::Create(10068, "Dataset is not opened");
  if (read_only_) throw EQBXException::Create(10069, "Dataset is in read only mode");
  TQBXCursor& cursor = CursorOrRaise(10070);
  if (ActiveRecordBuffer() == nullptr) throw EQBXException::Create(10071, "Nil pointer occured");
  // A pending edit is given up before the capture below, since cancelling clears OldValues, which
  // the delete then fills again for its own events.
  if (State() == host::dsEdit) Cancel();
  CapturedValues old_values(OldValues);
  if (HasBeforeDeleteRecord() || HasAfterDeleteRecord()) {
    CaptureValues(OldValues);
    old_values.MarkCaptured();
  }
  if (!DoBeforeDeleteRecord()) {
    throw host::DatabaseError("Delete record is blocked by database event", this);
  }
  // The buffer is looked up again because the event handler ran in between.
  cursor.RecordBuffer = ActiveRecordBuffer();
  try {
    cursor.DeleteRecord();
  } catch (const std::exception& error) {
    throw host::DatabaseError("Error deleting record: " + MessageOf(error));
  }
  if (cursor.Status != kCursorStatusOk) RaiseStatus(cursor.Status, "Error deleting record: ");
  RecNoJustSet = true;
  if (HasAfterDeleteRecord()) DoAfterDeleteRecord();
}

// Each branch throws, so this method never returns and callers may treat the code after their
// status check as the success path. It reads the cursor without a check, so one must exist. The
// prefix is used only when the cursor gives no text: status 42 with "Error updating record: "
// becomes "Error updating record: 42".
void TQBXDataSet::RaiseStatus(std::int32_t status, const char* prefix) {
  const std::string& text = Cursor()->ErrorText;
  switch (status) {
    case kCursorStatusDeleteFailed:
      throw host::DatabaseError("Error deleting record: " + text);
    case kStatusModifiedElsewhere:
      throw host::DatabaseError("Error deleting record - record was modified by other process");
    case kStatusDeletedElsewhere:
      throw host::DatabaseError("Error deleting record - record was deleted by other process");
    case kCursorStatusEditRefused:
      throw host::DatabaseError("Cannot update record in temporary mode");
    case kCursorStatusDeleteRefused:
      throw host::DatabaseError("Cannot delete record in temporary mode");
    default:
      // The cursor's text says what failed; a status without one still fails.
      throw host::DatabaseError(text.empty() ? prefix + std::to_string(status) : text);
  }
}

std::int32_t TQBXDataSet::DeleteRecords() {
  if (!Active()) throw EQBXException::Create(11304, "Dataset is not opened");
  if (read_only_) throw EQBXException::Create(11305, "Dataset is in read only mode");
  TQBXCursor& cursor = CursorOrRaise(11306);
  // Moving to the first record can change the active buffer, so the cursor is given its buffer
  // afterwards. Unlike InternalDelete, this method calls no record event itself.
  First();
  cursor.RecordBuffer = ActiveBuffer();
  return cursor.DeleteRecords();
}

// Follows the same steps as DeleteRecords; names and values are passed on as they come, and the
// result is whatever the cursor returns.
std::int32_t TQBXDataSet::UpdateRecords(const std::vector<std::string>& field_names,
                                        const TQBXBulkUpdateValues& values) {
  if (!Active()) throw EQBXException::Create(11463, "Dataset is not opened");
  if (read_only_) throw EQBXException::Create(11464, "Dataset is in read only mode");
  TQBXCursor& cursor = CursorOrRaise(11465);
  First();
  cursor.RecordBuffer = ActiveBuffer();
  return cursor.UpdateRecords(field_names, 0, values);
}

// Resets FieldsModified, so that the flag afterwards tells whether a field was written since this
// capture. Values are requested as copies because the record buffer can change while the events
// still use them.
void TQBXDataSet::CaptureValues(TQBXArrayOfTQBXVariant& values) {
  MakeValueArrays();
  FieldsModified = false;
  const std::int32_t fields = Cursor()->CursorFieldDefs->GetCount();
  // The shorter of the two lengths sets the limit: with 5 values and 3 cursor fields, only indexes
  // 0 to 2 are read.
  for (std::size_t i = 0; i < values.size() && static_cast<std::int32_t>(i) < fields; ++i) {
    GetFieldValue(*values[i], static_cast<std::int32_t>(i), TQBXFieldNumbering::kCursorFields,
                  TQBXValueCopy::kCopy);
  }
}

// Empties the values but keeps the array's entries, so its size does not change.
void TQBXDataSet::ClearValues(TQBXArrayOfTQBXVariant& values) {
  for (auto& value : values) value->Clear();
}

// Reads cursor_ directly instead of using CursorOrRaise, so a missing cursor yields a placeholder
// name and no exception.
std::string TQBXDataSet::EventTableName() const {
  return cursor_ != nullptr ? cursor_->TableName : "Unknown table";
}

}  // namespace qbx
