// Merge rules of index conditions on one index and the bound order of a
// driving pair.
#include "engine/core/tables/search/table_search_merge.h"

namespace qbx {

namespace {

using O = TQBXMergeOutcome;

// One row of the merge table: the outcomes for c < 0, c = 0 and c > 0.
O ByOrder(int c, O below, O same, O above) { return c < 0 ? below : (c == 0 ? same : above); }

}  // namespace

TQBXMergeOutcome MergeOutcome(SearchCondition p_type, SearchCondition q_type, int c,
                              std::int32_t p_count, std::int32_t q_count) {
  const bool p_is_min = p_count <= q_count;
  const bool q_is_min = q_count <= p_count;
  const O smaller = p_is_min ? O::kKeepP : O::kKeepQ;
  const O larger = q_is_min ? O::kKeepP : O::kKeepQ;
  const O p_if_max = q_is_min ? O::kKeepP : O::kSeparate;
  const O q_if_max = p_is_min ? O::kKeepQ : O::kSeparate;
  const O equal_if_same_count = p_count == q_count ? O::kKeepPAsEqual : O::kSeparate;
  // An equality beside a strict bound with the same prefix: nothing matches
  // unless the bound reaches past the equality's key fields.
  const O p_equal_beside_strict = q_is_min ? O::kEmpty : O::kSeparate;
  const O q_equal_beside_strict = p_is_min ? O::kEmpty : O::kSeparate;
  // The table's rows are keyed by the two kinds' values, P's then Q's digit:
  // 1 equal, 2 less, 3 greater, 4 less or equal, 5 greater or equal.
  switch (static_cast<int>(p_type) * 10 + static_cast<int>(q_type)) {
    case 11: return ByOrder(c, O::kEmpty, larger, O::kEmpty);
    case 12: return ByOrder(c, O::kKeepP, p_equal_beside_strict, O::kEmpty);
    case 13: return ByOrder(c, O::kEmpty, p_equal_beside_strict, O::kKeepP);
    case 14: return ByOrder(c, O::kKeepP, p_if_max, O::kEmpty);
    case 15: return ByOrder(c, O::kEmpty, p_if_max, O::kKeepP);
    case 21: return ByOrder(c, O::kEmpty, q_equal_beside_strict, O::kKeepQ);
    case 22: return ByOrder(c, O::kKeepP, smaller, O::kKeepQ);
    case 23: return ByOrder(c, O::kEmpty, O::kEmpty, O::kSeparate);
    case 24: return ByOrder(c, O::kKeepP, O::kKeepP, O::kKeepQ);
    case 25: return ByOrder(c, O::kEmpty, p_is_min ? O::kEmpty : O::kSeparate, O::kSeparate);
    case 31: return ByOrder(c, O::kKeepQ, q_equal_beside_strict, O::kEmpty);
    case 32: return ByOrder(c, O::kSeparate, O::kEmpty, O::kEmpty);
    case 33: return ByOrder(c, O::kKeepQ, smaller, O::kKeepP);
    case 34: return ByOrder(c, O::kSeparate, p_is_min ? O::kEmpty : O::kSeparate, O::kEmpty);
    case 35: return ByOrder(c, O::kKeepQ, O::kKeepP, O::kKeepP);
    case 41: return ByOrder(c, O::kEmpty, q_if_max, O::kKeepQ);
    case 42: return ByOrder(c, O::kKeepP, O::kSeparate, O::kKeepQ);
    case 43: return ByOrder(c, O::kEmpty, q_is_min ? O::kEmpty : O::kSeparate, O::kSeparate);
    case 44: return ByOrder(c, O::kKeepP, larger, O::kKeepQ);
    case 45: return ByOrder(c, O::kEmpty, equal_if_same_count, O::kSeparate);
    case 51: return ByOrder(c, O::kKeepQ, q_if_max, O::kEmpty);
    case 52: return ByOrder(c, O::kSeparate, q_is_min ? O::kEmpty : O::kSeparate, O::kEmpty);
    case 53: return ByOrder(c, O::kKeepQ, O::kKeepQ, O::kKeepP);
    case 54: return ByOrder(c, O::kSeparate, equal_if_same_count, O::kEmpty);
    case 55: return ByOrder(c, O::kKeepQ, larger, O::kKeepP);
    default: return O::kSeparate;
  }
}

bool IsScanBoundPair(int first_direction, int second_direction) {
  // Two bounds on the same side would let the scan start at the index's edge.
  return first_direction == 0 || second_direction == 0 || first_direction != second_direction;
}

bool FirstIsLowerBound(int first_direction, int second_direction) {
  if (first_direction != 0) return first_direction < 0;
  // An equality is the lower bound beside an upper one, the upper beside a lower.
  return second_direction > 0;
}

}  // namespace qbx
