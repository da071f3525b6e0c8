// The state of one table search between choosing its driving conditions and
// running its scan: the conditions, what the caller asked for and which
// conditions bound the scan.
#pragma once

#include <cstdint>

#include "engine/core/base/record_id.h"
#include "engine/core/cursor/scan_search_condition.h"

namespace qbx {

class TQBXCursor;
class TQBXRecordBitmap;

struct TQBXSearchScan {
  TQBXCursor* cursor = nullptr;                          // borrowed: whose search
  TQBXScanSearchConditionArray* conditions = nullptr;    // borrowed: merged conditions
  std::int32_t session = -1;                             // the cursor's session
  bool stop_at_first = false;                            // any match will do
  TQBXRecordBitmap* record_set = nullptr;                // borrowed: filled when set
  TQBXRecordID* out_position = nullptr;                  // borrowed: the match found
  bool forward = true;
  bool from_edge = true;
  std::int32_t start = -1;                               // driving condition, -1 none
  std::int32_t end = -1;                                 // its partner, -1 none

  const TQBXScanSearchCondition* Start() const { return start >= 0 ? &(*conditions)[start] : nullptr; }
  const TQBXScanSearchCondition* End() const { return end >= 0 ? &(*conditions)[end] : nullptr; }
};

}  // namespace qbx
