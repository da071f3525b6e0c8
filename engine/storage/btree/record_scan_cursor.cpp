// The storage-order cursor of index builds; see record_scan_cursor.h.
#include "engine/storage/btree/record_scan_cursor.h"

#include "engine/core/base/exception.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_manager.h"

namespace qbx {

namespace {

// Serves a plain walk over one record manager through the cursor interface. The constructor copies
// the field layout and works out buffer sizes; after that each GetRecord call packs the cursor's
// position and end flags into a request, passes it to the record manager and takes the outcome
// back. RecordID, AtBOF and AtEOF are the state carried between calls, so repeated calls with one
// direction make up a scan. RecordBuffer must be set before the first read, as the constructor
// assigns none. The count also comes from the record manager, while most other overrides end in
// the throwing helper below.
[[noreturn]] void NotSupported() {
  throw EQBXException::Create(11301, "Error - operation is not supported");
}

}  // namespace

TQBXRecordScanCursor::TQBXRecordScanCursor(const TQBXFieldDefs& fields,
                                           TQBXBaseRecordManager& records,
                                           TQBXBaseSession* session)
    : records_(records) {
  Session = session;
  ReadOnly = true;
  // The cursor owns this copy, so computing offsets leaves the caller's definitions untouched. The
  // order matters: the fields are copied first, their offsets follow, and the buffer sizes rest on
  // both.
  TableFieldDefs = std::make_unique<TQBXFieldDefs>();
  TableFieldDefs->Assign(fields);
  TableFieldDefs->CalcFieldOffsets();
  CalcBufferSizes();
  // With AtBOF set, the first GetRecord is sent as a read from before the first record, so
  // RecordID needs no valid value yet.
  AtBOF = true;
}

// Makes one step and returns the record manager's result code unchanged. The cursor's state is
// updated only after the call returns, so an exception from the record manager leaves position and
// flags as they were.
std::uint8_t TQBXRecordScanCursor::GetRecord(std::uint8_t direction) {
  TQBXGetRecordRequest request;
  request.SessionID = CursorSessionID(*this);
  request.Direction = direction;
  // The position is sent even at BOF or EOF; the two flags sent along with it tell that the cursor
  // stands outside the records.
  request.SetPosition(RecordID);
  request.AtBOF = AtBOF ? 1 : 0;
  request.AtEOF = AtEOF ? 1 : 0;
  // Only the pointer is handed over: the record's bytes go straight into the caller's buffer,
  // replacing the record read before.
  request.RecordBuffer = RecordBuffer;
  records_.GetRecord(request);
  switch (request.Result) {
    case kGetRecordOk:
      // Only a successful read moves the position. A BOF or EOF result keeps RecordID at the last
      // record read.
      RecordID = request.Position();
      AtBOF = false;
      AtEOF = false;
      break;
    case kGetRecordBOF:
      AtBOF = true;
      // The opposite flag is left alone. On an empty table the first forward read sets AtEOF while
      // AtBOF is still true from the constructor, so both are set together; the next successful
      // read clears both.
      break;
    case kGetRecordEOF:
      AtEOF = true;
      break;
    // With other results neither position nor flags change; the caller learns of them from the
    // return value alone.
    default:
      break;
  }
  return request.Result;
}

void TQBXRecordScanCursor::CreateTable(TQBXFieldDefs&, TQBXIndexDefs&, TQBXConstraintDefs&) {
  NotSupported();
}
void TQBXRecordScanCursor::DeleteTable(bool) { NotSupported(); }
void TQBXRecordScanCursor::EmptyTable() { NotSupported(); }
void TQBXRecordScanCursor::RenameTable(const std::string&) { NotSupported(); }
// Overrides with a return type need no return statement here because the helper is declared
// noreturn.
bool TQBXRecordScanCursor::RepairTable(std::string&, TQBXBaseSession*) { NotSupported(); }
void TQBXRecordScanCursor::AddForeignKey(const TQBXConstraintDefForeignKey&) { NotSupported(); }
void TQBXRecordScanCursor::DeleteConstraint(const std::string&,
                                            const TQBXDeleteConstraintOptions&) {
  NotSupported();
}
void TQBXRecordScanCursor::LoadTableFromStream(TQBXStream&) { NotSupported(); }
void TQBXRecordScanCursor::SaveTableToStream(TQBXStream&, bool, std::int32_t, std::int32_t) {
  NotSupported();
}
std::string TQBXRecordScanCursor::GetSQLScript(const TQBXSQLScriptOptions& /*options*/) {
  NotSupported();
}
void TQBXRecordScanCursor::InitFieldDefs() { NotSupported(); }
void TQBXRecordScanCursor::OpenTable(TQBXFieldDefs*, TQBXIndexDefs*, TQBXConstraintDefs*) {
  NotSupported();
}
void TQBXRecordScanCursor::CloseTable() { NotSupported(); }
void TQBXRecordScanCursor::AddIndex(const TQBXIndexDef&) { NotSupported(); }
void TQBXRecordScanCursor::DeleteIndex(const std::string&) { NotSupported(); }
void TQBXRecordScanCursor::DeleteAllIndexes() { NotSupported(); }
std::string TQBXRecordScanCursor::FindIndexForFields(const std::vector<std::string>&,
                                                     const std::vector<std::string>&,
                                                     const std::vector<std::string>&) {
  NotSupported();
}
bool TQBXRecordScanCursor::BookmarkValid() { NotSupported(); }
// Asks the record manager directly and does not move the cursor, so it can be called in the middle
// of a walk.
std::int64_t TQBXRecordScanCursor::GetRecordCount() { return records_.GetRecordCount(); }
void TQBXRecordScanCursor::SetRecNo(std::int64_t) { NotSupported(); }
std::int64_t TQBXRecordScanCursor::GetRecNo() { NotSupported(); }
void TQBXRecordScanCursor::BeginInsert() { NotSupported(); }
void TQBXRecordScanCursor::BeginEdit() { NotSupported(); }
void TQBXRecordScanCursor::CancelEdit(bool) { NotSupported(); }
void TQBXRecordScanCursor::PostRecord(bool) { NotSupported(); }
void TQBXRecordScanCursor::DeleteRecord() { NotSupported(); }
std::int32_t TQBXRecordScanCursor::DeleteRecords() { NotSupported(); }
std::int32_t TQBXRecordScanCursor::UpdateRecords(const std::vector<std::string>&, std::uint8_t,
                                                 const TQBXBulkUpdateValues&) {
  NotSupported();
}
void TQBXRecordScanCursor::ClearRecordBitmap() { NotSupported(); }
void TQBXRecordScanCursor::SetProjection(const std::vector<std::string>&,
                                         const std::vector<std::string>&) {
  NotSupported();
}
void TQBXRecordScanCursor::SetFilter(const std::string&, bool, bool) { NotSupported(); }
void TQBXRecordScanCursor::ClearFilter() { NotSupported(); }
bool TQBXRecordScanCursor::Locate(const std::string&, const std::vector<const TQBXVariant*>&, bool,
                                  bool) {
  NotSupported();
}
bool TQBXRecordScanCursor::GotoKey(SearchCondition) { NotSupported(); }
void TQBXRecordScanCursor::CancelRange() { NotSupported(); }
void TQBXRecordScanCursor::SetRange(const std::uint8_t*, const std::uint8_t*, bool, bool,
                                    std::int32_t, std::int32_t) {
  NotSupported();
}
void TQBXRecordScanCursor::SetFilterExpression(std::shared_ptr<TQBXExpression>) { NotSupported(); }
TQBXStream* TQBXRecordScanCursor::OpenBlob(bool, std::int32_t, std::int32_t) { NotSupported(); }
void TQBXRecordScanCursor::CloseBlob(std::int32_t) { NotSupported(); }
void TQBXRecordScanCursor::FreeBlobs(bool) { NotSupported(); }
std::int64_t TQBXRecordScanCursor::GetLastAutoIncValue(std::int32_t) { NotSupported(); }
void TQBXRecordScanCursor::SetAutoIncValue(std::int32_t, std::int64_t) { NotSupported(); }
// The build runs inside the table's own lock: there is nothing more to take.
void TQBXRecordScanCursor::BeginRead() {}
void TQBXRecordScanCursor::EndRead() {}
void TQBXRecordScanCursor::LockTableShared(std::int32_t) {}
void TQBXRecordScanCursor::UnlockTableShared(std::int32_t) {}
void TQBXRecordScanCursor::LockTableIRW(std::int32_t) {}
void TQBXRecordScanCursor::UnlockTableIRW(std::int32_t) {}
void TQBXRecordScanCursor::LockTableRW(std::int32_t) {}
void TQBXRecordScanCursor::UnlockTableRW(std::int32_t) {}
// The Try variants report success because the enclosing table lock already covers the build; false
// would tell the caller that the lock could not be had.
bool TQBXRecordScanCursor::TryLockTableShared() { return true; }
bool TQBXRecordScanCursor::TryUnlockTableShared() { return true; }
bool TQBXRecordScanCursor::TryLockTableIRW() { return true; }
bool TQBXRecordScanCursor::TryUnlockTableIRW() { return true; }
bool TQBXRecordScanCursor::TryLockTableRW() { return true; }
bool TQBXRecordScanCursor::TryUnlockTableRW() { return true; }

}  // namespace qbx
