// The four scans of a table search and the test of what the driving
// conditions leave open. Candidates are read into the table's shared record
// buffer; the residual test evaluates what the driving scan does not already
// guarantee.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/record_id_array.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/search/table_candidate_reads.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/search/table_search_scan.h"

namespace qbx {

namespace {

// The most positions whose list a table keeps for its next range.
constexpr std::size_t kKeptRangeIds = 4096;

// Asks for the record at the cursor's position. The index scans reuse the request for their
// candidates by setting a new position; the buffer is only pointed to, so it must outlive the
// request.
TQBXGetRecordRequest CurrentRecordRequest(const TQBXSearchScan& scan, std::int32_t index_id,
                                          std::uint8_t* buffer) {
  TQBXGetRecordRequest request;
  request.SessionID = scan.session;
  request.Direction = kGetCurrent;
  request.IndexID = index_id;
  request.SetPosition(scan.cursor->RecordID);
  request.RecordBuffer = buffer;
  return request;
}

// Never returns, and callers count on that: they go on as if the key or record had been found. The
// code tells the call sites apart.
void RaiseNotInIndex(std::int32_t code, std::int32_t index_id, const TQBXRecordID& position) {
  throw EQBXException::CreateFmt(code, "Cannot find record position in index %d, RecordID = %d %d",
                                 {index_id, position.PageNo, static_cast<std::int32_t>(position.PageItemNo)});
}

}  // namespace

// Points the expressions at the shared record buffer first, because the scans read their
// candidates there. Then the driving condition picks the scan: none means key disjunction or full
// scan, a cursor without an index wants storage order, and otherwise it matters whether the
// driving index is the cursor's own. True means a single position was found; a search that
// collects into a record set returns false.
bool TQBXTableData::RunSearch(TQBXSearchScan& scan) {
  for (std::int32_t n = 0; n < scan.conditions->Count(); ++n) {
    TQBXExpression* expression = (*scan.conditions)[n].Expression;
    if ((*scan.conditions)[n].ConditionType == SearchCondition::kNone && expression != nullptr) {
      expression->SetRecordBuffer(SharedRecordBuffer());
    }
  }
  if (scan.start < 0) return ScanKeyDisjunction(scan) ? false : ScanAllRecords(scan);
  if (scan.start >= scan.conditions->Count()) {
    throw EQBXException::CreateFmt(10382, "Invalid condition number = %d, count = %d",
                                   {scan.start, scan.conditions->Count()});
  }
  if (!scan.cursor->HasIndex()) return ScanIndexForStorageOrder(scan);
  if ((*scan.conditions)[scan.start].IndexID == scan.cursor->IndexObjectID) {
    return ScanCursorIndex(scan);
  }
  return ScanOtherIndex(scan);
}

// Must leave out the same conditions as RecordMatchesConditions: one missed here would let records
// through untested. False lets a scan on the cursor's index or in storage order take the index
// entries without reading the records.
bool TQBXTableData::NeedsResidualTest(const TQBXSearchScan& scan) const {
  if (scan.cursor->OnFilterRecord) return true;
  for (std::int32_t n = 0; n < scan.conditions->Count(); ++n) {
    if (n == scan.start || n == scan.end) continue;
    const TQBXScanSearchCondition& condition = (*scan.conditions)[n];
    if (condition.ConditionType != SearchCondition::kNone) return true;
    if (condition.Expression != nullptr && !condition.Expression->IsEmpty()) return true;
  }
  return false;
}

// Expects the candidate in the shared record buffer. With no driving condition start and end are
// negative and nothing is skipped. The filter handler comes last, so it sees only records that
// passed the conditions.
bool TQBXTableData::RecordMatchesConditions(TQBXSearchScan& scan) {
  const std::uint8_t* record = SharedRecordBuffer();
  for (std::int32_t n = 0; n < scan.conditions->Count(); ++n) {
    if (n == scan.start || n == scan.end) continue;
    const TQBXScanSearchCondition& condition = (*scan.conditions)[n];
    if (condition.ConditionType != SearchCondition::kNone) {
      if (!KeyMatchesCondition(condition, record)) return false;
    } else if (condition.Expression != nullptr && !condition.Expression->IsEmpty()) {
      if (!condition.Expression->EvaluateBoolean()) return false;
    }
  }
  if (scan.cursor->OnFilterRecord) return scan.cursor->OnFilterRecord(record);
  return true;
}

bool TQBXTableData::KeyMatchesCondition(const TQBXScanSearchCondition& condition,
                                        const std::uint8_t* record) {
  // The record goes first, so the sign tells where it lies relative to the condition's key: a
  // record key 7 against "greater than 5" gives a positive c and passes.
  const int c = ConditionIndex(condition.IndexID, 20058)
                    .CompareKeys(record, static_cast<const std::uint8_t*>(condition.KeyRecordBuffer),
                                 condition.KeyFieldCount);
  switch (condition.ConditionType) {
    case SearchCondition::kEqual: return c == 0;
    case SearchCondition::kLess: return c < 0;
    case SearchCondition::kGreater: return c > 0;
    case SearchCondition::kLessOrEqual: return c <= 0;
    case SearchCondition::kGreaterOrEqual: return c >= 0;
    default: return true;
  }
}

// Reads without a driving index, in the order of the cursor's index or, with IndexID -1, in
// storage order. A single search stops at the first match in its direction; a record set takes the
// matches up to the end.
bool TQBXTableData::ScanAllRecords(TQBXSearchScan& scan) {
  TQBXCursor& cursor = *scan.cursor;
  if (scan.record_set != nullptr && scan.conditions->Count() == 0 && !cursor.OnFilterRecord) {
    if (!MemoryTable && !TemporaryTable) scan.record_set->Collect = true;
    return false;
  }
  TQBXGetRecordRequest request;
  request.SessionID = scan.session;
  request.IndexID = cursor.IndexObjectID;
  request.SetPosition(cursor.RecordID);
  request.Direction = scan.forward ? kGetNext : kGetPrior;
  // At most one flag is set: a forward scan from the edge starts before the first record, a
  // backward one after the last, and off the edge the cursor's position is the start.
  request.AtBOF = scan.forward && scan.from_edge ? 1 : 0;
  request.AtEOF = !scan.forward && scan.from_edge ? 1 : 0;
  request.RecordBuffer = SharedRecordBuffer();
  // A record set keeps positions only: a candidate is read as far as its
  // conditions look, so that strings nothing tests are not fetched, and not
  // at all when they turn it down where it is stored. Only in storage order:
  // a walk through an index may look at the record's key.
  const TQBXCandidateReads reads(scan, FieldDefs().GetCount(),
                                 scan.record_set != nullptr && request.IndexID == -1, request);
  TQBXFieldsToReadScope limit(RecordManager(), request.RecordBuffer, reads.Fields());
  // The search holds the table's critical section and read lock, so the
  // pages read stay as they are until it ends; an OnFilterRecord handler
  // may change the table, so with one every read takes its pages anew.
  TQBXScanPagesScope keep(cursor.OnFilterRecord ? nullptr : RecordManager(), scan.session);
  bool found = false;
  // Whether to go on after the record just read.
  auto take = [&] {
    // The result means go on, not matched: a rejected record returns true as well, and only a
    // single search that has its match returns false.
    if (!reads.HeldWhereStored() && !RecordMatchesConditions(scan)) return true;
    if (scan.record_set == nullptr) {
      found = true;
      return false;
    }
    scan.record_set->AddPosition(request.Position());
    return true;
  };
  if (scan.forward && request.IndexID == -1 && RecordManager() != nullptr &&
      IndexManager() != nullptr) {
    // In storage order the manager hands over the records a page at a time;
    // a table without managers fails in ReadRecord as before.
    RecordManager()->VisitRecordsForward(request, take, reads.SkipTest());
  } else {
    for (;;) {
      ReadRecord(scan.session, request);
      if (request.Result != kGetRecordOk || !take()) break;
    }
  }
  if (found && scan.out_position != nullptr) *scan.out_position = request.Position();
  return found;
}

// Entries arrive in the cursor's own order, so the first match is the answer and a record set
// needs no sorting.
bool TQBXTableData::ScanCursorIndex(TQBXSearchScan& scan) {
  const bool residual = NeedsResidualTest(scan);
  TQBXGetRecordRequest request =
      CurrentRecordRequest(scan, scan.cursor->IndexObjectID, SharedRecordBuffer());
  TQBXIndex& index = ConditionIndex(scan.cursor->IndexObjectID, 20058);
  std::unique_ptr<TQBXIndexScanState> state = index.CreateScanState();
  // Reads the cursor's record into the shared buffer, which the first ScanNext is given together
  // with its id. If it cannot be read, the search ends without a result.
  if (!scan.from_edge) {
    ReadRecord(scan.session, request);
    if (request.Result != kGetRecordOk) return false;
  }
  bool found = false;
  bool first = true;
  // Off the edge the index places the scan after this record's entry.
  TQBXRecordID id = scan.cursor->RecordID;
  while (index.ScanNext(scan.session, first ? scan.from_edge : false, state.get(), id,
                        SharedRecordBuffer(), scan.Start(), scan.End(), scan.forward)) {
    // Cleared before any continue, so that a rejected entry does not make the next call start at
    // the edge again.
    first = false;
    if (residual) {
      request.Direction = kGetCurrent;
      request.AtBOF = request.AtEOF = 0;
      request.SetPosition(id);
      ReadRecord(scan.session, request);
      if (request.Result != kGetRecordOk || !RecordMatchesConditions(scan)) continue;
    }
    if (scan.record_set == nullptr) {
      found = true;
      break;
    }
    scan.record_set->AddPosition(id);
  }
  if (found && scan.out_position != nullptr) *scan.out_position = id;
  return found;
}

// Entries come in key order while the cursor moves in storage order, so a single search walks the
// whole range and keeps the nearest position beyond the cursor. Forward from item 5 of a page,
// entries 9, 3 and 7 of that page give 9, then a skip, then 7, which is the result.
bool TQBXTableData::ScanIndexForStorageOrder(TQBXSearchScan& scan) {
  const bool residual = NeedsResidualTest(scan);
  const TQBXScanSearchCondition& start = (*scan.conditions)[scan.start];
  TQBXIndex& index = ConditionIndex(start.IndexID, 20058);
  if (scan.record_set != nullptr && !scan.stop_at_first && !residual) {
    // Every entry of the range is a member: the index hands them over at once.
    std::vector<TQBXRecordID> members = std::move(spare_range_ids_);
    // The kept list may still hold the last range's positions; clearing drops them but keeps the
    // capacity for reuse.
    members.clear();
    index.CollectRange(scan.session, scan.Start(), scan.End(), scan.forward, members);
    AddInStorageOrder(scan, members);
    // A list grown by a large range goes back to the heap.
    if (members.capacity() <= kKeptRangeIds) spare_range_ids_ = std::move(members);
    return false;
  }
  TQBXGetRecordRequest request = CurrentRecordRequest(scan, -1, SharedRecordBuffer());
  std::unique_ptr<TQBXIndexScanState> state = index.CreateScanState();
  const TQBXRecordID cursor_position = scan.cursor->RecordID;
  std::vector<TQBXRecordID> matches;  // for the record set, in scan order
  bool found = false;
  TQBXRecordID best;
  bool first = true;
  TQBXRecordID id;
  // The scan starts at the edge of the range whatever from_edge says, as the cursor's place in
  // storage says nothing about its place in this index; the comparison with cursor_position below
  // does that job.
  while (index.ScanNext(scan.session, first, state.get(), id, SharedRecordBuffer(), scan.Start(),
                        scan.End(), scan.forward)) {
    first = false;
    if (residual) {
      request.SetPosition(id);
      ReadRecord(scan.session, request);
      if (request.Result != kGetRecordOk || !RecordMatchesConditions(scan)) continue;
    }
    if (scan.stop_at_first) {
      best = id;
      found = true;
      break;
    }
    if (scan.record_set != nullptr) {
      matches.push_back(id);
      continue;
    }
    if (!scan.from_edge) {
      const int from_cursor = ComparePositions(id, cursor_position);
      if (scan.forward ? from_cursor <= 0 : from_cursor >= 0) continue;
    }
    const int from_best = found ? ComparePositions(id, best) : 0;
    if (!found || (scan.forward ? from_best < 0 : from_best > 0)) {
      best = id;
      found = true;
    }
  }
  if (scan.record_set != nullptr && !scan.stop_at_first) {
    AddInStorageOrder(scan, matches);
    return false;
  }
  if (found && scan.out_position != nullptr) *scan.out_position = best;
  return found;
}

// KeepScanOrder leaves the matches in index order; otherwise the caller's list itself is sorted.
void TQBXTableData::AddInStorageOrder(TQBXSearchScan& scan, std::vector<TQBXRecordID>& matches) {
  // Sorted before they enter the set, so that its lookups stay current.
  if (!scan.cursor->KeepScanOrder) scan.record_set->Items().SortInItemOrder(matches);
  scan.record_set->AddPositions(matches);
}

// Scans one index but answers in the order of another: matches are looked up in the cursor's
// index, and the key paths found there are compared to find the nearest entry beyond the cursor or
// to sort the record set. With stop_at_first the first match is taken and no path is needed.
bool TQBXTableData::ScanOtherIndex(TQBXSearchScan& scan) {
  const bool residual = NeedsResidualTest(scan);
  const std::int32_t cursor_index_id = scan.cursor->IndexObjectID;
  TQBXIndex& cursor_index = ConditionIndex(cursor_index_id, 20058);
  TQBXIndex& index = ConditionIndex((*scan.conditions)[scan.start].IndexID, 20058);
  std::uint8_t* buffer = SharedRecordBuffer();
  TQBXGetRecordRequest request = CurrentRecordRequest(scan, cursor_index_id, buffer);
  std::unique_ptr<TQBXIndexScanState> state = index.CreateScanState();
  std::unique_ptr<TQBXIndexKeyPath> cursor_path = cursor_index.CreateKeyPath();
  const TQBXRecordID cursor_position = scan.cursor->RecordID;
  if (!scan.from_edge) {
    ReadRecord(scan.session, request);
    if (request.Result != kGetRecordOk) RaiseNotInIndex(10387, cursor_index_id, cursor_position);
    // A read that lands on another record would give a wrong starting path, so it raises as well.
    if (!(request.Position() == cursor_position)) {
      RaiseNotInIndex(10415, cursor_index_id, cursor_position);
    }
    if (!cursor_index.FindKey(scan.session, cursor_position, *cursor_path, buffer)) {
      RaiseNotInIndex(10386, cursor_index_id, cursor_position);
    }
  }
  request.IndexID = -1;
  std::vector<TQBXRecordID> positions;
  std::vector<std::unique_ptr<TQBXIndexKeyPath>> paths;
  std::unique_ptr<TQBXIndexKeyPath> best_path;
  TQBXRecordID best;
  bool found = false;
  bool first = true;
  TQBXRecordID id;
  while (index.ScanNext(scan.session, first, state.get(), id, buffer, scan.Start(), scan.End(),
                        scan.forward)) {
    first = false;
    request.Direction = kGetCurrent;
    request.AtBOF = request.AtEOF = 0;
    request.SetPosition(id);
    // Read even without a residual test, because FindKey below looks for the entry with the record
    // in this buffer.
    ReadRecord(scan.session, request);
    if (request.Result != kGetRecordOk) continue;
    if (residual && !RecordMatchesConditions(scan)) continue;
    if (scan.stop_at_first) {
      best = id;
      found = true;
      break;
    }
    if (scan.record_set != nullptr) {
      // Both lists grow together; entry n of one belongs to entry n of the other.
      positions.push_back(id);
      paths.push_back(KeyPathOfRead(cursor_index, scan, id));
      continue;
    }
    std::unique_ptr<TQBXIndexKeyPath> path = cursor_index.CreateKeyPath();
    if (!cursor_index.FindKey(scan.session, id, *path, buffer)) {
      RaiseNotInIndex(10432, cursor_index_id, id);
    }
    if (!scan.from_edge) {
      const int from_cursor = cursor_index.CompareKeyPaths(path.get(), cursor_path.get());
      if (scan.forward ? from_cursor <= 0 : from_cursor >= 0) continue;
    }
    const int from_best = found ? cursor_index.CompareKeyPaths(path.get(), best_path.get()) : 0;
    if (!found || (scan.forward ? from_best < 0 : from_best > 0)) {
      best = id;
      // Moved only after the comparisons, as path is empty afterwards; best and best_path change
      // together.
      best_path = std::move(path);
      found = true;
    }
  }
  if (scan.record_set != nullptr && !scan.stop_at_first) {
    AddInKeyOrder(scan, positions, paths, cursor_index);
    return false;
  }
  if (found && scan.out_position != nullptr) *scan.out_position = best;
  return found;
}

// The record of id must be the last one read into the shared buffer, which is handed to FindKey
// with it. The caller owns the path.
std::unique_ptr<TQBXIndexKeyPath> TQBXTableData::KeyPathOfRead(TQBXIndex& cursor_index,
                                                               const TQBXSearchScan& scan,
                                                               const TQBXRecordID& id) {
  std::unique_ptr<TQBXIndexKeyPath> path = cursor_index.CreateKeyPath();
  if (!cursor_index.FindKey(scan.session, id, *path, SharedRecordBuffer())) {
    RaiseNotInIndex(11331, scan.cursor->IndexObjectID, id);
  }
  return path;
}

void TQBXTableData::AddInKeyOrder(TQBXSearchScan& scan, std::vector<TQBXRecordID>& positions,
                                  std::vector<std::unique_ptr<TQBXIndexKeyPath>>& paths,
                                  TQBXIndex& cursor_index) {
  const bool by_key = !scan.cursor->KeepScanOrder;
  if (by_key && positions.size() > 1) {
    SortByIndexKeys(positions, paths, cursor_index, 0, static_cast<std::int32_t>(positions.size()) - 1);
  }
  for (const TQBXRecordID& position : positions) scan.record_set->AddPosition(position);
  // The set is now ordered by key, not by position, so it must not be taken as sorted.
  if (by_key) scan.record_set->Items().sorted = false;
}

// A quicksort in place that swaps positions and paths together, so they stay paired. Keys 30, 10,
// 20 have pivot 10: the first pass swaps 30 and 10 and ends with i = 1 and j = 0, and the call for
// 1 to 2 swaps 30 and 20.
void TQBXTableData::SortByIndexKeys(std::vector<TQBXRecordID>& positions,
                                    std::vector<std::unique_ptr<TQBXIndexKeyPath>>& paths,
                                    TQBXIndex& index, std::int32_t lo, std::int32_t hi) {
  if (positions.size() < 2) return;
  std::int32_t i = lo;
  std::int32_t j = hi;
  // Points at the path object, which stays put when the swaps exchange the owning pointers.
  const TQBXIndexKeyPath* pivot = paths[static_cast<std::size_t>((lo + hi) / 2)].get();
  do {
    while (index.CompareKeyPaths(paths[i].get(), pivot) < 0 && i < hi) ++i;
    while (index.CompareKeyPaths(paths[j].get(), pivot) > 0 && j > 0) --j;
    // Equality counts too: when i and j meet, both still step on, which ends the loop.
    if (j >= i) {
      std::swap(paths[i], paths[j]);
      std::swap(positions[i], positions[j]);
      ++i;
      --j;
    }
  } while (j >= i);
  if (lo < j) {
    // The left part would be the same range again and the recursion would not end, so this raises.
    if (j == hi) {
      throw EQBXException::CreateFmt(
          11330, "Sorting error in TQBXRecordIDArray: Hi = %d, Lo = %d, iHi = %d, iLo = %d, ItemCount = %d",
          {j, i, hi, lo, static_cast<std::int32_t>(positions.size())});
    }
    SortByIndexKeys(positions, paths, index, lo, j);
  }
  if (i < hi) SortByIndexKeys(positions, paths, index, i, hi);
}

}  // namespace qbx
