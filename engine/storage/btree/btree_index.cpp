// B-tree index: building, key maintenance, uniqueness, record numbers,
// duplicate removal, range scans and range estimates over the tree operations.
#include "engine/storage/btree/btree_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/storage/btree/btree_page_check.h"
#include "engine/storage/btree/key_order_prefix.h"
#include "engine/storage/pages/page_temporary_manager.h"

namespace qbx {
namespace {

std::int32_t SessionOf(const TQBXCursor& cursor) { return CursorSessionID(cursor); }

// Clears a scanning cursor's borrowed buffer before the buffer goes away.
class ScanBufferScope {
 public:
  ScanBufferScope(TQBXCursor& cursor, QBXMemPtr buffer) : cursor_(cursor), buffer_(std::move(buffer)) {
    cursor_.RecordBuffer = buffer_.get();
  }
  ~ScanBufferScope() { cursor_.RecordBuffer = nullptr; }
  ScanBufferScope(const ScanBufferScope&) = delete;
  ScanBufferScope& operator=(const ScanBufferScope&) = delete;

 private:
  TQBXCursor& cursor_;
  QBXMemPtr buffer_;  // the record buffer the cursor reads into
};

bool ValidSet(const TQBXRecordBitmap* record_set) {
  return record_set != nullptr && record_set->IsValid();
}

std::uint8_t* AsReference(TQBXRecordID& id) { return reinterpret_cast<std::uint8_t*>(&id); }
const std::uint8_t* AsReference(const TQBXRecordID& id) {
  return reinterpret_cast<const std::uint8_t*>(&id);
}

}  // namespace

void TQBXBTreeIndex::BindToManager() {
  if (manager_ == nullptr) return;
  pages_ = manager_->GetIndexPageManager(temporary_);
  check_ = manager_->RereadCheck();
}

TQBXPageManager& TQBXBTreeIndex::Pages() {
  if (pages_ == nullptr) throw EQBXException::Create(10425, "Nil pointer occured");
  return *pages_;
}

// A key move takes a page at each step (a descent, the leaf's delete, often
// a second descent for the insert); held across it, the cache's lock is
// taken from the mutex underneath once, and each take and hand-back inside
// nests, counted inline.
// Lock order while it is held, outermost first:
//   1. the table's own lock and its locks between processes (table, record),
//      taken by the caller before the move; none is taken or waited for
//      inside it;
//   2. this lock, the cache's;
//   3. the State byte and the journal of its write unit, for a page a split
//      takes from the free-space bitmaps: AddNewPage takes them under the
//      cache's lock anyway. In this process the State byte is held by a
//      write unit, which keeps the cache's lock throughout, or briefly at
//      open and close by code that takes no page; so a wait for it here
//      keeps no thread of this process from giving it back;
//   4. the page buffer pool's and the memory manager's mutexes, which take
//      no lock while held.
// A temporary index's cache is one of its own, which takes no other lock.
std::unique_lock<ReentrantMutex> TQBXBTreeIndex::HoldCacheForKeyMove() {
  return Pages().LockCache();
}

void TQBXBTreeIndex::OpenIndex(const TQBXIndexDef& definition, const TQBXFieldDefs* fields) {
  TakeDefinition(definition);
  BindToManager();
  keys_.Init(definition_, fields);
}

bool TQBXBTreeIndex::OpenIndex(const TQBXIndexDef& definition) {
  OpenIndex(definition, manager_ != nullptr ? manager_->FieldDefs() : nullptr);
  return temporary_;
}

void TQBXBTreeIndex::CreateIndex(TQBXCursor& cursor, TQBXIndexDef& definition) {
  if (manager_ == nullptr) throw EQBXException::Create(10425, "Nil pointer occured");
  CreateEmptyIndex(SessionOf(cursor), definition, manager_->FieldDefs());
  // Records are taken in storage order through a cursor of their own, so
  // that the caller's cursor keeps its position and buffer.
  std::unique_ptr<TQBXCursor> scan = manager_->Table().NewScanCursor(cursor);
  if (scan == nullptr) throw EQBXException::Create(10425, "Nil pointer occured");
  ScanBufferScope buffer(*scan, scan->AllocRecordBuffer());
  // A key constraint the index implies must hold for the records already
  // there, or the index would keep the repeat for good.
  const bool keys_unique = IndexImpliesKeyConstraint(definition_, cursor);
  while (scan->GetRecord(kGetNext) == kGetRecordOk) {
    if (keys_unique && !IsKeyAbsent(SessionOf(*scan), scan->RecordBuffer)) {
      RaiseDuplicateKey(definition_.Name, definition_.Primary);
    }
    InsertKey(*scan);
  }
  definition.RootPage = definition_.RootPage;
}

void TQBXBTreeIndex::CreateEmptyIndex(std::int32_t session, TQBXIndexDef& definition,
                                      const TQBXFieldDefs* fields) {
  OpenIndex(definition, fields);
  BTreeOperations ops = Operations(session);
  definition_.RootPage = ops.CreateRoot();
  definition.RootPage = definition_.RootPage;
}

void TQBXBTreeIndex::DropIndex(std::int32_t session) {
  if (definition_.RootPage == -1) return;
  BTreeOperations ops = Operations(session);
  ops.DropPages(definition_.RootPage);
}

void TQBXBTreeIndex::CheckStoredPages(std::int32_t session, std::int64_t record_count,
                                      std::int32_t error_code) {
  CheckBTreeTree(Pages(), keys_, session, definition_.RootPage, record_count, error_code);
}

void TQBXBTreeIndex::CheckStoredRoot(std::int32_t session, std::int64_t record_count,
                                     std::int32_t error_code) {
  CheckBTreeRoot(Pages(), keys_, session, definition_.RootPage, record_count, error_code);
}

void TQBXBTreeIndex::GetRecord(std::int32_t session, TQBXGetRecordRequest& request) {
  TQBXBaseRecordManager* records = manager_ != nullptr ? manager_->RecordManager() : nullptr;
  if (records == nullptr) throw EQBXException::Create(10425, "Nil pointer occured");
  GetRecord(session, request, *records);
}

void TQBXBTreeIndex::GetRecord(std::int32_t session, TQBXGetRecordRequest& request,
                               TQBXBaseRecordManager& records) {
  // An announcement serves the step right after it, or none.
  const AnnouncedStart announced = std::exchange(announced_start_, AnnouncedStart{});
  if (request.Direction == kGetCurrent) {
    throw EQBXException::Create(20053, "Invalid get record mode for index: grmCurrent");
  }
  if (definition_.RootPage == -1) {
    request.Result = kGetRecordEOF;
    return;
  }
  CountWalkStep(session, request, records);
  BTreeOperations ops = Operations(session);
  const bool kept_place = !request.AtBOF && !request.AtEOF && StartsAtKeptPlace(session, request);
  // References read under another stretch or read may have moved since.
  if (!kept_place) leaf_references_.Forget();
  // A step on from the kept place moves the kept path itself rather than a
  // copy of it: the path is the larger part of a step along a leaf. Any
  // other step locates its start in the member path (not a fresh one each
  // call, which would be zeroed for every step).
  TQBXKeyPath& path = kept_place ? last_step_.path : located_path_;
  bool found = true;
  bool moved = true;
  if (kept_place) {
    // Not held while it moves: a step that raises half-way leaves no place.
    last_step_.held = false;
    moved = request.Direction == kGetNext ? ops.NextKeyPath(path) : ops.PriorKeyPath(path);
    // A step off either end leaves the path as it was.
    if (!moved) last_step_.held = true;
  } else if (request.AtBOF) {
    found = ops.First(definition_.RootPage, path);
  } else if (request.AtEOF) {
    found = ops.Last(definition_.RootPage, path);
  } else {
    const bool key_from_entry =
        announced.set && announced.session == session && announced.id == request.Position();
    found = LocateStepStart(session, ops, request, path, key_from_entry);
    if (found) {
      moved = request.Direction == kGetNext ? ops.NextKeyPath(path) : ops.PriorKeyPath(path);
      if (moved) CheckStepOrder(ops, path, request.Direction == kGetNext);
    }
  }
  if (!found) {
    request.Result = kGetRecordNone;
    return;
  }
  if (!moved) {
    const bool next = request.Direction == kGetNext;
    request.Result = next ? kGetRecordEOF : kGetRecordBOF;
    request.AtEOF = next ? 1 : 0;
    request.AtBOF = next ? 0 : 1;
    return;
  }
  TQBXRecordID id;
  StepReference(ops, path, kept_place && request.Direction == kGetNext, id);
  last_step_.held = true;
  last_step_.session = session;
  last_step_.id = id;
  if (!kept_place) last_step_.path = path;
  request.Result = kGetRecordOk;
  request.AtBOF = 0;
  request.AtEOF = 0;
  request.SetPosition(id);
  const std::uint8_t direction = request.Direction;
  request.Direction = kGetCurrent;
  try {
    records.GetRecord(request);
  } catch (...) {
    request.Direction = direction;
    throw;
  }
  request.Direction = direction;
  // A store that answers under another position than the entry's was given
  // a reference no record has (a damaged index): the next step would look
  // the entry up under that position and could walk round for ever.
  if (request.Result == kGetRecordOk && !(request.Position() == id)) {
    throw EQBXException::Create(20020, "Internal index error");
  }
}

void TQBXBTreeIndex::CountWalkStep(std::int32_t session, const TQBXGetRecordRequest& request,
                                   TQBXBaseRecordManager& records) {
  // A walk goes on from the row its last step returned; any other start
  // (an end, a located row, another session) begins a new one.
  const bool goes_on = !request.AtBOF && !request.AtEOF && last_step_.session == session &&
                       last_step_.id == request.Position();
  if (!goes_on) walk_ = WalkCount{};
  if (++walk_.steps <= walk_.limit) return;
  // Each row at most a few times over (rows another session moves while
  // the walk runs are met again), asked only once a walk gets long.
  walk_.limit = std::max(walk_.limit, 4 * records.GetRecordCount() + WalkCount::kStepsNeverQuestioned);
  if (walk_.steps <= walk_.limit) return;
  walk_ = WalkCount{};
  RaiseDamagedIndexPage(kDamagedIndexCode, definition_.RootPage, "a walk along the index goes round");
}

void TQBXBTreeIndex::CheckStepOrder(BTreeOperations& ops, const TQBXKeyPath& path, bool forward) {
  // seek_key_ still holds the key the step started from (LocateStepStart).
  std::uint8_t* reached = ScratchKey(compare_key1_);
  ops.ReadKey(path, reached);
  CompareColumnScope all_columns(keys_, 0);
  const int order = keys_.CompareKeys(reached, seek_key_.data());
  if (forward ? order < 0 : order > 0) {
    RaiseDamagedIndexPage(kDamagedIndexCode, path.Last().page_no, "its keys are out of order");
  }
}

void TQBXBTreeIndex::StepReference(BTreeOperations& ops, const TQBXKeyPath& path,
                                   bool in_stretch, TQBXRecordID& id) {
  if (!in_stretch) {
    ops.ReadReference(path, AsReference(id));
    return;
  }
  const TQBXKeyPath::Level& leaf = path.Last();
  if (!leaf_references_.Hold(leaf)) {
    leaf_references_.Forget();
    TQBXKeyPath leaf_end = path;
    leaf_end.Last().entry = std::max(leaf.entry, leaf.count - 1);
    ops.ReadReferencesForward(path, &leaf_end, leaf_references_.ids);
    // An entry the leaf lacks is left to the single read, which raises for it.
    if (leaf_references_.ids.empty()) {
      ops.ReadReference(path, AsReference(id));
      return;
    }
    leaf_references_.page_no = leaf.page_no;
    leaf_references_.first_entry = leaf.entry;
  }
  id = leaf_references_.ids[static_cast<std::size_t>(leaf.entry - leaf_references_.first_entry)];
}

bool TQBXBTreeIndex::StartsAtKeptPlace(std::int32_t session,
                                       const TQBXGetRecordRequest& request) const {
  // Stepping on within the manager's held stretch: the pages are as the
  // step that kept the place left them.
  return last_step_.held && last_step_.session == session && last_step_.id == request.Position() &&
         manager_ != nullptr && manager_->StepStartsAtKeptPlace();
}

bool TQBXBTreeIndex::FindsStepStartOf(std::int32_t session, const TQBXRecordID& id) {
  announced_start_ = {};
  if (definition_.RootPage == -1) return false;
  if (!last_step_.held || last_step_.session != session || !(last_step_.id == id)) return false;
  BTreeOperations ops = Operations(session);
  if (!ops.PathStillLeadsToReference(definition_.RootPage, last_step_.path, AsReference(id),
                                     ScratchKey(seek_key_))) {
    return false;
  }
  announced_start_ = {true, session, id};
  return true;
}

bool TQBXBTreeIndex::LocateStepStart(std::int32_t session, BTreeOperations& ops,
                                     const TQBXGetRecordRequest& request, TQBXKeyPath& path,
                                     bool key_from_entry) {
  const TQBXRecordID from = request.Position();
  // The entry FindsStepStartOf found still standing at the kept place is
  // the record's only one in this index, so its key, left in seek_key_, is
  // the record's; nothing has run on the index since.
  if (key_from_entry) {
    path = last_step_.path;
    return true;
  }
  std::uint8_t* key = ScratchKey(seek_key_);
  const bool kept = last_step_.held && last_step_.session == session && last_step_.id == from;
  keys_.MakeKey(request.RecordBuffer, key);
  if (kept && ops.PathStillLeadsTo(definition_.RootPage, last_step_.path, key, AsReference(from))) {
    path = last_step_.path;
    return true;
  }
  return ops.FindKeyPath(definition_.RootPage, key, path, AsReference(from));
}

bool TQBXBTreeIndex::FindKey(std::int32_t session, const TQBXRecordID& id, TQBXKeyPath& path,
                             const std::uint8_t* record) {
  path.Clear();
  if (definition_.RootPage == -1) return false;
  std::uint8_t* key = ScratchKey(seek_key_);
  keys_.MakeKey(record, key);
  BTreeOperations ops = Operations(session);
  return ops.FindKeyPath(definition_.RootPage, key, path, AsReference(id));
}

bool TQBXBTreeIndex::FindKey(std::int32_t session, const TQBXRecordID& id, TQBXIndexKeyPath& path,
                             const std::uint8_t* record) {
  return FindKey(session, id, static_cast<TQBXBTreeIndexKeyPath&>(path).path, record);
}

int TQBXBTreeIndex::CompareKeyPaths(const TQBXIndexKeyPath* path1, const TQBXIndexKeyPath* path2) {
  if (path1 == nullptr) throw EQBXException::Create(10384, "Nil pointer occured");
  if (path2 == nullptr) throw EQBXException::Create(10385, "Nil pointer occured");
  return TQBXKeyPath::Compare(static_cast<const TQBXBTreeIndexKeyPath*>(path1)->path,
                              static_cast<const TQBXBTreeIndexKeyPath*>(path2)->path);
}

std::int64_t TQBXBTreeIndex::GetRecNo(std::int32_t session, const TQBXRecordID& id,
                                      TQBXRecordBitmap* record_set, const std::uint8_t* record) {
  TQBXKeyPath path;
  if (!FindKey(session, id, path, record)) return -1;
  BTreeOperations ops = Operations(session);
  const bool filtered = ValidSet(record_set);
  std::int64_t position = 0;
  std::int32_t page_no = path.Last().page_no;
  std::int32_t last_entry = path.Last().entry;  // counted up to here on the path's leaf
  while (page_no != -1) {
    HeldBTreePage leaf = ops.Take(page_no);
    const std::int32_t count = last_entry >= 0 ? last_entry + 1 : leaf->GetEntryCount();
    if (filtered) {
      for (std::int32_t i = 0; i < count; ++i) {
        if (record_set->AcceptPosition(LoadRecordID(leaf->ReferenceAt(i)))) ++position;
      }
    } else {
      position += count;
    }
    page_no = leaf->GetPriorPage();
    last_entry = -1;
  }
  return position;
}

TQBXRecordID TQBXBTreeIndex::GetRecordByRecNo(std::int32_t session, TQBXRecordBitmap* record_set,
                                              std::int64_t n) {
  BTreeOperations ops = Operations(session);
  TQBXKeyPath path;
  if (definition_.RootPage == -1 || !ops.First(definition_.RootPage, path)) {
    throw EQBXException::Create(20074, "Cannot retreive record from empty index");
  }
  const bool filtered = ValidSet(record_set);
  std::int64_t before = 0;  // entries (or accepted entries) on the leaves already passed
  for (std::int32_t page_no = path.Last().page_no; page_no != -1 && n >= 1;) {
    HeldBTreePage leaf = ops.Take(page_no);
    const std::int32_t count = leaf->GetEntryCount();
    if (filtered) {
      for (std::int32_t i = 0; i < count; ++i) {
        const TQBXRecordID id = LoadRecordID(leaf->ReferenceAt(i));
        if (record_set->AcceptPosition(id) && ++before == n) return id;
      }
    } else {
      if (n <= before + count) {
        return LoadRecordID(leaf->ReferenceAt(static_cast<std::int32_t>(n - before - 1)));
      }
      before += count;
    }
    page_no = leaf->GetNextPage();
  }
  throw EQBXException::Create(20075, "Cannot set RecNo greater than RecordCount");
}

void TQBXBTreeIndex::RemoveDuplicateKeys(std::int32_t session, TQBXRecordBitmap* record_set) {
  if (record_set == nullptr) throw EQBXException::Create(20076, "Pointer is nil");
  BTreeOperations ops = Operations(session);
  TQBXKeyPath path;
  if (definition_.RootPage == -1 || !ops.First(definition_.RootPage, path)) return;
  std::vector<std::uint8_t> remembered;  // key of the member kept last
  CompareColumnScope all_columns(keys_, 0);
  for (std::int32_t page_no = path.Last().page_no; page_no != -1;) {
    HeldBTreePage leaf = ops.Take(page_no);
    const std::int32_t count = leaf->GetEntryCount();
    const std::size_t key_size = static_cast<std::size_t>(keys_.GetKeySize());
    for (std::int32_t i = 0; i < count; ++i) {
      const TQBXRecordID id = LoadRecordID(leaf->ReferenceAt(i));
      if (!record_set->AcceptPosition(id)) continue;
      const std::uint8_t* key = leaf->KeyAt(i);
      if (!remembered.empty() && keys_.CompareKeys(remembered.data(), key) == 0) {
        record_set->RemovePosition(id);
      } else {
        remembered.assign(key, key + key_size);
      }
    }
    page_no = leaf->GetNextPage();
  }
}

bool TQBXBTreeIndex::SeekCondition(BTreeOperations& ops, bool forward, TQBXKeyPath& path,
                                   const TQBXScanSearchCondition& condition,
                                   std::uint8_t* reference) {
  std::uint8_t* key = ScratchKey(seek_key_);
  keys_.MakeKey(static_cast<const std::uint8_t*>(condition.KeyRecordBuffer), key);
  CompareColumnScope scope(keys_, condition.KeyFieldCount);
  return ops.Seek(definition_.RootPage, forward, path, condition.ConditionType, key, reference);
}

std::uint8_t* TQBXBTreeIndex::ScratchKey(std::vector<std::uint8_t>& buffer) const {
  buffer.resize(static_cast<std::size_t>(keys_.GetKeySize() > 0 ? keys_.GetKeySize() : 1));
  return buffer.data();
}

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

bool TQBXBTreeIndex::SetScanEnd(BTreeOperations& ops, TQBXBTreeScanState& state,
                                const TQBXScanSearchCondition* start,
                                const TQBXScanSearchCondition* end, bool forward) {
  state.end_path.reset();
  state.equal_key.clear();
  if (start == nullptr) return true;
  if (end == nullptr && start->ConditionType == SearchCondition::kEqual) {
    // The equal range is closed by comparing each entry as the scan reaches
    // it, which spares a second descent for the usual one or few entries.
    state.equal_key.resize(static_cast<std::size_t>(keys_.GetKeySize()));
    keys_.MakeKey(static_cast<const std::uint8_t*>(start->KeyRecordBuffer), state.equal_key.data());
    state.equal_columns = start->KeyFieldCount;
    state.entry_key.resize(state.equal_key.size());
    return true;
  }
  auto end_path = std::make_unique<TQBXKeyPath>();
  // The last entry in scan direction that meets the end condition.
  if (!SeekCondition(ops, !forward, *end_path, end != nullptr ? *end : *start)) return false;
  state.end_path = std::move(end_path);
  return true;
}

bool TQBXBTreeIndex::ScanNext(std::int32_t session, bool first, TQBXIndexScanState* scan_state,
                              TQBXRecordID& id, const std::uint8_t* record,
                              const TQBXScanSearchCondition* start,
                              const TQBXScanSearchCondition* end, bool forward) {
  if (scan_state == nullptr) throw EQBXException::Create(20077, "Pointer is nil");
  auto* state = static_cast<TQBXBTreeScanState*>(scan_state);
  if (first && state->started) throw EQBXException::Create(20078, "Index error: invalid params");
  BTreeOperations ops = Operations(session);
  bool found = true;
  bool stepped = !first;
  if (first || !state->started) {
    found = PositionScan(session, ops, first, *state, id, record, start, forward);
    // A range without any entry is simply empty.
    if (found && !state->started) found = SetScanEnd(ops, *state, start, end, forward);
  }
  if (found && stepped) {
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
  if (found && !state->equal_key.empty()) {
    // The reference comes with the key: the id stays as it was on a miss.
    TQBXRecordID entry_id;
    ops.ReadEntry(*state->current, state->entry_key.data(), AsReference(entry_id));
    CompareColumnScope scope(keys_, state->equal_columns);
    found = keys_.CompareKeys(state->entry_key.data(), state->equal_key.data()) == 0;
    if (found) id = entry_id;
  } else if (found) {
    ops.ReadReference(*state->current, AsReference(id));
  }
  if (!found) return false;
  if (!state->started) {
    state->forward = forward;
    state->started = true;
  }
  return true;
}

void TQBXBTreeIndex::CollectRange(std::int32_t session, const TQBXScanSearchCondition* start,
                                  const TQBXScanSearchCondition* end, bool forward,
                                  std::vector<TQBXRecordID>& ids) {
  const bool open_equal =
      start != nullptr && end == nullptr && start->ConditionType == SearchCondition::kEqual;
  if (!forward || open_equal) {
    TQBXIndex::CollectRange(session, start, end, forward, ids);
    return;
  }
  // Placed and bounded as the first ScanNext of the range would be.
  TQBXBTreeScanState state;
  state.current = std::make_unique<TQBXKeyPath>();
  BTreeOperations ops = Operations(session);
  if (!PositionScan(session, ops, true, state, TQBXRecordID{}, nullptr, start, true)) return;
  if (!SetScanEnd(ops, state, start, end, true)) return;
  ops.ReadReferencesForward(*state.current, state.end_path.get(), ids);
}

bool TQBXBTreeIndex::FindFirstEqualKey(std::int32_t session,
                                       const TQBXScanSearchCondition& condition,
                                       TQBXRecordID& id) {
  if (definition_.RootPage == -1) return false;
  BTreeOperations ops = Operations(session);
  TQBXKeyPath path;
  return SeekCondition(ops, true, path, condition, AsReference(id));
}

int TQBXBTreeIndex::CompareKeys(const std::uint8_t* record1, const std::uint8_t* record2,
                                std::int32_t column_count) {
  std::uint8_t* key1 = ScratchKey(compare_key1_);
  std::uint8_t* key2 = ScratchKey(compare_key2_);
  keys_.MakeKey(record1, key1);
  keys_.MakeKey(record2, key2);
  CompareColumnScope scope(keys_, column_count);
  return keys_.CompareKeys(key1, key2);
}

void TQBXBTreeIndex::OrderRecords(std::vector<const std::uint8_t*>& records) {
  CompareColumnScope scope(keys_, 0);
  const TQBXKeyOrderPrefix prefix(keys_);
  // Keys the prefix leaves undecided are compared whole.
  const auto key_size = prefix.Whole() ? std::size_t{0} : static_cast<std::size_t>(keys_.GetKeySize());
  // Not zeroed: MakeKey writes every part a comparison reads, and zeroing
  // the whole buffer first faulted in each of its pages only to overwrite them.
  const auto keys = std::make_unique_for_overwrite<std::uint8_t[]>(records.size() * key_size);
  // Each record's prefix and place in records.
  struct Sorted {
    std::uint64_t prefix;
    std::size_t place;
  };
  std::vector<Sorted> order(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (key_size > 0) keys_.MakeKey(records[i], keys.get() + i * key_size);
    order[i] = {prefix.Empty() ? 0 : prefix.OfRecord(records[i]), i};
  }
  const auto compare = [&](const Sorted& a, const Sorted& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    return key_size == 0 ? 0 : keys_.CompareKeys(keys.get() + a.place * key_size, keys.get() + b.place * key_size);
  };
  // Records often come in key order already (a table filled by rising keys,
  // read as stored): one pass that finds them so spares the sort.
  std::size_t in_order = 1;
  while (in_order < order.size() && compare(order[in_order - 1], order[in_order]) <= 0) ++in_order;
  if (in_order >= order.size()) return;
  if (key_size == 0) {
    // Prefixes order the keys wholly, as numbers: a total order, the place
    // breaking ties, sorts as a stable sort would.
    std::sort(order.begin(), order.end(), [](const Sorted& a, const Sorted& b) {
      return a.prefix != b.prefix ? a.prefix < b.prefix : a.place < b.place;
    });
  } else {
    // A key comparison need not be a strict order (a NaN): the stable sort
    // copes with one.
    std::stable_sort(order.begin(), order.end(),
                     [&](const Sorted& a, const Sorted& b) { return compare(a, b) < 0; });
  }
  std::vector<const std::uint8_t*> ordered(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) ordered[i] = records[order[i].place];
  records.swap(ordered);
}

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
  if (estimate < 0) return 0;
  if (estimate > static_cast<double>(total)) return total;
  return static_cast<std::int64_t>(estimate);
}

bool TQBXBTreeIndex::IsKeyAbsent(std::int32_t session, const std::uint8_t* record) {
  if (definition_.RootPage == -1 || !(definition_.Unique || definition_.Primary)) return true;
  std::uint8_t* key = ScratchKey(seek_key_);
  keys_.MakeKey(record, key);
  BTreeOperations ops = Operations(session);
  TQBXKeyPath path;
  const auto cache = HoldCacheForKeyMove();
  return !ops.Seek(definition_.RootPage, true, path, SearchCondition::kEqual, key);
}

bool TQBXBTreeIndex::IsKeyUniqueOnUpdate(std::int32_t session, const std::uint8_t* old_record,
                                         const std::uint8_t* new_record) {
  if (CompareKeys(old_record, new_record, 0) == 0) return true;
  return IsKeyAbsent(session, new_record);
}

void TQBXBTreeIndex::InsertKey(std::int32_t session, const std::uint8_t* record,
                               const TQBXRecordID& id) {
  std::uint8_t* key = ScratchKey(change_key_);
  keys_.MakeKey(record, key);
  BTreeOperations ops = Operations(session);
  const auto cache = HoldCacheForKeyMove();
  if (definition_.RootPage == -1) definition_.RootPage = ops.CreateRoot();
  // Keys that come in order (a sorted result, rising IDs) go last one
  // after the other: after one that went last, the next is tried there
  // first, without a search down the tree; within an insert run, straight
  // at the leaf the one before went into.
  const std::uint64_t run = manager_ != nullptr ? manager_->InsertRun() : 0;
  LastLeafPlace& place = last_leaf_;
  const bool in_place_run = run != 0 && place.run == run && place.session == session &&
                            place.root == definition_.RootPage;
  const std::int32_t kept_leaf = last_insert_went_last_ && in_place_run ? place.leaf : -1;
  // Forgotten until this insert is done: a failure leaves no place to trust.
  place.leaf = -1;
  const std::uint8_t* reference = AsReference(id);
  const bool appended =
      (kept_leaf != -1 && ops.AppendKeyAt(kept_leaf, key, place.path, reference)) ||
      (last_insert_went_last_ && ops.AppendKey(definition_.RootPage, key, place.path, reference));
  if (!appended) ops.InsertKey(definition_.RootPage, key, place.path, reference);
  last_insert_went_last_ = ops.InsertedLast();
  place.run = run;
  place.session = session;
  place.root = definition_.RootPage;
  place.leaf = ops.LastLeaf();
}

void TQBXBTreeIndex::DeleteKey(std::int32_t session, const std::uint8_t* record,
                               const TQBXRecordID& id) {
  last_leaf_.leaf = -1;  // entries may move: the kept leaf is no longer known to end the index
  std::uint8_t* key = ScratchKey(change_key_);
  keys_.MakeKey(record, key);
  BTreeOperations ops = Operations(session);
  TQBXKeyPath path;
  const auto cache = HoldCacheForKeyMove();
  if (definition_.RootPage == -1 ||
      !ops.DeleteKey(definition_.RootPage, key, path, AsReference(id))) {
    throw EQBXException::Create(20027, "Index error: cannot delete entry. Entry not found");
  }
}

void TQBXBTreeIndex::UpdateKey(std::int32_t session, const std::uint8_t* old_record,
                               const std::uint8_t* new_record, const TQBXRecordID& id) {
  last_leaf_.leaf = -1;  // entries may move: the kept leaf is no longer known to end the index
  std::uint8_t* old_key = ScratchKey(change_key_);
  std::uint8_t* new_key = ScratchKey(changed_key_);
  keys_.MakeKey(old_record, old_key);
  keys_.MakeKey(new_record, new_key);
  if (keys_.CompareKeys(old_key, new_key) == 0) return;
  BTreeOperations ops = Operations(session);
  TQBXKeyPath path;
  // A walk that moves many records' keys out of one run of equal keys
  // finds each entry beside the one before.
  KeptMovePlace& place = last_move_;
  const auto key_size = static_cast<std::size_t>(keys_.GetKeySize());
  const bool along_run = place.session == session && place.key.size() == key_size &&
                         std::memcmp(place.key.data(), old_key, place.key.size()) == 0;
  if (!along_run) place.path.Clear();
  place.session = session;
  place.key.assign(old_key, old_key + key_size);
  const auto cache = HoldCacheForKeyMove();
  if (definition_.RootPage == -1 ||
      !ops.UpdateKey(definition_.RootPage, old_key, new_key, path, AsReference(id), &place.path)) {
    throw EQBXException::Create(20027, "Index error: cannot delete entry. Entry not found");
  }
}

void TQBXBTreeIndex::InsertKey(TQBXCursor& cursor) {
  InsertKey(SessionOf(cursor), cursor.RecordBuffer, cursor.RecordID);
}

void TQBXBTreeIndex::DeleteKey(TQBXCursor& cursor) {
  DeleteKey(SessionOf(cursor), cursor.RecordBuffer, cursor.RecordID);
}

void TQBXBTreeIndex::UpdateKey(TQBXCursor& cursor) {
  UpdateKey(SessionOf(cursor), cursor.OldRecordBuffer, cursor.RecordBuffer, cursor.RecordID);
}

std::unique_ptr<TQBXIndex> TQBXBTreeIndexEngine::NewIndex(TQBXBaseIndexManager& manager) {
  return std::make_unique<TQBXBTreeIndex>(manager);
}

std::shared_ptr<TQBXPageManager> TQBXBTreeIndexEngine::NewTemporaryPageManager() {
  return std::make_shared<TQBXTemporaryPageManager>();
}

void TQBXBTreeIndexEngine::CommitSessionPages(TQBXPageManager& pages, std::int32_t session) {
  pages.CommitSessionPages(session);
}

void TQBXBTreeIndexEngine::LoadPages(TQBXPageManager& pages, TQBXStream& stream) {
  pages.LoadFromStream(stream);
}

void TQBXBTreeIndexEngine::SavePages(TQBXPageManager& pages, TQBXStream& stream) {
  pages.SaveToStream(stream);
}

TQBXIndexEngine& BTreeIndexEngine() {
  static TQBXBTreeIndexEngine engine;
  return engine;
}

}  // namespace qbx
