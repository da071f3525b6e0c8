// B-tree index: key maintenance, uniqueness, record numbers, range scans and
// range estimates over the tree operations.
#include "engine/storage/btree_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/cursor.h"
#include "engine/core/exception.h"
#include "engine/core/session.h"

namespace qbx {
namespace {

// A cursor without a registered session works as session -1.
std::int32_t SessionOf(const TQBXCursor& cursor) {
  return cursor.Session != nullptr ? cursor.Session->SessionID : -1;
}

// Views a record id as the raw bytes the tree operations read and write. It relies on the id's
// leading bytes having the same layout as a reference stored on a page, as GetRecordByRecNo copies
// stored bytes straight into one.
std::uint8_t* AsReference(TQBXRecordID& id) { return reinterpret_cast<std::uint8_t*>(&id); }
const std::uint8_t* AsReference(const TQBXRecordID& id) {
  return reinterpret_cast<const std::uint8_t*>(&id);
}

}  // namespace

// Root page and temporary flag are set explicitly after Assign, so they match the given definition
// whatever Assign itself copies. The key layout is then built from the index's own copy, and must
// be ready before a key is made or compared.
void TQBXBTreeIndex::OpenIndex(const TQBXIndexDef& definition, const TQBXFieldDefs* fields) {
  definition_.Assign(definition);
  definition_.RootPage = definition.RootPage;
  definition_.Temporary = definition.Temporary;
  keys_.Init(definition_, fields);
}

// OpenIndex has to come first, since it overwrites the root page with the one in the definition.
// The new root is then stored both here and in the caller's definition, which keeps the two in
// step.
void TQBXBTreeIndex::CreateEmptyIndex(std::int32_t session, TQBXIndexDef& definition,
                                      const TQBXFieldDefs* fields) {
  OpenIndex(definition, fields);
  BTreeOperations ops = Operations(session);
  definition_.RootPage = ops.CreateRoot();
  definition.RootPage = definition_.RootPage;
}

void TQBXBTreeIndex::DropIndex(std::int32_t session) {
  // A root page of -1 means that the index has no tree; the methods here test for it before they
  // use the tree.
  if (definition_.RootPage == -1) return;
  BTreeOperations ops = Operations(session);
  ops.DropPages(definition_.RootPage);
}

// Steps in key order, then lets the record manager load the record found. Unless the request
// stands at BOF or EOF, RecordBuffer must still hold the record at Position(), because its key is
// rebuilt from that buffer to find the entry to step from.
void TQBXBTreeIndex::GetRecord(std::int32_t session, TQBXGetRecordRequest& request,
                               TQBXBaseRecordManager& records) {
  if (request.Direction == kGetCurrent) {
    throw EQBXException::Create(20053, "Invalid get record mode for index: grmCurrent");
  }
  if (definition_.RootPage == -1) {
    request.Result = kGetRecordEOF;
    return;
  }
  BTreeOperations ops = Operations(session);
  TQBXKeyPath path;
  bool found;
  bool moved = true;
  // From BOF or EOF the first or last entry is itself the answer, so no step follows and moved
  // stays true.
  if (request.AtBOF) {
    found = ops.First(definition_.RootPage, path);
  } else if (request.AtEOF) {
    found = ops.Last(definition_.RootPage, path);
  } else {
    found = FindKey(session, request.Position(), path, request.RecordBuffer);
    if (found) {
      moved = request.Direction == kGetNext ? ops.NextKeyPath(path) : ops.PriorKeyPath(path);
    }
  }
  // Either the tree has no entries, or the entry of the current record was not found; the end
  // flags stay as they were.
  if (!found) {
    request.Result = kGetRecordNone;
    return;
  }
  // The step ran off the index: forward gives EOF and backward BOF, with the other flag cleared,
  // so the next request starts from that end.
  if (!moved) {
    const bool next = request.Direction == kGetNext;
    request.Result = next ? kGetRecordEOF : kGetRecordBOF;
    request.AtEOF = next ? 1 : 0;
    request.AtBOF = next ? 0 : 1;
    return;
  }
  TQBXRecordID id;
  ops.ReadReference(path, AsReference(id));
  request.Result = kGetRecordOk;
  request.AtBOF = 0;
  request.AtEOF = 0;
  request.SetPosition(id);
  const std::uint8_t direction = request.Direction;
  // The index has already chosen the record, so the record manager must read exactly this position
  // and not step in storage order. The caller's direction is put back on both the normal and the
  // exception path.
  request.Direction = kGetCurrent;
  try {
    records.GetRecord(request);
  } catch (...) {
    request.Direction = direction;
    throw;
  }
  request.Direction = direction;
}

// Searches for key and record id together, which tells apart entries with equal keys. The record
// must hold the values its entry was made from; with changed key values the entry is not found.
bool TQBXBTreeIndex::FindKey(std::int32_t session, const TQBXRecordID& id, TQBXKeyPath& path,
                             const std::uint8_t* record) {
  path.Clear();
  if (definition_.RootPage == -1) return false;
  QBXMemPtr key = keys_.AllocKey();
  keys_.MakeKey(record, key.get());
  BTreeOperations ops = Operations(session);
  return ops.FindKeyPath(definition_.RootPage, key.get(), path, AsReference(id));
}

int TQBXBTreeIndex::CompareKeyPaths(const TQBXKeyPath* path1, const TQBXKeyPath* path2) const {
  if (path1 == nullptr) throw EQBXException::Create(10384, "Nil pointer occured");
  if (path2 == nullptr) throw EQBXException::Create(10385, "Nil pointer occured");
  return TQBXKeyPath::Compare(*path1, *path2);
}

// Counts the entries up to the record by walking the leaf chain to the left, so the cost grows
// with the number of leaves before it. For entry 2 of a leaf preceded by leaves of 10 and 7
// entries the result is 3 + 7 + 10 = 20. A record without an entry gives -1.
std::int64_t TQBXBTreeIndex::GetRecNo(std::int32_t session, const TQBXRecordID& id,
                                      const std::uint8_t* record) {
  TQBXKeyPath path;
  if (!FindKey(session, id, path, record)) return -1;
  std::int64_t position = path.Last().entry + 1;
  std::int32_t page_no;
  {
    // The inner block ends this page handle before the prior leaf is fetched, so one handle is
    // held at a time.
    HeldBTreePage leaf(pages_, pages_.GetPage(session, path.Last().page_no, check_), keys_);
    page_no = leaf->GetPriorPage();
  }
  while (page_no != -1) {
    HeldBTreePage prior(pages_, pages_.GetPage(session, page_no, check_), keys_);
    position += prior->GetEntryCount();
    page_no = prior->GetPriorPage();
  }
  return position;
}

// The reverse of GetRecNo: walks from the leftmost leaf until the leaf holding the nth entry,
// counted from 1. With leaves of 10 and 7 entries, n = 12 passes the first leaf and takes entry 12
// - 10 - 1 = 1 of the second.
TQBXRecordID TQBXBTreeIndex::GetRecordByRecNo(std::int32_t session, std::int64_t n) {
  BTreeOperations ops = Operations(session);
  TQBXKeyPath path;
  if (definition_.RootPage == -1 || !ops.First(definition_.RootPage, path)) {
    throw EQBXException::Create(20074, "Cannot retreive record from empty index");
  }
  std::int64_t before = 0;  // entries on the leaves already passed
  // An n below 1 does not enter the loop and ends in the same error as one beyond the last entry.
  for (std::int32_t page_no = path.Last().page_no; page_no != -1 && n >= 1;) {
    HeldBTreePage leaf(pages_, pages_.GetPage(session, page_no, check_), keys_);
    const std::int32_t count = leaf->GetEntryCount();
    if (n <= before + count) {
      TQBXRecordID id;
      std::memcpy(AsReference(id), leaf->ReferenceAt(static_cast<std::int32_t>(n - before - 1)), 6);
      return id;
    }
    before += count;
    page_no = leaf->GetNextPage();
  }
  throw EQBXException::Create(20075, "Cannot set RecNo greater than RecordCount");
}

// The condition's values come as a record buffer, from which a full key is built; the scope then
// limits comparison to the leading KeyFieldCount columns. Thus a condition on one column can match
// many entries of a wider index, and the forward flag decides which of them the path ends on.
bool TQBXBTreeIndex::SeekCondition(BTreeOperations& ops, bool forward, TQBXKeyPath& path,
                                   const TQBXScanSearchCondition& condition) {
  QBXMemPtr key = keys_.AllocKey();
  keys_.MakeKey(static_cast<const std::uint8_t*>(condition.KeyRecordBuffer), key.get());
  CompareColumnScope scope(keys_, condition.KeyFieldCount);
  return ops.Seek(definition_.RootPage, forward, path, condition.ConditionType, key.get());
}

// Sets state.current for ScanNext. For a first call it is the entry to deliver; for a resumed scan
// it is the entry to step away from, unless deliver_without_step is set.
bool TQBXBTreeIndex::PositionScan(std::int32_t session, BTreeOperations& ops, bool first,
                                  TQBXBTreeScanState& state, const TQBXRecordID& id,
                                  const std::uint8_t* record, const TQBXScanSearchCondition* start,
                                  bool forward) {
  TQBXKeyPath& current = *state.current;
  state.deliver_without_step = false;
  if (definition_.RootPage == -1) return false;
  if (start == nullptr) {
    if (first) {
      return forward ? ops.First(definition_.RootPage, current)
                     : ops.Last(definition_.RootPage, current);
    }
    return FindKey(session, id, current, record);
  }
  if (!SeekCondition(ops, forward, current, *start)) return false;
  if (first) return true;
  // Resuming after a given record: continue behind it, or at the range's
  // start when the record lies before the range.
  TQBXKeyPath located;
  if (!FindKey(session, id, located, record)) return false;
  const int order = TQBXKeyPath::Compare(located, current);
  // Forward, with the range starting at entry 5: a record at entry 2 moves current back to 4, so
  // the step in ScanNext lands on 5. A record at entry 7 becomes current itself, and the step
  // gives 8. A backward scan mirrors this.
  if (forward ? order < 0 : order > 0) {
    const bool moved = forward ? ops.PriorKeyPath(current) : ops.NextKeyPath(current);
    // At the very first entry there is nothing to step back to: offer the
    // seek result itself instead of stepping past it.
    if (!moved) state.deliver_without_step = true;
  } else {
    current = located;
  }
  return true;
}

// Fixes the last entry of the range once, so later steps need only a path comparison. Without a
// start condition the scan is unbounded and end is not looked at. With a start but no end, the
// start condition bounds both sides: for "equal to 5" the opposite seek finds the last entry with
// 5.
bool TQBXBTreeIndex::SetScanEnd(BTreeOperations& ops, TQBXBTreeScanState& state,
                                const TQBXScanSearchCondition* start,
                                const TQBXScanSearchCondition* end, bool forward) {
  state.end_path.reset();
  if (start == nullptr) return true;
  auto end_path = CreateKeyPath();
  // The last entry in scan direction that meets the end condition.
  if (!SeekCondition(ops, !forward, *end_path, end != nullptr ? *end : *start)) return false;
  state.end_path = std::move(end_path);
  return true;
}

// Delivers one entry per call and overwrites id with its record. With first set the scan begins at
// its start; without it, an unstarted state resumes behind the given id and record, which are then
// used to find the place. Once started, the state alone carries the position.
bool TQBXBTreeIndex::ScanNext(std::int32_t session, bool first, TQBXBTreeScanState* state,
                              TQBXRecordID& id, const std::uint8_t* record,
                              const TQBXScanSearchCondition* start,
                              const TQBXScanSearchCondition* end, bool forward) {
  if (state == nullptr) throw EQBXException::Create(20077, "Pointer is nil");
  if (first && state->started) throw EQBXException::Create(20078, "Index error: invalid params");
  BTreeOperations ops = Operations(session);
  bool found = true;
  // A first call delivers the entry it was positioned on; later and resumed calls move on by one.
  bool stepped = !first;
  if (first || !state->started) {
    found = PositionScan(session, ops, first, *state, id, record, start, forward);
    // A range without any entry is simply empty.
    if (found && !state->started) found = SetScanEnd(ops, *state, start, end, forward);
  }
  if (found && stepped) {
    // The flag replaces a single step and is cleared at once, so the following call moves
    // normally.
    if (state->deliver_without_step) {
      state->deliver_without_step = false;
    } else {
      found = forward ? ops.NextKeyPath(*state->current) : ops.PriorKeyPath(*state->current);
    }
  }
  // Every entry offered, the first included, must lie within the end.
  if (found && state->end_path != nullptr) {
    const int order = TQBXKeyPath::Compare(*state->current, *state->end_path);
    found = forward ? order <= 0 : order >= 0;
  }
  if (!found) return false;
  ops.ReadReference(*state->current, AsReference(id));
  // The state counts as started only after an entry was delivered. A call that finds nothing
  // before that leaves it unstarted, and the next call positions afresh.
  if (!state->started) {
    state->forward = forward;
    state->started = true;
  }
  return true;
}

int TQBXBTreeIndex::CompareKeys(const std::uint8_t* record1, const std::uint8_t* record2,
                                std::int32_t column_count) {
  QBXMemPtr key1 = keys_.AllocKey();
  QBXMemPtr key2 = keys_.AllocKey();
  keys_.MakeKey(record1, key1.get());
  keys_.MakeKey(record2, key2.get());
  CompareColumnScope scope(keys_, column_count);
  return keys_.CompareKeys(key1.get(), key2.get());
}

// Tells which side of a range a condition bounds: -1 for a lower bound, 1 for an upper bound, 0
// for neither, as with equality.
int TQBXBTreeIndex::GetConditionDirection(const TQBXScanSearchCondition& condition) {
  switch (condition.ConditionType) {
    case kConditionGreater:
    case kConditionGreaterOrEqual: return -1;
    case kConditionLess:
    case kConditionLessOrEqual: return 1;
    default: return 0;
  }
}

// Estimates from two seeks without reading the entries in between. Each bound's relative position
// counts as a share of the index: 0.25 and 0.40 with a total of 1000 give about 150. The bounds
// may come in either order.
std::int64_t TQBXBTreeIndex::EstimateRangeCount(std::int32_t session,
                                                const TQBXScanSearchCondition& condition1,
                                                const TQBXScanSearchCondition& condition2,
                                                std::int64_t total) {
  if (definition_.RootPage == -1) return 0;
  const bool first_is_lower = GetConditionDirection(condition1) == -1;
  const TQBXScanSearchCondition& lower = first_is_lower ? condition1 : condition2;
  TQBXScanSearchCondition upper = first_is_lower ? condition2 : condition1;
  upper.KeyFieldCount = lower.KeyFieldCount;  // both compared over the lower bound's columns
  BTreeOperations ops = Operations(session);
  TQBXKeyPath path;
  if (!SeekCondition(ops, true, path, lower)) return 0;
  const double from = path.GetRelativePosition();
  path.Clear();
  if (!SeekCondition(ops, false, path, upper)) return 0;
  const double to = path.GetRelativePosition();
  const double estimate = std::nearbyint((to - from) * static_cast<double>(total));
  // Bounds that cross, with the lower seek landing behind the upper one, give a negative figure,
  // which counts as an empty range; the upper limit keeps the estimate within total.
  if (estimate < 0) return 0;
  if (estimate > static_cast<double>(total)) return total;
  return static_cast<std::int64_t>(estimate);
}

// True means that the key causes no conflict, not that it was searched for: an index neither
// unique nor primary returns at once. The seek uses no record id, so an entry of another record
// with the same key counts too.
bool TQBXBTreeIndex::IsKeyAbsent(std::int32_t session, const std::uint8_t* record) {
  if (definition_.RootPage == -1 || !(definition_.Unique || definition_.Primary)) return true;
  QBXMemPtr key = keys_.AllocKey();
  keys_.MakeKey(record, key.get());
  BTreeOperations ops = Operations(session);
  TQBXKeyPath path;
  return !ops.Seek(definition_.RootPage, true, path, kConditionEqual, key.get());
}

bool TQBXBTreeIndex::IsKeyUniqueOnUpdate(std::int32_t session, const std::uint8_t* old_record,
                                         const std::uint8_t* new_record) {
  // An unchanged key would find the record's own entry and look like a duplicate, so it is
  // accepted before the search. After this test a hit belongs to another record.
  if (CompareKeys(old_record, new_record, 0) == 0) return true;
  return IsKeyAbsent(session, new_record);
}

// Does not test uniqueness; that is left to IsKeyAbsent and IsKeyUniqueOnUpdate. An index without
// a tree gets its root here, on the first insert.
void TQBXBTreeIndex::InsertKey(std::int32_t session, const std::uint8_t* record,
                               const TQBXRecordID& id) {
  QBXMemPtr key = keys_.AllocKey();
  keys_.MakeKey(record, key.get());
  BTreeOperations ops = Operations(session);
  if (definition_.RootPage == -1) definition_.RootPage = ops.CreateRoot();
  TQBXKeyPath path;
  ops.InsertKey(definition_.RootPage, key.get(), path, AsReference(id));
}

// The record id takes part in the search, so among equal keys only this record's entry is removed.
// A missing entry, or a missing tree, is an error and not a silent success.
void TQBXBTreeIndex::DeleteKey(std::int32_t session, const std::uint8_t* record,
                               const TQBXRecordID& id) {
  QBXMemPtr key = keys_.AllocKey();
  keys_.MakeKey(record, key.get());
  BTreeOperations ops = Operations(session);
  TQBXKeyPath path;
  if (definition_.RootPage == -1 ||
      !ops.DeleteKey(definition_.RootPage, key.get(), path, AsReference(id))) {
    throw EQBXException::Create(20027, "Index error: cannot delete entry. Entry not found");
  }
}

void TQBXBTreeIndex::UpdateKey(std::int32_t session, const std::uint8_t* old_record,
                               const std::uint8_t* new_record, const TQBXRecordID& id) {
  QBXMemPtr old_key = keys_.AllocKey();
  QBXMemPtr new_key = keys_.AllocKey();
  keys_.MakeKey(old_record, old_key.get());
  keys_.MakeKey(new_record, new_key.get());
  // The record id stays the same, so with an equal key the existing entry is still right and the
  // tree is not touched.
  if (keys_.CompareKeys(old_key.get(), new_key.get()) == 0) return;
  BTreeOperations ops = Operations(session);
  TQBXKeyPath path;
  if (definition_.RootPage == -1 ||
      !ops.DeleteKey(definition_.RootPage, old_key.get(), path, AsReference(id))) {
    throw EQBXException::Create(20027, "Index error: cannot delete entry. Entry not found");
  }
  ops.InsertKey(definition_.RootPage, new_key.get(), path, AsReference(id));
}

void TQBXBTreeIndex::InsertKey(TQBXCursor& cursor) {
  InsertKey(SessionOf(cursor), cursor.RecordBuffer, cursor.RecordID);
}

void TQBXBTreeIndex::DeleteKey(TQBXCursor& cursor) {
  DeleteKey(SessionOf(cursor), cursor.RecordBuffer, cursor.RecordID);
}

// OldRecordBuffer must still hold the values from before the edit, since the old entry is found by
// the key built from them.
void TQBXBTreeIndex::UpdateKey(TQBXCursor& cursor) {
  UpdateKey(SessionOf(cursor), cursor.OldRecordBuffer, cursor.RecordBuffer, cursor.RecordID);
}

}  // namespace qbx
