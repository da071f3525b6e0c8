// The table search: gathers the conditions of a lookup (the caller's
// expression or key condition, the cursor's filters and range), turns the
// comparisons an index can serve into index conditions, merges them per
// index, chooses the conditions that drive the scan and runs it. The records
// found are exactly those that meet every condition, whatever indexes exist:
// what the driving scan does not guarantee is tested on each record.
#include <algorithm>
#include <memory>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/expressions/expr_index_conditions.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/search/table_search_merge.h"
#include "engine/core/tables/search/table_search_scan.h"
#include "engine/core/values/field_types.h"

namespace qbx {

namespace {

// Puts the comparisons taken out of the expressions back, also when the
// search fails; a failure to restore then yields to the search's own error.
class UsedComparisonsGuard {
 public:
  explicit UsedComparisonsGuard(TQBXUsedComparisonList& used) : used_(used) {}
  // Runs when the search leaves by an exception before Restore was called. Errors are swallowed
  // here because one thrown during unwinding would end the program.
  ~UsedComparisonsGuard() {
    if (conditions_ == nullptr) return;
    try {
      RestoreExpressions(*conditions_, used_);
    } catch (...) {
    }
  }
  UsedComparisonsGuard(const UsedComparisonsGuard&) = delete;
  UsedComparisonsGuard& operator=(const UsedComparisonsGuard&) = delete;
  void Watch(TQBXScanSearchConditionArray* conditions) { conditions_ = conditions; }
  // Restores now, letting its errors through.
  void Restore() {
    // Cleared before the call, so that a restore that throws is not tried a second time by the
    // destructor.
    TQBXScanSearchConditionArray* conditions = conditions_;
    conditions_ = nullptr;
    RestoreExpressions(*conditions, used_);
  }

 private:
  TQBXUsedComparisonList& used_;
  TQBXScanSearchConditionArray* conditions_ = nullptr;  // borrowed; null once restored
};

// A condition of type kNone carries just an expression to test on each record. It has no key, so
// it takes no part in merging.
bool IsIndexCondition(const TQBXScanSearchCondition& condition) {
  return condition.ConditionType != SearchCondition::kNone;
}

}  // namespace

// Comparisons that an index can serve are taken out of the caller's expressions for the length of
// the search, so those expressions must be put back before it returns. An empty table returns
// before anything is taken out.
bool TQBXTableData::Search(TQBXCursor& cursor, const TQBXTableSearchRequest& request) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (GetTableRecordCount() == 0) return false;
  // Declared before the guard, so that the array still exists when the guard's destructor restores
  // from it.
  auto conditions = std::make_unique<TQBXScanSearchConditionArray>();
  CollectConditions(cursor, request.expression, request.extra_condition, *conditions);
  TQBXUsedComparisonList used;
  UsedComparisonsGuard restore(used);
  restore.Watch(conditions.get());
  BuildIndexConditions(*conditions, IndexDefs(), used);
  // False means the conditions contradict each other. The scan is then skipped and nothing is
  // found.
  const bool can_match = MergeConditions(conditions);
  // Merging replaces the array and frees the old one, so the guard must be pointed at the new one.
  restore.Watch(conditions.get());
  bool found = false;
  if (can_match) {
    TQBXSearchScan scan;
    scan.cursor = &cursor;
    scan.conditions = conditions.get();
    scan.session = CursorSessionID(cursor);
    scan.stop_at_first = request.stop_at_first;
    scan.record_set = request.record_set;
    scan.out_position = request.out_position;
    scan.forward = request.forward;
    scan.from_edge = request.from_edge;
    ChooseDrivingConditions(cursor, scan);
    found = RunSearch(scan);
  }
  restore.Restore();
  return found;
}

// Range bounds become conditions on the cursor's index, which lets them merge with a key looked up
// on the same index. An exclusive start at 10 becomes greater than 10, an inclusive one greater
// than or equal to 10. The conditions point at the cursor's key buffers, which must stay in place
// until the search is over.
void TQBXTableData::CollectConditions(TQBXCursor& cursor, TQBXExpression* expression,
                                      const TQBXScanSearchCondition* extra_condition,
                                      TQBXScanSearchConditionArray& conditions) {
  if (extra_condition != nullptr) conditions.AddCondition(*extra_condition);
  if (expression != nullptr) conditions.AddExpression(expression);
  if (cursor.FilterTextExpression != nullptr) {
    conditions.AddExpression(cursor.FilterTextExpression.get());
  }
  if (cursor.FilterExpression != nullptr) conditions.AddExpression(cursor.FilterExpression.get());
  if (cursor.RangeStartKey != nullptr) {
    TQBXScanSearchCondition start;
    start.ConditionType = cursor.RangeStartExclusive ? SearchCondition::kGreater : SearchCondition::kGreaterOrEqual;
    start.KeyRecordBuffer = const_cast<std::uint8_t*>(cursor.RangeStartKey);
    start.KeyFieldCount = cursor.RangeStartFieldCount;
    start.IndexID = cursor.IndexObjectID;
    conditions.AddCondition(start);
  }
  if (cursor.RangeEndKey != nullptr) {
    TQBXScanSearchCondition end;
    end.ConditionType = cursor.RangeEndExclusive ? SearchCondition::kLess : SearchCondition::kLessOrEqual;
    end.KeyRecordBuffer = const_cast<std::uint8_t*>(cursor.RangeEndKey);
    end.KeyFieldCount = cursor.RangeEndFieldCount;
    end.IndexID = cursor.IndexObjectID;
    conditions.AddCondition(end);
  }
}

// Works one index at a time, since keys of different indexes cannot be compared. It returns false
// as soon as two conditions exclude each other or an expression holds an impossible equality, and
// the caller's array is then left as it was.
bool TQBXTableData::MergeConditions(std::unique_ptr<TQBXScanSearchConditionArray>& conditions) {
  const TQBXScanSearchConditionArray& old = *conditions;
  std::vector<std::int32_t> index_ids;
  for (std::int32_t n = 0; n < old.Count(); ++n) {
    const TQBXScanSearchCondition& condition = old[n];
    if (!IsIndexCondition(condition)) {
      if (condition.Expression != nullptr && HasImpossibleEquality(*condition.Expression)) {
        return false;
      }
    } else if (std::find(index_ids.begin(), index_ids.end(), condition.IndexID) ==
               index_ids.end()) {
      index_ids.push_back(condition.IndexID);
    }
  }
  auto merged = std::make_unique<TQBXScanSearchConditionArray>();
  for (const std::int32_t index_id : index_ids) {
    // Marks where this index's conditions start in the merged array, so that a new one is compared
    // only with those of its own index.
    const std::int32_t first_of_index = merged->Count();
    for (std::int32_t n = 0; n < old.Count(); ++n) {
      const TQBXScanSearchCondition& added = old[n];
      if (!IsIndexCondition(added) || added.IndexID != index_id) continue;
      bool absorbed = false;
      const std::int32_t kept_count = merged->Count();
      // The loop goes on after a merge, because a later condition may still contradict the added
      // one. One condition can thus replace several kept ones: when an equality on 15 takes the
      // place of both a lower and an upper bound, two equal conditions result, which
      // RemoveDuplicateConditions then reduces to one.
      for (std::int32_t k = first_of_index; k < kept_count; ++k) {
        if (!MergeConditionPair((*merged)[k], added, absorbed)) return false;
      }
      if (!absorbed) merged->AddCondition(added);
    }
  }
  RemoveDuplicateConditions(*merged);
  // Conditions without an index follow unmerged, to be tested on the records the scan reaches.
  for (std::int32_t n = 0; n < old.Count(); ++n) {
    if (!IsIndexCondition(old[n])) merged->AddCondition(old[n]);
  }
  // Must come last, as it frees the array that old refers to.
  conditions = std::move(merged);
  return true;
}

// False means that no record can meet both conditions. When absorbed is set, the kept condition
// now covers both and the added one need not be stored. A condition without a key is left alone.
bool TQBXTableData::MergeConditionPair(TQBXScanSearchCondition& kept,
                                       const TQBXScanSearchCondition& added, bool& absorbed) {
  if (!IsIndexCondition(kept) || !IsIndexCondition(added) || kept.KeyRecordBuffer == nullptr ||
      added.KeyRecordBuffer == nullptr) {
    return true;
  }
  TQBXIndex& index = ConditionIndex(kept.IndexID, 20058);
  // Only the leading fields that both keys have are compared. A key of (5) and one of (5, 7)
  // compare as equal here, and the field counts passed to MergeOutcome tell them apart.
  const int order = index.CompareKeys(static_cast<const std::uint8_t*>(kept.KeyRecordBuffer),
                                      static_cast<const std::uint8_t*>(added.KeyRecordBuffer),
                                      std::min(kept.KeyFieldCount, added.KeyFieldCount));
  const int c = order < 0 ? -1 : (order > 0 ? 1 : 0);
  switch (MergeOutcome(kept.ConditionType, added.ConditionType, c, kept.KeyFieldCount,
                       added.KeyFieldCount)) {
    case TQBXMergeOutcome::kEmpty:
      return false;
    case TQBXMergeOutcome::kSeparate:
      return true;
    case TQBXMergeOutcome::kKeepP:
      break;
    case TQBXMergeOutcome::kKeepQ:
      // The three fields move together, because a key makes sense only with its own type and field
      // count. The buffer is shared, not copied.
      kept.ConditionType = added.ConditionType;
      kept.KeyRecordBuffer = added.KeyRecordBuffer;
      kept.KeyFieldCount = added.KeyFieldCount;
      break;
    case TQBXMergeOutcome::kKeepPAsEqual:
      kept.ConditionType = SearchCondition::kEqual;
      break;
  }
  // After a merge the condition stands for two comparisons, so it no longer belongs to a single
  // expression.
  kept.Expression = nullptr;
  absorbed = true;
  return true;
}

// Two conditions match when type, index and field count agree and the keys compare as equal, even
// if they lie in different buffers. Those without an index type never match, not even themselves.
bool TQBXTableData::IsSameCondition(const TQBXScanSearchCondition& a,
                                    const TQBXScanSearchCondition& b) {
  if (a.IndexID != b.IndexID || a.ConditionType != b.ConditionType || a.ConditionType == SearchCondition::kNone ||
      a.KeyFieldCount != b.KeyFieldCount) {
    return false;
  }
  if (a.KeyRecordBuffer == b.KeyRecordBuffer) return true;
  if (a.KeyRecordBuffer == nullptr || b.KeyRecordBuffer == nullptr) return false;
  return ConditionIndex(a.IndexID, 20058)
             .CompareKeys(static_cast<const std::uint8_t*>(a.KeyRecordBuffer),
                          static_cast<const std::uint8_t*>(b.KeyRecordBuffer),
                          a.KeyFieldCount) == 0;
}

void TQBXTableData::RemoveDuplicateConditions(TQBXScanSearchConditionArray& conditions) {
  std::int32_t n = 0;
  while (conditions.Count() > 1 && n < conditions.Count()) {
    bool duplicate = false;
    for (std::int32_t other = 0; other < conditions.Count() && !duplicate; ++other) {
      duplicate = other != n && IsSameCondition(conditions[n], conditions[other]);
    }
    // After a deletion n stays, since the next condition has moved into its place. Of A, B, A the
    // first A is removed and B, A remain: the last of several equal ones survives.
    if (duplicate) {
      conditions.Delete(n);
    } else {
      ++n;
    }
  }
}

// The definition is looked up first, so an index that has been dropped gives an error with the
// caller's code instead of reaching GetIndex.
TQBXIndex& TQBXTableData::ConditionIndex(std::int32_t index_id, std::int32_t code) {
  if (IndexManager() == nullptr || IndexDefs().FindByObjectID(index_id) == nullptr) {
    throw EQBXException::Create(code, "Pointer is nil");
  }
  return IndexManager()->GetIndex(index_id);
}

}  // namespace qbx
