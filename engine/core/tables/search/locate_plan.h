// What a Locate by field values keeps between calls of the same shape (the
// same field list, the cursor on the same index, the table's indexes and the
// cursor's field layout unchanged): the index the located fields lead, their
// table field numbers and the key buffer the values are written into. The
// cursor holds it; the table layer alone reads and rebuilds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/cursor/scan_search_condition.h"

namespace qbx {

struct TQBXLocatePlan {
  std::string field_names;               // the shape: the list as the caller wrote it
  std::int32_t cursor_index = -1;        // the cursor's IndexObjectID when planned
  std::int32_t index_count = 0;          // the table's index count when planned
  std::int32_t key_size = 0;             // the cursor's key buffer size when planned
  std::vector<std::int32_t> table_fields;  // table field number of each located value
  std::int32_t index_id = -1;            // the index they lead; -1: the general path serves
  bool unique = false;                   // they are every column of a unique index
  QBXMemPtr key_buffer;                  // the cursor's key buffer the values go into
  TQBXScanSearchCondition condition;     // equality on key_buffer over the located columns
};

}  // namespace qbx
