// The attached database component's record events as TQBXDataSet fires
// them: the sender, the cursor's table name and the captured field values.
#include "engine/dataset/components/database.h"
#include "engine/dataset/cursor_dataset/dataset.h"

namespace qbx {

// Each of these tests needs both an attached database and an assigned handler. The Do methods ask
// them first, so the value arrays are built only when someone will receive them.
bool TQBXDataSet::HasBeforeInsertRecord() const { return database_ && database_->BeforeInsertRecord; }
bool TQBXDataSet::HasAfterInsertRecord() const { return database_ && database_->AfterInsertRecord; }
bool TQBXDataSet::HasBeforeUpdateRecord() const { return database_ && database_->BeforeUpdateRecord; }
bool TQBXDataSet::HasAfterUpdateRecord() const { return database_ && database_->AfterUpdateRecord; }
bool TQBXDataSet::HasBeforeDeleteRecord() const { return database_ && database_->BeforeDeleteRecord; }
bool TQBXDataSet::HasAfterDeleteRecord() const { return database_ && database_->AfterDeleteRecord; }
bool TQBXDataSet::HasBeforeExecuteSQL() const { return database_ && database_->BeforeExecuteSQL; }
bool TQBXDataSet::HasAfterExecuteSQL() const { return database_ && database_->AfterExecuteSQL; }

// Returns true when the insert may go ahead, which is also the answer without a handler. The
// handler vetoes by setting abort, and gets new values only, as no earlier record exists.
bool TQBXDataSet::DoBeforeInsertRecord() {
  bool abort = false;
  if (HasBeforeInsertRecord()) {
    MakeValueArrays();
    database_->DoBeforeInsertRecord(*EventSender, EventTableName(), NewValues, abort);
  }
  return !abort;
}

// An update passes both arrays, so the handler can compare each field before and after; its veto
// works as for an insert.
bool TQBXDataSet::DoBeforeUpdateRecord() {
  bool abort = false;
  if (HasBeforeUpdateRecord()) {
    MakeValueArrays();
    database_->DoBeforeUpdateRecord(*EventSender, EventTableName(), OldValues, NewValues, abort);
  }
  return !abort;
}

// A delete has no new record, so only the old values are passed.
bool TQBXDataSet::DoBeforeDeleteRecord() {
  bool abort = false;
  if (HasBeforeDeleteRecord()) {
    MakeValueArrays();
    database_->DoBeforeDeleteRecord(*EventSender, EventTableName(), OldValues, abort);
  }
  return !abort;
}

// The after events have no abort argument and return nothing: the change can no longer be refused
// here. The arrays are built anew rather than reused from the before event, which may have had no
// handler.
void TQBXDataSet::DoAfterInsertRecord() {
  if (!HasAfterInsertRecord()) return;
  MakeValueArrays();
  database_->DoAfterInsertRecord(*EventSender, EventTableName(), NewValues);
}

void TQBXDataSet::DoAfterUpdateRecord() {
  if (HasAfterUpdateRecord()) {
    MakeValueArrays();
    database_->DoAfterUpdateRecord(*EventSender, EventTableName(), OldValues, NewValues);
  }
}

void TQBXDataSet::DoAfterDeleteRecord() {
  if (!HasAfterDeleteRecord()) return;
  MakeValueArrays();
  database_->DoAfterDeleteRecord(*EventSender, EventTableName(), OldValues);
}

}  // namespace qbx
