// How a cursor reads its records (through its record set when it has scan
// conditions, else directly in index or storage order), how the record set
// is built, Locate and GotoKey over the table search, and the record-set
// upkeep after an insert or update.
#include <cstring>
#include <memory>

#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/table_data.h"

namespace qbx {

namespace {

// The table's read mode and session for the span of one cursor read.
class ReadModeScope {
 public:
  // Both settings are fields of the table, not of the cursor, so the callers hold the table's lock
  // for as long as the scope lives. The end of the scope resets the read mode but leaves the
  // session as set.
  ReadModeScope(TQBXTableData& table, const TQBXCursor& cursor) : table_(table) {
    table_.RecordManagerReadMode = cursor.Repairing ? 1 : 0;
    table_.CurrentSessionID = CursorSessionID(cursor);
  }
  ~ReadModeScope() { table_.RecordManagerReadMode = 0; }
  ReadModeScope(const ReadModeScope&) = delete;
  ReadModeScope& operator=(const ReadModeScope&) = delete;

 private:
  TQBXTableData& table_;
};

// Puts the cursor's position back unless the caller keeps the new one.
class PositionGuard {
 public:
  // The position is saved on entry and put back on every way out, an exception included, unless
  // Keep was called first. Call Keep last, once nothing that can fail remains.
  explicit PositionGuard(TQBXCursor& cursor) : cursor_(cursor), saved_(cursor.SavePosition()) {}
  ~PositionGuard() {
    if (!kept_) cursor_.RestorePosition(*saved_);
  }
  PositionGuard(const PositionGuard&) = delete;
  PositionGuard& operator=(const PositionGuard&) = delete;
  void Keep() { kept_ = true; }

 private:
  TQBXCursor& cursor_;
  TQBXCursorPositionPtr saved_;  // the position before the call
  bool kept_ = false;
};

// Steps the cursor on by step() (a read that moves it) into the buffers
// steps gives, while each lands on a record.
template <typename Step>
std::size_t StepsForward(TQBXCursor& cursor, std::size_t most, TQBXForwardSteps& steps,
                         Step step) {
  // The count of records landed on is also the number of the next buffer. With three records left
  // and most at 10, buffers 0 to 3 are asked for, the fourth step fails, and 3 is returned. The
  // cursor's RecordBuffer is left pointing at the last buffer asked for, so a caller that needs
  // its old buffer must put it back.
  std::size_t landed = 0;
  while (landed < most) {
    cursor.RecordBuffer = steps.Into(landed);
    if (step() != kGetRecordOk || cursor.AtBOF || cursor.AtEOF) break;
    steps.Landed(landed++);
  }
  return landed;
}

// The request carries the cursor's own buffer, so a read through it overwrites the cursor's
// record. The position and the flags are copies: a move reaches the cursor only when the caller
// writes them back, as StepRecord does.
TQBXGetRecordRequest CursorRequest(const TQBXCursor& cursor, std::uint8_t direction) {
  TQBXGetRecordRequest request;
  request.SessionID = CursorSessionID(cursor);
  request.Direction = direction;
  request.IndexID = cursor.IndexObjectID;
  request.SetPosition(cursor.RecordID);
  request.AtBOF = cursor.AtBOF ? 1 : 0;
  request.AtEOF = cursor.AtEOF ? 1 : 0;
  request.RecordBuffer = cursor.RecordBuffer;
  return request;
}

}  // namespace

// Missing managers or a missing buffer raise an error before anything is read. The session passed
// in replaces the one in the request.
void TQBXTableData::ReadRecord(std::int32_t session, TQBXGetRecordRequest& request) {
  if (RecordManager() == nullptr) throw EQBXException::Create(10015, "Nil pointer occured");
  if (IndexManager() == nullptr) throw EQBXException::Create(10380, "Nil pointer occured");
  if (request.RecordBuffer == nullptr) throw EQBXException::Create(10016, "Nil pointer occured");
  request.SessionID = session;
  // Index order matters only for a move. Reading the current record needs just its position, so it
  // goes to the record manager even when an index is set. For moves, StepInStoredOrder gets the
  // first try and the index is walked when it declines.
  if (request.IndexID != -1 && request.Direction != kGetCurrent) {
    if (!StepInStoredOrder(request)) IndexManager()->GetRecordByIndex(session, request);
  } else {
    RecordManager()->GetRecord(request);
  }
}

std::uint8_t TQBXTableData::GetRecord(TQBXCursor& cursor, std::uint8_t direction) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ReadModeScope read_mode(*this, cursor);
  // An empty table answers end of file for every direction, and the cursor's position and flags
  // stay as they were.
  if (GetTableRecordCount() == 0) return kGetRecordEOF;
  return StepRecord(cursor, direction);
}

std::size_t TQBXTableData::StepForward(TQBXCursor& cursor, std::size_t most,
                                       TQBXForwardSteps& steps) {
  // The lock, the read mode and the test for an empty table are taken once for the whole run,
  // where StepForwardByReads repeats them at each step through GetRecord.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ReadModeScope read_mode(*this, cursor);
  // Under the caller's bracket and critical section only the run's own
  // reads touch the table, and they change no count.
  if (GetTableRecordCount() == 0) return 0;
  return StepsForward(cursor, most, steps, [&] { return StepRecord(cursor, kGetNext); });
}

std::size_t TQBXTableData::StepForwardByReads(TQBXCursor& cursor, std::size_t most,
                                              TQBXForwardSteps& steps) {
  return StepsForward(cursor, most, steps, [&] { return GetRecord(cursor, kGetNext); });
}

std::uint8_t TQBXTableData::StepRecord(TQBXCursor& cursor, std::uint8_t direction) {
  TQBXGetRecordRequest request = CursorRequest(cursor, direction);
  if (cursor.HasScanConditions()) {
    // The set is created empty and filled only when it is not valid, so later steps reuse it until
    // something invalidates it.
    if (cursor.RecordSet == nullptr) cursor.RecordSet = std::make_shared<TQBXRecordBitmap>(this);
    if (!cursor.RecordSet->IsValid()) BuildRecordSet(cursor);
    GetRecordThroughSet(*cursor.RecordSet, request);
  } else {
    GetRecordDirect(cursor, request);
  }
  // Written back whatever the result, so a step that runs off either end leaves the cursor's flags
  // saying so.
  cursor.RecordID = request.Position();
  cursor.AtBOF = request.AtBOF != 0;
  cursor.AtEOF = request.AtEOF != 0;
  return request.Result;
}

// The set chooses the position and the record manager then reads it. With members 5, 8 and 9 and
// the cursor on 5, a step forward picks 8. If 8 has been deleted, it leaves the set, the step
// restarts from 5 and picks 9. Each retry takes one member out, so the loop ends.
void TQBXTableData::GetRecordThroughSet(TQBXRecordBitmap& record_set,
                                       TQBXGetRecordRequest& request) {
  const TQBXGetRecordRequest start = request;
  record_set.GetRecord(request);
  while (request.Result == kGetRecordOk) {
    TQBXGetRecordRequest read = request;
    read.Direction = kGetCurrent;
    // With no index the read goes by position alone, since the set has already settled the order.
    read.IndexID = -1;
    read.AtBOF = read.AtEOF = 0;
    // A read of the current record is not retried: there is no step to take again, so its failure
    // goes to the caller as it is.
    if (request.Direction == kGetCurrent) {
      ReadRecord(request.SessionID, read);
    } else if (!ReadSetMember(read)) {
      // Another connection deleted the record since the set was collected
      // (a cursor's own deletes take it out of its set): the set forgets
      // it, and the step is taken again from where it began.
      record_set.RemovePosition(request.Position());
      request = start;
      record_set.GetRecord(request);
      continue;
    }
    request.Result = read.Result;
    if (read.Result == kGetRecordOk) request.AtBOF = request.AtEOF = 0;
    return;
  }
}

// False means one thing: the record no longer exists. Other errors are thrown on, and a failed
// result for a record that still exists returns true, so the caller passes that result up instead
// of dropping the member from the set.
bool TQBXTableData::ReadSetMember(TQBXGetRecordRequest& read) {
  const auto gone = [&] {
    TQBXBaseRecordManager* records = RecordManager();
    return records != nullptr && !records->RecordExists(read.SessionID, read.Position());
  };
  try {
    ReadRecord(read.SessionID, read);
  } catch (const EQBXException&) {
    if (!gone()) throw;
    return false;
  }
  return read.Result == kGetRecordOk || !gone();
}

std::uint8_t TQBXTableData::GetRecordDirect(TQBXCursor& cursor, TQBXGetRecordRequest& request) {
  ReadRecord(CursorSessionID(cursor), request);
  return request.Result;
}

// Fills the set by running the table search with the cursor's own filters and range as the
// conditions. The set stays invalid until the scan has finished, so a scan that throws leaves a
// set that the next read builds again. An empty table returns early with the set still invalid.
void TQBXTableData::BuildRecordSet(TQBXCursor& cursor) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (cursor.RecordSet == nullptr) cursor.RecordSet = std::make_shared<TQBXRecordBitmap>(this);
  TQBXRecordBitmap& record_set = *cursor.RecordSet;
  record_set.SetValid(false);
  // Taken before the scan: a change that lands meanwhile makes the set
  // look older than it is, never newer.
  record_set.CollectedAt = CurrentRecordSetSource();
  record_set.OrderedByIndex = cursor.HasIndex();
  record_set.TuneGrowth();
  if (GetTableRecordCount() == 0) return;
  // The scan moves the cursor and reads records through its buffer. The guard brings the position
  // back, and the scan gets a work buffer so that the caller's record, possibly in the middle of
  // an edit, is not overwritten.
  PositionGuard position(cursor);
  std::uint8_t* saved_buffer = cursor.RecordBuffer;
  QBXMemPtr work = MakeQBXMem(static_cast<std::size_t>(cursor.RecordBufferSize), true);
  std::memset(work.get(), 0, static_cast<std::size_t>(cursor.RecordBufferSize));
  cursor.RecordBuffer = work.get();
  // The scan has to begin before the first record, wherever the cursor stood.
  cursor.AtBOF = true;
  cursor.AtEOF = false;
  try {
    Search(cursor, {.record_set = &record_set, .already_read_locked = true});
  } catch (...) {
    cursor.RecordBuffer = saved_buffer;
    throw;
  }
  cursor.RecordBuffer = saved_buffer;
  // A scan that left the set collecting keeps collecting once it is valid.
  const bool collect = record_set.Collect;
  record_set.SetValid(true);
  record_set.Collect = collect;
}

TQBXRecordSetSource TQBXTableData::CurrentRecordSetSource() {
  return {RecordChangeCount(), PeekStoreStateCounter()};
}

// The change count must be equal, while the state counter may have moved on as long as
// OnlyOwnCommitsSince accepts it.
bool TQBXTableData::IsRecordSetSourceCurrent(const TQBXRecordSetSource& source) {
  return source.record_changes == RecordChangeCount() && OnlyOwnCommitsSince(source.state_counter);
}

// Tests the record in the cursor's buffer, so it must be loaded first. Only the leading fields
// given for each bound are compared: a range on the first column of a two-column index ignores the
// second. With a start key of 10, a record of 10 compares as 0, which is inside an inclusive range
// and outside an exclusive one.
bool TQBXTableData::IsInRange(TQBXCursor& cursor) {
  if (cursor.RangeStartKey == nullptr && cursor.RangeEndKey == nullptr) return true;
  if (IndexManager() == nullptr) throw EQBXException::Create(10380, "Nil pointer occured");
  TQBXIndex& index = IndexManager()->GetIndex(cursor.IndexObjectID);
  if (cursor.RangeStartKey != nullptr) {
    const int c = index.CompareKeys(cursor.RecordBuffer, cursor.RangeStartKey,
                                    cursor.RangeStartFieldCount);
    if (cursor.RangeStartExclusive ? c <= 0 : c < 0) return false;
  }
  if (cursor.RangeEndKey != nullptr) {
    const int c = index.CompareKeys(cursor.RecordBuffer, cursor.RangeEndKey,
                                    cursor.RangeEndFieldCount);
    if (cursor.RangeEndExclusive ? c >= 0 : c > 0) return false;
  }
  return true;
}

// The range, the filter text, the filter expression and the callback must all accept the record,
// and the first refusal ends the test. The callback comes last, so it sees only records that
// passed the rest.
bool TQBXTableData::RecordMatchesCursor(TQBXCursor& cursor) {
  if (!IsInRange(cursor)) return false;
  for (TQBXExpression* expression : {cursor.FilterTextExpression.get(), cursor.FilterExpression.get()}) {
    if (expression == nullptr || expression->IsEmpty()) continue;
    // Bound anew each time, because the cursor's buffer is switched during reads such as the
    // building of a record set.
    expression->SetRecordBuffer(cursor.RecordBuffer);
    if (!expression->EvaluateBoolean()) return false;
  }
  if (cursor.OnFilterRecord) return cursor.OnFilterRecord(cursor.RecordBuffer);
  return true;
}

// When nothing is found, or the search or the read throws, the guard puts the cursor back where it
// was.
bool TQBXTableData::LocateRecord(TQBXCursor& cursor, TQBXExpression* expression) {
  if (expression == nullptr) throw EQBXException::Create(11375, "Nil pointer occured");
  std::lock_guard<std::recursive_mutex> guard(lock_);
  PositionGuard position(cursor);
  TQBXRecordID found_at;
  if (!Search(cursor, {.expression = expression, .out_position = &found_at})) {
    return false;
  }
  cursor.AtBOF = cursor.AtEOF = false;
  cursor.RecordID = found_at;
  GetRecord(cursor, kGetCurrent);
  position.Keep();
  return true;
}

// Searches with the key held in the cursor, on the cursor's index. On success only the position
// and flags are set: unlike LocateRecord, it does not read the record into the buffer.
bool TQBXTableData::GotoKey(TQBXCursor& cursor, SearchCondition condition_type) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  PositionGuard position(cursor);
  TQBXScanSearchCondition key;
  key.ConditionType = condition_type;
  key.KeyRecordBuffer = cursor.GotoKeyBuffer;
  key.KeyFieldCount = cursor.GotoKeyFieldCount;
  key.IndexID = cursor.IndexObjectID;
  TQBXRecordID found_at;
  if (!Search(cursor, {.extra_condition = &key, .out_position = &found_at})) return false;
  cursor.AtBOF = cursor.AtEOF = false;
  cursor.RecordID = found_at;
  position.Keep();
  return true;
}

// Expects the inserted record in the cursor's buffer and a record set already present. A record
// that the filters or range exclude is not shown: the cursor returns to the saved position.
void TQBXTableData::RepositionAfterInsert(TQBXCursor& cursor, const TQBXCursorPosition& saved) {
  if (!RecordMatchesCursor(cursor)) {
    cursor.RestorePosition(saved);
    // The buffer still holds the inserted record, so the one at the restored position is read
    // again. At either end there is none to read.
    if (!cursor.AtBOF && !cursor.AtEOF) GetRecord(cursor, kGetCurrent);
    return;
  }
  if (cursor.HasIndex()) {
    RefreshRecordSetPosition(cursor);
  } else {
    // Without an index a new record goes last, so no neighbour has to be looked for.
    cursor.RecordSet->InsertPosition(cursor.RecordID, TQBXRecordID{},
                                     TQBXRecordBitmap::InsertPlace::kAtEnd);
  }
}

// Finds the record's place by walking the index backwards to the nearest record the cursor would
// show. If the order is 3, 7, 9, 12, the record is 9 and the filter refuses 7, then 9 goes in
// after 3. If no earlier record matches, it goes to the front.
void TQBXTableData::RefreshRecordSetPosition(TQBXCursor& cursor) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const std::size_t size = static_cast<std::size_t>(CalcRecordSize());
  std::uint8_t* shared = SharedRecordBuffer();
  if (shared == nullptr) throw EQBXException::Create(10016, "Nil pointer occured");
  // The walk reads into the cursor's buffer, because RecordMatchesCursor tests that buffer. The
  // record is therefore kept aside and copied back on both the normal way out and the failing one.
  std::memcpy(shared, cursor.RecordBuffer, size);
  const TQBXRecordID position = cursor.RecordID;
  bool after_found = false;
  TQBXRecordID after;
  try {
    CurrentSessionID = CursorSessionID(cursor);
    TQBXGetRecordRequest request = CursorRequest(cursor, kGetPrior);
    request.AtBOF = request.AtEOF = 0;
    for (;;) {
      // The same request is used again, so each pass steps back from the record the last one
      // reached.
      ReadRecord(request.SessionID, request);
      if (request.Result != kGetRecordOk) break;
      if (RecordMatchesCursor(cursor)) {
        after = request.Position();
        after_found = true;
        break;
      }
    }
  } catch (...) {
    std::memcpy(cursor.RecordBuffer, shared, size);
    throw;
  }
  std::memcpy(cursor.RecordBuffer, shared, size);
  cursor.RecordSet->InsertPosition(position, after,
                                   after_found ? TQBXRecordBitmap::InsertPlace::kAfter
                                               : TQBXRecordBitmap::InsertPlace::kAtFront);
}

// An updated record that still matches keeps its place unless its index key changed. One that no
// longer matches leaves the set, and the cursor moves to a neighbour.
void TQBXTableData::RepositionAfterUpdate(TQBXCursor& cursor) {
  const bool matches = RecordMatchesCursor(cursor);
  if (matches) {
    if (!cursor.HasIndex()) return;
    if (IndexManager()->CompareRecordKeys(cursor.IndexObjectID, cursor.RecordBuffer, 0,
                                          cursor.OldRecordBuffer) == 0) {
      return;
    }
    // The old entry goes first, so that the record is not in the set twice.
    cursor.RecordSet->RemovePosition(cursor.RecordID);
    RefreshRecordSetPosition(cursor);
    return;
  }
  const TQBXRecordID old_position = cursor.RecordID;
  // The step is taken while the record is still a member, because the set needs it as the starting
  // point. When there is no next record, the cursor falls back to the one before.
  if (GetRecord(cursor, kGetNext) != kGetRecordOk) GetRecord(cursor, kGetPrior);
  cursor.RecordSet->RemovePosition(old_position);
}

}  // namespace qbx
