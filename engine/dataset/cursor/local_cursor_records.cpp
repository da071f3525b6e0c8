// The local cursor's record operations: reading and positioning, the edit
// operations with their status codes, bulk changes, filters, ranges,
// searches, sequences, read sections, table locks and the state that
// transactions save and restore.
#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/cursor/session.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/table_read_scope.h"
#include "engine/dataset/cursor/index_key_fields.h"
#include "engine/dataset/cursor/local_cursor.h"

namespace qbx {

namespace {

// The index is the numeric value of a TableLockMode, so the order of these texts must follow the
// order of its enumerators, and callers may pass only 0 to 2.
const char* LockModeText(std::int32_t mode_index) {
  static const char* const kTexts[] = {"S", "IRW", "RW"};
  return kTexts[mode_index];
}

// Only the upper end is capped: a count of 3000000000 comes back as 2147483647, while smaller
// counts pass through unchanged.
std::int32_t ClampToInt32(std::int64_t n) {
  return n > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                       : static_cast<std::int32_t>(n);
}

}  // namespace

bool TQBXLocalCursor::BookmarkValid() { return OpenTableData().RecordExists(*this); }

std::int64_t TQBXLocalCursor::GetRecordCount() { return OpenTableData().GetRecordCount(*this); }

// The page manager is part of the test, so once this returns true GetRecord can dereference the
// pointer without checking it again.
bool TQBXLocalCursor::EachReadLocks(TQBXTableData& table) const {
  return !TableLivesInObject() && !SessionInTransaction() && table.NeedsReadBracket() &&
         table.GetPageManager() != nullptr;
}

// Only a step forward whose read would need its own lock goes through the read-ahead store. Every
// other read goes straight to the table. When TakeNext has the record, the call ends there, with
// no bracket opened and no table read.
std::uint8_t TQBXLocalCursor::GetRecord(std::uint8_t direction) {
  TQBXTableData& table = OpenTableData();
  if (direction != kGetNext || !EachReadLocks(table)) return ReadFromTable(table, direction);
  TQBXPageManager& pages = *table.GetPageManager();
  if (read_ahead_.TakeNext(*this, pages)) return kGetRecordOk;
  // The record and those read ahead come from one state of the table.
  TQBXTableReadScope bracket(table, CursorSessionID(*this));
  // Noted before the read, which may change AtBOF. Fill must know whether the record just read was
  // reached from the front of the table.
  const bool first = AtBOF;
  const std::uint8_t result = ReadFromTable(table, direction);
  // This has to run before the bracket ends, or the records read ahead could come from a later
  // state of the table than the one just returned.
  if (result == kGetRecordOk) read_ahead_.Fill(*this, table, pages, first);
  bracket.End();
  return result;
}

// The read is limited to marked fields only when marks are set, no scan conditions apply and there
// is a buffer to fill. In the other cases the table reads without that limit.
std::uint8_t TQBXLocalCursor::ReadFromTable(TQBXTableData& table, std::uint8_t direction) {
  if (FieldsToRead.empty() || HasScanConditions() || RecordBuffer == nullptr) {
    return table.GetRecord(*this, direction);
  }
  // This is a reference into read_marks_, so the marks must not be rebuilt until the read below is
  // over.
  const std::vector<std::uint8_t>& marks = MarksToRead();
  // The record manager's setting is shared by the table's cursors: it is
  // made and taken back under the table's critical section.
  TQBXLockScope<TQBXTableData> critical(table);
  // Declared after the critical section and therefore destroyed before it: the shared setting is
  // back to normal by the time another cursor can enter.
  const TQBXFieldsToReadScope limited(table.RecordManager(), RecordBuffer, marks,
                                      TQBXUnmarkedFields::kAllLeftOut);
  return table.GetRecord(*this, direction);
}

// The cached marks need no reset here, because MarksToRead compares them with FieldsToRead on its
// next call.
void TQBXLocalCursor::SetFieldsToRead(std::vector<std::uint8_t> marks) {
  // Records read ahead hold the fields the old marks asked for.
  read_ahead_.Reset();
  FieldsToRead = std::move(marks);
}

// Returns the marks of FieldsToRead widened by the fields of the index key. The result is kept, so
// a scan of many records works it out once and not for each record.
const std::vector<std::uint8_t>& TQBXLocalCursor::MarksToRead() {
  ReadMarks& last = read_marks_;
  // The field and index definitions are compared by address, not by content, which keeps this test
  // cheap enough to run on each read.
  if (last.asked == FieldsToRead && last.index == IndexObjectID &&
      last.fields == TableFieldDefs.get() && last.indexes == CursorIndexDefs.get()) {
    return last.marks;
  }
  last.asked = FieldsToRead;
  last.index = IndexObjectID;
  last.fields = TableFieldDefs.get();
  last.indexes = CursorIndexDefs.get();
  last.marks = FieldsToReadWithIndexKey(*this);
  return last.marks;
}

bool TQBXLocalCursor::VisitShownRecords(std::uint8_t* record, const std::function<void()>& visit) {
  return OpenTableData().VisitFilteredRecords(*this, record, visit);
}

// The records read ahead follow the old position, so they go before the cursor moves.
void TQBXLocalCursor::SetRecNo(std::int64_t record_number) {
  read_ahead_.Drop();
  OpenTableData().SetRecNo(*this, record_number);
}

std::int64_t TQBXLocalCursor::GetRecNo() { return OpenTableData().GetRecNo(*this); }

// Refusals come by two routes: temporary table data sets Status and returns, while a failed lock
// or read throws. editing_ is set last, so no failed start leaves it switched on.
void TQBXLocalCursor::BeginEdit() {
  read_ahead_.Drop();
  Status = kCursorStatusOk;
  TQBXTableData& table = OpenTableData();
  if (IsTemporaryTableData()) {
    Status = kCursorStatusEditRefused;
    return;
  }
  table.LockRecord(*this);  // a refused lock raises to the caller
  // Read under the record lock: nobody changes the stored fields meanwhile.
  try {
    ReadFieldsNotShown(table);
  } catch (...) {
    // An error from giving up the lock is swallowed, so that the rethrow below passes on the first
    // error, the one that stopped the edit.
    try {
      table.CancelEdit(*this, false);  // the record lock goes: no edit began
    } catch (...) {
    }
    throw;
  }
  editing_ = true;
}

// Fills in the fields that the cursor's projection or FieldsToRead left out, taking them from the
// stored record. Fields already shown keep what the buffer holds. BeginEdit and DeleteRecord call
// it so that the table gets a whole record to work with.
void TQBXLocalCursor::ReadFieldsNotShown(TQBXTableData& table) {
  const bool projected = Projected && CursorFieldDefs;
  if ((!projected && FieldsToRead.empty()) || !TableFieldDefs || RecordBuffer == nullptr) return;
  const TQBXFieldDefs& fields = *TableFieldDefs;
  // Without a projection all fields start as shown, with one none do. Example with four table
  // fields: a projection of 0 and 2 gives yes, no, yes, no. Marks of 1, 1, 0 then take field 2
  // away, so fields 1, 2 and 3 are copied from the stored record.
  std::vector<bool> shown(static_cast<std::size_t>(fields.GetCount()), !projected);
  for (std::int32_t i = 0; projected && i < CursorFieldDefs->GetCount(); ++i) {
    const std::int32_t n = CursorFieldDefs->GetFieldDef(i).TableFieldNo;
    if (n >= 0 && n < fields.GetCount()) shown[static_cast<std::size_t>(n)] = true;
  }
  for (std::size_t n = 0; !FieldsToRead.empty() && n < shown.size(); ++n) {
    // A field beyond the end of FieldsToRead counts as not marked.
    shown[n] = shown[n] && n < FieldsToRead.size() && FieldsToRead[n] != 0;
  }
  // With nothing left out, the extra read is saved.
  if (std::find(shown.begin(), shown.end(), false) == shown.end()) return;
  const TQBXCursorPositionPtr position = SavePosition();
  std::uint8_t* const held_buffer = RecordBuffer;
  QBXMemPtr stored = AllocRecordBuffer();
  // The table reads into the cursor's RecordBuffer, so a scratch buffer takes its place during the
  // read. Otherwise the stored record would overwrite the fields already in the caller's buffer.
  RecordBuffer = stored.get();
  std::uint8_t result = kGetRecordNone;
  try {
    // Asks the table directly and not through ReadFromTable, which would apply the marks again and
    // leave out the very fields wanted here.
    result = table.GetRecord(*this, kGetCurrent);
  } catch (...) {
    // The held pointer must return on this path too: the scratch buffer is freed when the
    // exception leaves the method.
    RecordBuffer = held_buffer;
    RestorePosition(*position);
    throw;
  }
  RecordBuffer = held_buffer;
  RestorePosition(*position);
  if (result != kGetRecordOk) return;
  for (std::int32_t n = 0; n < fields.GetCount(); ++n) {
    if (shown[static_cast<std::size_t>(n)]) continue;
    const TQBXFieldDef& field = fields.GetFieldDef(n);
    std::memcpy(RecordBuffer + field.DataOffset, stored.get() + field.DataOffset,
                static_cast<std::size_t>(field.DataSize));
    // The null bit is stored apart from the field's data, so copying the bytes alone would leave
    // the old null state in place.
    SetNullBit(IsNullBit(n, stored.get()), n, RecordBuffer);
  }
}

void TQBXLocalCursor::CancelEdit(bool cancelling_insert) {
  read_ahead_.Drop();
  Status = kCursorStatusOk;
  TQBXTableData& table = OpenTableData();
  if (IsTemporaryTableData()) {
    Status = kCursorStatusCancelRefused;
    return;
  }
  // Only writable streams are closed; read streams stay open. This comes before the table ends the
  // edit, since closing may still write a value into the record buffer.
  FreeBlobs(true);
  table.CancelEdit(*this, cancelling_insert);
  editing_ = false;
}

// Behind the RecordDataSize bytes of field data comes the record ID, then the bookmark flag. With
// 100 bytes of data, the ID starts at offset 100 and the flag at 100 + kRecordIDSize.
void TQBXLocalCursor::ReadRecordIDFromBuffer() {
  RecordID = LoadRecordID(RecordBuffer + RecordDataSize);
}

// Failures reach the caller in different ways. A broken constraint and a failed update end up in
// Status and ErrorText, while an exception from the insert itself passes through. Callers must
// therefore check Status even when nothing was thrown.
void TQBXLocalCursor::PostRecord(bool is_insert) {
  read_ahead_.Drop();
  ErrorText.clear();
  TQBXTableData& table = OpenTableData();
  try {
    // Checked before the BLOB streams are closed, so a record that fails its constraints stays in
    // edit with its writable streams still open.
    table.CheckConstraints(this, Session->SessionID, false, RecordID, is_insert, OldRecordBuffer,
                           RecordBuffer);
  } catch (const std::exception& error) {
    Status = kCursorStatusConstraintFailed;
    ErrorText = error.what();
    return;
  }
  FreeBlobs(true);
  if (is_insert) {
    const bool inserted = table.InsertRecord(*this);  // exceptions reach the caller
    Status = inserted ? kCursorStatusOk : kCursorStatusInsertFailed;
    // The table may have said why; otherwise the plain refusal.
    if (!inserted && ErrorText.empty()) ErrorText = kInsertFailedText;
    // A refused insert leaves the record in edit, so it can be corrected and posted again.
    editing_ = !inserted;
    // Puts the ID behind the record data, where ReadRecordIDFromBuffer looks for it before a later
    // update or delete.
    StoreRecordID(RecordBuffer + RecordDataSize, RecordID);
    RecordBuffer[RecordDataSize + kRecordIDSize] = kBookmarkFlagAppended;
    return;
  }
  // The update is meant for the record in the buffer, so its ID replaces the one the cursor held.
  ReadRecordIDFromBuffer();
  Status = kCursorStatusOk;
  // Must be read before UpdateRecord, so that KeepThroughUpdate gets the count as it stood without
  // this cursor's own change.
  const std::uint64_t changes_before = table.RecordChangeCount();
  try {
    if (!table.UpdateRecord(*this)) {
      Status = kCursorStatusUpdateFailed;
      ErrorText = kUpdateFailedText;
    } else {
      // Reached only on success: after a refusal or an exception the record still counts as being
      // edited.
      editing_ = false;
      parked_record_set_.KeepThroughUpdate(*this, table, changes_before);
    }
  } catch (const std::exception& error) {
    Status = kCursorStatusUpdateFailed;
    ErrorText = std::string(kUpdateFailedText) + error.what();
  }
}

// Exceptions from the read and from the delete are turned into Status and ErrorText. If the table
// merely returns false, Status changes but ErrorText stays empty.
void TQBXLocalCursor::DeleteRecord() {
  read_ahead_.Drop();
  ErrorText.clear();
  TQBXTableData& table = OpenTableData();
  if (IsTemporaryTableData()) {
    Status = kCursorStatusDeleteRefused;
    return;
  }
  ReadRecordIDFromBuffer();
  Status = kCursorStatusOk;
  try {
    ReadFieldsNotShown(table);
    if (!table.DeleteRecord(*this)) Status = kCursorStatusDeleteFailed;
  } catch (const std::exception& error) {
    Status = kCursorStatusDeleteFailed;
    ErrorText = error.what();
  }
}

std::int32_t TQBXLocalCursor::DeleteRecords() {
  read_ahead_.Drop();
  TQBXTableData& table = OpenTableData();
  // Counted first, because the records are gone after the delete. The result is therefore the
  // count before the call.
  const std::int64_t count = table.GetRecordCount(*this);
  table.DeleteRecords(*this);
  return ClampToInt32(count);
}

std::int32_t TQBXLocalCursor::UpdateRecords(const std::vector<std::string>& field_names,
                                            std::uint8_t flag,
                                            const TQBXBulkUpdateValues& values) {
  read_ahead_.Drop();
  TQBXTableData& table = OpenTableData();
  // Counted before the change, since the update may alter the very values that decide which
  // records the cursor shows.
  const std::int64_t count = table.GetRecordCount(*this);
  table.UpdateRecords(*this, field_names, values, flag != 0);
  return ClampToInt32(count);
}

// The record set is only marked invalid, not freed.
void TQBXLocalCursor::ClearRecordBitmap() {
  read_ahead_.Drop();
  if (RecordSet) RecordSet->SetValid(false);
}

// Setting the same text with the same options again reuses the parsed expression. If the record
// set parked by ClearFilter can be taken back as well, it need not be built anew.
void TQBXLocalCursor::SetFilter(const std::string& text, bool case_insensitive, bool partial) {
  // Parsed before the old filter goes, so a text that does not parse leaves
  // the filter in force that the record set was built with.
  ParsedFilter& parsed = parsed_filter_;
  if (parsed.expression == nullptr || parsed.text != text ||
      parsed.case_insensitive != case_insensitive || parsed.partial != partial) {
    auto expression = std::make_shared<TQBXExpression>();
    expression->ParseFilter(this, text, case_insensitive, partial);
    // Assigned only after ParseFilter has returned, so a parse error leaves the remembered filter
    // whole.
    parsed = {text, case_insensitive, partial, std::move(expression)};
  }
  FilterTextExpression = parsed.expression;
  if (table_data_ != nullptr && parked_record_set_.TakeBack(*this, *table_data_)) {
    read_ahead_.Drop();
    return;
  }
  ClearRecordBitmap();
}

// While a FilterExpression is set this does nothing, and the text filter stays as well.
void TQBXLocalCursor::ClearFilter() {
  if (FilterExpression != nullptr) return;
  // Parking must come before the two steps below, which drop the expression and mark the record
  // set invalid. The parsed text stays in parsed_filter_ for a later SetFilter.
  if (table_data_ != nullptr) parked_record_set_.Park(*this, *table_data_);
  FilterTextExpression.reset();
  ClearRecordBitmap();
}

bool TQBXLocalCursor::Locate(const std::string& field_names,
                             const std::vector<const TQBXVariant*>& values, bool case_insensitive,
                             bool partial) {
  TQBXTableData& table = OpenTableData();
  // The search and the read of the record found share one bracket: one
  // shared lock, and one state of the table for both.
  std::optional<TQBXTableReadScope> bracket;
  // Stays empty when a read needs no lock of its own, for example inside a transaction; the search
  // then runs without a bracket.
  if (EachReadLocks(table)) bracket.emplace(table, CursorSessionID(*this));
  const bool found = table.Locate(*this, field_names, values, case_insensitive, partial);
  if (bracket) bracket->End();
  return found;
}

bool TQBXLocalCursor::GotoKey(SearchCondition condition_type) {
  return OpenTableData().GotoKey(*this, condition_type);
}

// The record set goes too, as it may have been built with the range that is now gone.
void TQBXLocalCursor::CancelRange() {
  RangeStartKey = nullptr;
  RangeEndKey = nullptr;
  ClearRecordBitmap();
}

void TQBXLocalCursor::SetFilterExpression(std::shared_ptr<TQBXExpression> expression) {
  read_ahead_.Drop();
  // Bound before it is stored, so if binding throws, the old expression stays in force. A null
  // pointer removes the filter expression.
  if (expression != nullptr) expression->BindToCursor(this);
  FilterExpression = std::move(expression);
}

std::int64_t TQBXLocalCursor::GetLastAutoIncValue(std::int32_t n) {
  return OpenTableData().GetLastAutoIncValue(n, Session->SessionID);
}

void TQBXLocalCursor::SetAutoIncValue(std::int32_t n, std::int64_t value) {
  OpenTableData().SetAutoIncValue(n, this, value);
}

// Each call needs a matching EndRead under the same session. ReadAheadFromFirst does nothing while
// the table's read depth is 0.
void TQBXLocalCursor::BeginRead() { OpenTableData().BeginRead(Session->SessionID); }

void TQBXLocalCursor::EndRead() { OpenTableData().EndRead(Session->SessionID); }

// Fills the read-ahead store with records from the front of the table while leaving the cursor's
// position and buffer as they were. It works only inside an open read section, because it takes no
// lock itself.
void TQBXLocalCursor::ReadAheadFromFirst() {
  TQBXTableData& table = OpenTableData();
  if (read_ahead_.HoldsFirst() || RecordBuffer == nullptr || TableLivesInObject() ||
      SessionInTransaction() || table.ReadDepth() == 0 || table.GetPageManager() == nullptr) {
    return;
  }
  const TQBXCursorPositionPtr position = SavePosition();
  std::uint8_t* const held_buffer = RecordBuffer;
  QBXMemPtr scratch = AllocRecordBuffer();
  RecordBuffer = scratch.get();
  try {
    // The scan is put at the front and one record is read to give Fill its starting point; the
    // true passed to Fill says the records begin at the first one.
    SetBOF();
    if (table.GetRecord(*this, kGetNext) == kGetRecordOk) {
      read_ahead_.Fill(*this, table, *table.GetPageManager(), true);
    }
  } catch (...) {
    // Reading ahead is only a saving: the reader's own step reads and
    // reports what fails then.
    read_ahead_.Drop();
  }
  // Runs after success and after a swallowed error alike, and before the scratch buffer is freed.
  RecordBuffer = held_buffer;
  RestorePosition(*position);
}

// Lets this cursor use what another has read ahead. The flag passed on is true only if both show
// the same table fields in the same order and have equal FieldsToRead.
void TQBXLocalCursor::CopyReadAhead(const TQBXLocalCursor& source) {
  bool shows = Projected == source.Projected;
  if (shows && Projected) {
    shows = CursorFieldDefs && source.CursorFieldDefs &&
            CursorFieldDefs->GetCount() == source.CursorFieldDefs->GetCount();
    for (std::int32_t i = 0; shows && i < CursorFieldDefs->GetCount(); ++i) {
      // Compared place by place: projections of fields 0, 2 and 2, 0 hold the same fields but
      // already differ at the first.
      shows = CursorFieldDefs->GetFieldDef(i).TableFieldNo ==
              source.CursorFieldDefs->GetFieldDef(i).TableFieldNo;
    }
  }
  shows = shows && FieldsToRead == source.FieldsToRead;
  read_ahead_.CopyFor(source.read_ahead_, *this, shows);
}

bool TQBXLocalCursor::ChangeTableLock(TableLockMode mode, LockStep step) {
  TQBXTableData& table = OpenTableData();
  // The table object is shared by every cursor on it: the lock is this
  // cursor's session's, whoever used the object last.
  TQBXLockScope<TQBXTableData> guard(table);
  // Set while the guard is held, so no other cursor that takes the guard can put its own session
  // in between this line and the lock call.
  table.CurrentSessionID = CursorSessionID(*this);
  const bool lock = step == LockStep::kLock;
  switch (mode) {
    case TableLockMode::kShared:
      return lock ? table.LockShared() : table.UnlockShared();
    case TableLockMode::kIntentReadWrite:
      return lock ? table.LockIntentReadWrite() : table.UnlockIntentReadWrite();
    case TableLockMode::kReadWrite:
      return lock ? table.LockReadWrite() : table.UnlockReadWrite();
  }
  return false;
}

// The code is the caller's own error number, so the exception tells which operation could not get
// or release the lock.
void TQBXLocalCursor::ChangeTableLockOrRaise(TableLockMode mode, LockStep step,
                                             std::int32_t code) {
  // Inside a transaction neither locking nor unlocking touches the table here, and the call counts
  // as done.
  if (SessionInTransaction()) return;
  if (ChangeTableLock(mode, step)) return;
  const char* format = step == LockStep::kLock
                           ? "Error - cannot lock table in '%s' mode, table name = '%s'"
                           : "Error - cannot unlock table in '%s' mode, table name = '%s'";
  throw EQBXException::CreateFmt(code, format,
                                 {LockModeText(static_cast<std::int32_t>(mode)), TableName});
}

// Returns true inside a transaction without asking the table, so true does not prove that this
// call took a lock.
bool TQBXLocalCursor::TryChangeTableLock(TableLockMode mode, LockStep step) {
  return SessionInTransaction() || ChangeTableLock(mode, step);
}

void TQBXLocalCursor::LockTableShared(std::int32_t code) {
  ChangeTableLockOrRaise(TableLockMode::kShared, LockStep::kLock, code);
}
void TQBXLocalCursor::UnlockTableShared(std::int32_t code) {
  ChangeTableLockOrRaise(TableLockMode::kShared, LockStep::kUnlock, code);
}
void TQBXLocalCursor::LockTableIRW(std::int32_t code) {
  ChangeTableLockOrRaise(TableLockMode::kIntentReadWrite, LockStep::kLock, code);
}
void TQBXLocalCursor::UnlockTableIRW(std::int32_t code) {
  ChangeTableLockOrRaise(TableLockMode::kIntentReadWrite, LockStep::kUnlock, code);
}
void TQBXLocalCursor::LockTableRW(std::int32_t code) {
  ChangeTableLockOrRaise(TableLockMode::kReadWrite, LockStep::kLock, code);
}
void TQBXLocalCursor::UnlockTableRW(std::int32_t code) {
  ChangeTableLockOrRaise(TableLockMode::kReadWrite, LockStep::kUnlock, code);
}
// The Try forms report a refused lock by returning false, where the forms above throw.
bool TQBXLocalCursor::TryLockTableShared() {
  return TryChangeTableLock(TableLockMode::kShared, LockStep::kLock);
}
bool TQBXLocalCursor::TryUnlockTableShared() {
  return TryChangeTableLock(TableLockMode::kShared, LockStep::kUnlock);
}
bool TQBXLocalCursor::TryLockTableIRW() {
  return TryChangeTableLock(TableLockMode::kIntentReadWrite, LockStep::kLock);
}
bool TQBXLocalCursor::TryUnlockTableIRW() {
  return TryChangeTableLock(TableLockMode::kIntentReadWrite, LockStep::kUnlock);
}
bool TQBXLocalCursor::TryLockTableRW() {
  return TryChangeTableLock(TableLockMode::kReadWrite, LockStep::kLock);
}
bool TQBXLocalCursor::TryUnlockTableRW() {
  return TryChangeTableLock(TableLockMode::kReadWrite, LockStep::kUnlock);
}

// There is one slot, not a stack: a second save replaces the first.
void TQBXLocalCursor::SaveState() {
  read_ahead_.Drop();
  DropSavedState();
  if (RecordBuffer != nullptr) {
    saved_record_buffer_ = MakeQBXMem(static_cast<std::size_t>(RecordBufferSize));
    // The bytes are copied, not the pointer, because the buffer goes on being used after the save.
    // Without a buffer the saved copy stays null, which RestoreState takes to mean that there was
    // none.
    std::memcpy(saved_record_buffer_.get(), RecordBuffer, static_cast<std::size_t>(RecordBufferSize));
  }
  // Saved last, as RestoreState goes by it: if the copy above fails, there is no half-saved state
  // to restore.
  saved_position_ = SavePosition();
}

void TQBXLocalCursor::RestoreState() {
  read_ahead_.Drop();
  if (saved_position_ != nullptr) {
    RestorePosition(*saved_position_);
    // No copy means the cursor had no buffer when saved, so it gets none now. Otherwise the bytes
    // go back into the present buffer, which needs the same RecordBufferSize as at the save.
    if (saved_record_buffer_ == nullptr) {
      RecordBuffer = nullptr;
    } else if (RecordBuffer != nullptr) {
      std::memcpy(RecordBuffer, saved_record_buffer_.get(), static_cast<std::size_t>(RecordBufferSize));
    }
  }
  // A saved state serves once; another RestoreState without a new save leaves position and buffer
  // alone.
  DropSavedState();
}

void TQBXLocalCursor::DropSavedState() {
  saved_position_.reset();
  saved_record_buffer_.reset();
}

}  // namespace qbx
