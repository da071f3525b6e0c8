// Records of a temporary table: appending, counting, positions and record
// numbers. Records are never changed or removed one by one.
#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/storage/temporary/temporary_table_data.h"

namespace qbx {

namespace {

constexpr std::int32_t kAppendSessionID = -1;  // the store does not tell sessions apart

}  // namespace

std::int64_t TQBXTemporaryTableData::RecordIDFromPosition(const TQBXRecordID& position) {
  return TemporaryRecordNumber(position);
}

TQBXRecordID TQBXTemporaryTableData::PositionFromRecordID(std::int64_t record_id) {
  return TemporaryRecordID(record_id);
}

int TQBXTemporaryTableData::ComparePositions(const TQBXRecordID& a, const TQBXRecordID& b) {
  const std::int64_t first = TemporaryRecordNumber(a);
  const std::int64_t second = TemporaryRecordNumber(b);
  return first < second ? -1 : (first > second ? 1 : 0);
}

bool TQBXTemporaryTableData::InsertRecord(TQBXCursor& cursor) {
  NoteRecordsChanged();
  TQBXTemporaryRecordManager* records = TemporaryRecords();
  if (records == nullptr) throw EQBXException::Create(10134, "Nil pointer occured");
  if (cursor.RecordBuffer == nullptr) throw EQBXException::Create(10135, "Nil pointer occured");
  CurrentSessionID = CursorSessionID(cursor);
  // Only a record set needs the position the insert leaves: saving it
  // costs an allocation per record, and a result table is filled without one.
  const bool keeps_record_set = cursor.RecordSet != nullptr && cursor.RecordSet->IsValid();
  const TQBXCursorPositionPtr saved = keeps_record_set ? cursor.SavePosition() : nullptr;
  TQBXRecordID position;
  bool stored = false;
  try {
    stored = records->InsertRecord(kAppendSessionID, cursor.RecordBuffer, position);
  } catch (...) {
    stored = false;
  }
  if (!stored) {
    if (!records->InsertRefusal().empty()) {
      cursor.ErrorText = "Error adding record: " + records->InsertRefusal();
    }
    return false;
  }
  cursor.RecordID = position;
  if (TQBXBaseIndexManager* indexes = IndexManager()) {
    indexes->InsertRecordKeys(cursor);
    if (commits_per_record_) CommitIndexPages(CursorSessionID(cursor));
    stored_order_.NoteAppended(*indexes, cursor.RecordBuffer, records->RecordSize(),
                               TemporaryRecordNumber(position));
  }
  cursor.AtBOF = false;
  cursor.AtEOF = false;
  if (keeps_record_set && cursor.RecordSet->IsValid()) RepositionAfterInsert(cursor, *saved);
  return true;
}

void TQBXTemporaryTableData::ExpectAppendedRecords(std::int64_t records) noexcept {
  TQBXTemporaryRecordManager* store = TemporaryRecords();
  if (store == nullptr) return;
  try {
    store->MakeRoomFor(records);
  } catch (...) {
    // Only a saving: the block grows by its steps as the records come.
  }
}

void TQBXTemporaryTableData::CommitIndexPages(std::int32_t session) {
  const TQBXBaseIndexManager* indexes = IndexManager();
  if (indexes != nullptr && indexes->IndexDefs().GetCount() > 0) {
    IndexEngine().CommitSessionPages(*GetPageManager(), session);
  }
}

std::size_t TQBXTemporaryTableData::InsertRecords(TQBXCursor& cursor,
                                                  const std::vector<const std::uint8_t*>& records) {
  const std::int32_t session = CursorSessionID(cursor);
  const auto commit = [this, session] { CommitIndexPages(session); };
  commits_per_record_ = false;
  std::size_t stored = 0;
  try {
    // As the batch's one commit does, the run counts on nothing else
    // changing the table between two of its records.
    const TQBXInsertRun run(IndexManager());
    stored = TQBXTableData::InsertRecords(cursor, records);
  } catch (...) {
    commits_per_record_ = true;
    // The records stored before the failure stay, as they would one by one.
    try {
      commit();
    } catch (...) {
      // The failure that stopped the batch is the one to report.
    }
    throw;
  }
  commits_per_record_ = true;
  commit();
  return stored;
}

bool TQBXTemporaryTableData::StepInStoredOrder(TQBXGetRecordRequest& request) {
  TQBXTemporaryRecordManager* records = TemporaryRecords();
  const TQBXBaseIndexManager* indexes = IndexManager();
  if (records == nullptr || indexes == nullptr || request.RecordBuffer == nullptr) return false;
  if (request.Direction != kGetNext && request.Direction != kGetPrior) return false;
  const std::int64_t count = records->GetRecordCount();
  if (!stored_order_.Holds(*indexes, request.IndexID, count)) return false;
  // As the index steps: from either end to the first or last record
  // whichever the direction, else to the neighbour of a record it holds.
  std::int64_t n = request.AtBOF ? 0 : count - 1;
  if (!request.AtBOF && !request.AtEOF) {
    const std::int64_t from = TemporaryRecordNumber(request.Position());
    if (from < 0 || from >= count) {
      request.Result = kGetRecordNone;
      return true;
    }
    const bool next = request.Direction == kGetNext;
    n = next ? from + 1 : from - 1;
    if (n < 0 || n >= count) {
      request.Result = next ? kGetRecordEOF : kGetRecordBOF;
      request.AtEOF = next ? 1 : 0;
      request.AtBOF = next ? 0 : 1;
      return true;
    }
  }
  records->ReadRecordAt(n, request.RecordBuffer);
  request.SetPosition(TemporaryRecordID(n));
  request.Result = kGetRecordOk;
  request.AtBOF = 0;
  request.AtEOF = 0;
  return true;
}

bool TQBXTemporaryTableData::UpdateRecord(TQBXCursor& /*cursor*/) { return false; }

bool TQBXTemporaryTableData::DeleteRecord(TQBXCursor& /*cursor*/) { return false; }

void TQBXTemporaryTableData::DeleteRecords(TQBXCursor& /*cursor*/) {
  throw EQBXException::Create(11301, "Error - operation is not supported");
}

std::int64_t TQBXTemporaryTableData::GetTableRecordCount() {
  TQBXTemporaryRecordManager* records = TemporaryRecords();
  if (records == nullptr) throw EQBXException::Create(10133, "Nil pointer occured");
  return records->GetRecordCount();
}

void TQBXTemporaryTableData::SetPhysicalRecNo(TQBXCursor& cursor, std::int64_t n) {
  if (TemporaryRecords() == nullptr) throw EQBXException::Create(10136, "Nil pointer occured");
  cursor.RecordID = TemporaryRecordID(n < 2 ? 0 : n - 1);
}

std::int64_t TQBXTemporaryTableData::GetPhysicalRecNo(TQBXCursor& cursor) {
  if (TemporaryRecords() == nullptr) throw EQBXException::Create(10137, "Nil pointer occured");
  return TemporaryRecordNumber(cursor.RecordID) + 1;
}

}  // namespace qbx
