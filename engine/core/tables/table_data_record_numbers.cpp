// Record counts and record numbers as a cursor sees them: through its record
// set when it has scan conditions, else in index or storage order.
#include <cstring>
#include <mutex>

#include "engine/core/base/memory_manager.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/tables/table_data.h"

namespace qbx {

namespace {

// The buffer is cleared before use, so bytes a read leaves alone are zero rather than whatever the
// block held.
QBXMemPtr ZeroedRecord(std::int32_t size) {
  QBXMemPtr buffer = MakeQBXMem(static_cast<std::size_t>(size), true);
  std::memset(buffer.get(), 0, static_cast<std::size_t>(size));
  return buffer;
}

}  // namespace

// Without scan conditions the table's own count is the answer and the lock is not taken. Otherwise
// the count is that of the record set, which is first built when it is missing or no longer valid.
std::int64_t TQBXTableData::GetRecordCount(TQBXCursor& cursor, bool /*flag*/) {
  if (!cursor.HasScanConditions()) return GetTableRecordCount();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (cursor.RecordSet == nullptr || !cursor.RecordSet->IsValid()) BuildRecordSet(cursor);
  // Building leaves the set invalid when the table is empty, which counts as 0.
  return cursor.RecordSet->IsValid() ? cursor.RecordSet->GetCount() : 0;
}

// A number past the end lands on the last record: with 40 records, 100 becomes 40. An empty count
// returns before the cursor's flags or position are touched.
void TQBXTableData::SetRecNo(TQBXCursor& cursor, std::int64_t n) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // This call also builds the record set when there are scan conditions, so the branch below can
  // use it without a check.
  const std::int64_t count = GetRecordCount(cursor);
  if (count == 0) return;
  if (n > count) n = count;
  cursor.AtBOF = false;
  cursor.AtEOF = false;
  if (cursor.HasScanConditions()) {
    cursor.RecordID = cursor.RecordSet->GetPosition(n);
  } else if (cursor.HasIndex()) {
    TQBXIndex& index = IndexManager()->GetIndex(cursor.IndexObjectID);
    cursor.RecordID = index.GetRecordByRecNo(CursorSessionID(cursor), cursor.RecordSet.get(), n);
  } else {
    SetPhysicalRecNo(cursor, n);
  }
}

// Answers -1 when the cursor stands on no record, and 0 when it stands on one that its record set
// does not hold.
std::int64_t TQBXTableData::GetRecNo(TQBXCursor& cursor) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (cursor.AtBOF || cursor.AtEOF) return -1;
  if (GetRecordCount(cursor) == 0) return -1;
  if (cursor.HasScanConditions()) {
    const std::int64_t n = cursor.RecordSet->GetRecNo(cursor.RecordID);
    return n < 0 ? 0 : n;
  }
  if (cursor.HasIndex()) {
    // The index needs the record's contents to find its place. They are read into a buffer of
    // their own, so the cursor's buffer keeps what it holds.
    QBXMemPtr record = ZeroedRecord(cursor.RecordBufferSize);
    TQBXGetRecordRequest request;
    request.SessionID = CursorSessionID(cursor);
    request.Direction = kGetCurrent;
    request.SetPosition(cursor.RecordID);
    request.RecordBuffer = record.get();
    ReadRecord(request.SessionID, request);
    if (request.Result != kGetRecordOk) return -1;
    TQBXIndex& index = IndexManager()->GetIndex(cursor.IndexObjectID);
    return index.GetRecNo(request.SessionID, cursor.RecordID, cursor.RecordSet.get(), record.get());
  }
  return GetPhysicalRecNo(cursor);
}

}  // namespace qbx
