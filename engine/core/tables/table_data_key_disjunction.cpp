// A record set for an OR of equalities that one index serves (a filter of
// listed names: "Name = 'a' OR Name = 'b' ..."): the candidates come from
// one key range per equality, and only they are read and tested against
// every condition of the search, so that building the set costs the
// members rather than the table.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/index.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/expressions/expr_index_conditions.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/search/table_search_scan.h"

namespace qbx {

namespace {

// Whether a search may take its members from key ranges: it fills a record
// set from the edge forward, in the order the set keeps by itself.
bool BuildsOrderedRecordSet(const TQBXSearchScan& scan) {
  return scan.record_set != nullptr && !scan.stop_at_first && scan.forward && scan.from_edge &&
         !scan.cursor->KeepScanOrder;
}

}  // namespace

bool TQBXTableData::FindSearchKeyDisjunction(const TQBXScanSearchConditionArray& conditions,
                                             TQBXKeyDisjunction& disjunction) {
  for (std::int32_t n = 0; n < conditions.Count(); ++n) {
    const TQBXScanSearchCondition& condition = conditions[n];
    if (condition.ConditionType != SearchCondition::kNone || condition.Expression == nullptr) continue;
    if (FindKeyDisjunction(*condition.Expression, IndexDefs(), disjunction)) return true;
  }
  return false;
}

bool TQBXTableData::CollectKeyDisjunctionCandidates(TQBXSearchScan& scan,
                                                    std::vector<TQBXRecordID>& candidates) {
  TQBXKeyDisjunction disjunction;
  if (!FindSearchKeyDisjunction(*scan.conditions, disjunction)) return false;
  TQBXIndex& index = ConditionIndex(disjunction.IndexID, 20058);
  // Past half the table, reading the candidates one by one costs more than
  // the scan that reads every record in storage order.
  const std::int64_t most = GetTableRecordCount() / 2;
  for (const QBXMemPtr& key : disjunction.Keys) {
    TQBXScanSearchCondition equal;
    equal.ConditionType = SearchCondition::kEqual;
    equal.KeyRecordBuffer = key.get();
    equal.KeyFieldCount = 1;
    equal.IndexID = disjunction.IndexID;
    index.CollectRange(scan.session, &equal, nullptr, true, candidates);
    if (static_cast<std::int64_t>(candidates.size()) > most) return false;
  }
  // The same constant twice, or two that the index holds as one key, offer
  // a record twice; the set takes each once.
  scan.record_set->Items().SortInItemOrder(candidates);
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return true;
}

bool TQBXTableData::ScanKeyDisjunction(TQBXSearchScan& scan) {
  if (!BuildsOrderedRecordSet(scan) || RecordManager() == nullptr || IndexManager() == nullptr) {
    return false;
  }
  std::vector<TQBXRecordID> candidates;
  if (!CollectKeyDisjunctionCandidates(scan, candidates)) return false;
  TQBXGetRecordRequest request;
  request.SessionID = scan.session;
  request.Direction = kGetCurrent;
  request.IndexID = -1;
  request.RecordBuffer = SharedRecordBuffer();
  TQBXIndex* cursor_index =
      scan.cursor->HasIndex() ? &ConditionIndex(scan.cursor->IndexObjectID, 20058) : nullptr;
  std::vector<TQBXRecordID> members;
  std::vector<std::unique_ptr<TQBXIndexKeyPath>> paths;
  for (const TQBXRecordID& id : candidates) {
    request.SetPosition(id);
    ReadRecord(scan.session, request);
    // The ranges only narrow the records down: the whole filter decides.
    if (request.Result != kGetRecordOk || !RecordMatchesConditions(scan)) continue;
    members.push_back(id);
    if (cursor_index != nullptr) paths.push_back(KeyPathOfRead(*cursor_index, scan, id));
  }
  if (cursor_index != nullptr) {
    AddInKeyOrder(scan, members, paths, *cursor_index);
  } else {
    AddInStorageOrder(scan, members);
  }
  return true;
}

}  // namespace qbx
