// The rules a table search uses on index conditions before it scans: how two
// conditions on one index combine (one of them, one turned into an equality,
// both, or no record at all), and which of two conditions that drive one
// scan together bounds it from below.
//
// Conditions compare a record's key with their own key over their own key
// field count, so two conditions with different counts compare their keys
// over the smaller one (c below). An equality over fewer key fields than a
// strict bound sharing its prefix leaves room between them: index (A, B),
// A = 5 and (A, B) > (5, 3) both hold for (5, 4); the pair then stays apart.
#pragma once

#include <cstdint>

#include "engine/core/cursor/scan_search_condition.h"

namespace qbx {

// What merging a kept condition P with a new condition Q gives.
enum class TQBXMergeOutcome : std::uint8_t {
  kSeparate,     // both stay
  kEmpty,        // no record can meet both
  kKeepP,        // P alone says what both say
  kKeepQ,        // Q alone says what both say
  kKeepPAsEqual  // P with type equal (a closed range of one key)
};

// The outcome for index conditions (not kNone) P and Q, c = -1, 0 or 1 from comparing P's key
// with Q's over the smaller key field count, and the two counts.
TQBXMergeOutcome MergeOutcome(SearchCondition p_type, SearchCondition q_type, int c,
                              std::int32_t p_count, std::int32_t q_count);

// Whether two conditions with these directions (TQBXIndex::GetConditionDirection:
// -1 lower bound, 1 upper bound, 0 equality) bound one scan from both sides.
bool IsScanBoundPair(int first_direction, int second_direction);
// For such a pair: whether the first one is the lower bound.
bool FirstIsLowerBound(int first_direction, int second_direction);

}  // namespace qbx
