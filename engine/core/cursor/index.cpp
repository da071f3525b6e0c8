// The shared bodies of the abstract index.
#include "engine/core/cursor/index.h"

#include <algorithm>

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/session.h"

namespace qbx {

std::int32_t CursorSessionID(const TQBXCursor& cursor) {
  return cursor.Session != nullptr ? cursor.Session->SessionID : -1;
}

void TQBXIndex::TakeDefinition(const TQBXIndexDef& definition) {
  // Definition() returns a reference to definition_, so the argument can be the member itself;
  // then there is nothing to copy and only the flag is taken.
  if (&definition != &definition_) definition_.Assign(definition);
  temporary_ = definition.Temporary;
}

void TQBXIndex::CreateIndex(TQBXCursor& /*cursor*/, TQBXIndexDef& definition) {
  TakeDefinition(definition);
}

bool TQBXIndex::OpenIndex(const TQBXIndexDef& definition) {
  TakeDefinition(definition);
  return temporary_;
}

int TQBXIndex::GetConditionDirection(const TQBXScanSearchCondition& condition) {
  switch (condition.ConditionType) {
    case SearchCondition::kGreater:
    case SearchCondition::kGreaterOrEqual:
      return -1;
    case SearchCondition::kLess:
    case SearchCondition::kLessOrEqual:
      return 1;
    default:
      return 0;
  }
}

void TQBXIndex::CollectRange(std::int32_t session, const TQBXScanSearchCondition* start,
                             const TQBXScanSearchCondition* end, bool forward,
                             std::vector<TQBXRecordID>& ids) {
  std::unique_ptr<TQBXIndexScanState> state = CreateScanState();
  TQBXRecordID id;
  bool first = true;
  // first is true only for the call that starts the scan; after that the state holds the place
  // reached, so one state must serve the whole loop. When nothing matches, ids stays as it was.
  while (ScanNext(session, first, state.get(), id, nullptr, start, end, forward)) {
    first = false;
    ids.push_back(id);
  }
}

bool TQBXIndex::FindFirstEqualKey(std::int32_t session, const TQBXScanSearchCondition& condition,
                                  TQBXRecordID& id) {
  std::unique_ptr<TQBXIndexScanState> state = CreateScanState();
  // The condition is the start of a forward scan without an end, so the first record offered is
  // the lowest in key order.
  return ScanNext(session, true, state.get(), id, nullptr, &condition, nullptr, true);
}

void TQBXIndex::OrderRecords(std::vector<const std::uint8_t*>& records) {
  // Column count 0 compares every index column. Keys 5, 3, 5 become 3 and then the two fives in
  // their incoming order, which std::sort would not promise.
  std::stable_sort(records.begin(), records.end(),
                   [this](const std::uint8_t* a, const std::uint8_t* b) { return CompareKeys(a, b, 0) < 0; });
}

}  // namespace qbx
