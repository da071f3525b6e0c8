// What TQBXTableData::Search is asked: the conditions beyond the cursor's own
// filters and range, where its answer goes, and how far it looks.
#pragma once

#include "engine/core/base/record_id.h"

namespace qbx {

class TQBXExpression;
class TQBXRecordBitmap;
class TQBXScanSearchCondition;

struct TQBXTableSearchRequest {
  TQBXExpression* expression = nullptr;                      // may be null
  const TQBXScanSearchCondition* extra_condition = nullptr;  // may be null
  // Filled with every match when given; the search then answers false.
  TQBXRecordBitmap* record_set = nullptr;
  TQBXRecordID* out_position = nullptr;  // the match's position, when given
  bool stop_at_first = false;            // any match will do, not the first in order
  bool already_read_locked = false;      // the caller holds the table's read bracket
  bool forward = true;                   // looks after (else before) the cursor's position
  bool from_edge = true;                 // starts at the first (or last) record in order
};

}  // namespace qbx
