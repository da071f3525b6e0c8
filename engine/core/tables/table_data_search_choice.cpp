// Which index conditions drive a table search's scan: an equality on a
// unique key, the cursor's own index when it is the only one, the narrowest
// estimated range when it is narrow enough, or the first index condition.
#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/search/table_search_merge.h"
#include "engine/core/tables/search/table_search_scan.h"
#include "engine/core/values/field_types.h"

namespace qbx {

// Picks the conditions that bound a search's index scan and stores their array positions in
// scan.start and scan.end, -1 standing for none. A preferred condition wins outright; otherwise
// several candidate ranges are compared by estimate, and if that leaves start negative the first
// index condition is taken. Two bounds on one index count as one range only when they are
// neighbours in the array. Last, a pair is put in scan order, so that start is the bound the scan
// meets first.
void TQBXTableData::ChooseDrivingConditions(TQBXCursor& cursor, TQBXSearchScan& scan) {
  const TQBXScanSearchConditionArray& conditions = *scan.conditions;
  scan.start = ChoosePreferredCondition(conditions, cursor.IndexObjectID);
  scan.end = -1;
  // With a single candidate range the estimate could only confirm the
  // fallback below: its two seeks are spared.
  if (scan.start < 0 && CountCandidateRanges(conditions) > 1) ChooseByEstimate(cursor, scan);
  if (scan.start < 0) {
    scan.start = ChooseFirstIndexCondition(conditions);
    if (scan.start >= 0) scan.end = BoundPartner(conditions, scan.start);
  }
  if (scan.start < 0 || scan.end < 0) return;
  TQBXIndex& index = ConditionIndex(conditions[scan.start].IndexID, 20059);
  const bool start_is_lower = FirstIsLowerBound(index.GetConditionDirection(conditions[scan.start]),
                                                index.GetConditionDirection(conditions[scan.end]));
  // With the lower bound at position 0 and the upper at 1, a forward scan gets start 0 and end 1,
  // a backward one start 1 and end 0.
  const std::int32_t lower = start_is_lower ? scan.start : scan.end;
  const std::int32_t upper = start_is_lower ? scan.end : scan.start;
  scan.start = scan.forward ? lower : upper;
  scan.end = scan.forward ? upper : lower;
}

// Returns at the first equality on a unique key, even when other index conditions come before it.
// Otherwise a condition is preferred only if it is the sole one with an index and that index is
// the cursor's, so that the scan already yields the cursor's order.
std::int32_t TQBXTableData::ChoosePreferredCondition(const TQBXScanSearchConditionArray& conditions,
                                                     std::int32_t cursor_index) {
  std::int32_t index_conditions = 0;
  std::int32_t only = -1;
  for (std::int32_t n = 0; n < conditions.Count(); ++n) {
    const TQBXScanSearchCondition& condition = conditions[n];
    if (condition.ConditionType == SearchCondition::kNone) continue;
    if (condition.ConditionType == SearchCondition::kEqual && IsUniqueKeyIndex(condition.IndexID)) return n;
    ++index_conditions;
    only = n;
  }
  if (index_conditions == 1 && conditions[only].IndexID == cursor_index) return only;
  return -1;
}

// An index not flagged unique still counts when its first column is an auto-increment field; later
// columns are not looked at. An unknown index, or a non-unique one without columns, gives false.
bool TQBXTableData::IsUniqueKeyIndex(std::int32_t index_id) {
  const auto* definition = static_cast<const TQBXIndexDef*>(IndexDefs().FindByObjectID(index_id));
  if (definition == nullptr) return false;
  if (definition->Unique) return true;
  if (definition->Columns.empty()) return false;
  const TQBXFieldDef* field = FieldDefs().FindFieldDef(definition->Columns.front().FieldName);
  return field != nullptr && IsAutoIncAdvancedType(field->AdvancedType);
}

void TQBXTableData::ChooseByEstimate(TQBXCursor& cursor, TQBXSearchScan& scan) {
  const TQBXScanSearchConditionArray& conditions = *scan.conditions;
  const std::int64_t total = GetTableRecordCount();
  // Starting at the record count means a range must be estimated below the whole table to be
  // chosen; on a tie the earlier range stays.
  std::int64_t best = total;
  std::int32_t n = 0;
  while (n < conditions.Count()) {
    const TQBXScanSearchCondition& condition = conditions[n];
    if (condition.ConditionType == SearchCondition::kNone) {
      ++n;
      continue;
    }
    TQBXIndex& index = ConditionIndex(condition.IndexID, 20058);
    const std::int32_t partner = BoundPartner(conditions, n);
    const TQBXScanSearchCondition& other = partner >= 0 ? conditions[partner] : condition;
    const std::int64_t estimate = index.EstimateRangeCount(scan.session, condition, other, total);
    if (estimate < best) {
      scan.start = n;
      scan.end = partner;
      best = estimate;
    }
    n = partner >= 0 ? partner + 1 : n + 1;
  }
  if (scan.start < 0) return;
  std::int64_t limit = total;
  if (!cursor.HasIndex()) {
    const TQBXBaseRecordManager* records = RecordManager();
    if (records == nullptr) throw EQBXException::Create(10015, "Nil pointer occured");
    limit = (total - RecordManager()->GetRecNoByPosition(cursor.RecordID)) / 5;
  }
  // The square of the estimate is held against the limit: with an index on the cursor and 10000
  // records, 100 passes and 101 does not. Without one, at record 5000 of 10000 the limit is 1000,
  // so 31 passes (961) and 32 does not (1024). Clearing both sends the caller on to the first
  // index condition.
  if (best * best > limit) {
    scan.start = -1;
    scan.end = -1;
  }
}

// The condition right after n when it bounds the other end of n's range on
// the same index, else -1. A scan driven by n stops at that bound instead of
// running to the index's end and testing it on every record: same records,
// fewer visited.
std::int32_t TQBXTableData::BoundPartner(const TQBXScanSearchConditionArray& conditions,
                                         std::int32_t n) {
  if (n + 1 >= conditions.Count()) return -1;
  const TQBXScanSearchCondition& condition = conditions[n];
  const TQBXScanSearchCondition& next = conditions[n + 1];
  if (next.ConditionType == SearchCondition::kNone || next.IndexID != condition.IndexID) return -1;
  TQBXIndex& index = ConditionIndex(condition.IndexID, 20058);
  return IsScanBoundPair(index.GetConditionDirection(condition), index.GetConditionDirection(next))
             ? n + 1
             : -1;
}

// Steps over a partner just as ChooseByEstimate does, so both see the same ranges: a lower and an
// upper bound on one index followed by an equality on another make two, not three.
std::int32_t TQBXTableData::CountCandidateRanges(const TQBXScanSearchConditionArray& conditions) {
  std::int32_t ranges = 0;
  std::int32_t n = 0;
  while (n < conditions.Count()) {
    if (conditions[n].ConditionType == SearchCondition::kNone) {
      ++n;
      continue;
    }
    ++ranges;
    const std::int32_t partner = BoundPartner(conditions, n);
    n = partner >= 0 ? partner + 1 : n + 1;
  }
  return ranges;
}

// A result of -1 leaves scan.start negative, and RunSearch then tries the key disjunction and the
// full scan.
std::int32_t TQBXTableData::ChooseFirstIndexCondition(const TQBXScanSearchConditionArray& conditions) {
  for (std::int32_t n = 0; n < conditions.Count(); ++n) {
    if (conditions[n].ConditionType != SearchCondition::kNone && conditions[n].IndexID != -1) return n;
  }
  return -1;
}

}  // namespace qbx
