// What a foreign-key check keeps between calls to look the other table up
// by key: the plan for the fields it asks about and the values it asks
// with. A table lends one per constraint to one caller at a time; the plan
// is checked against the other table's indexes and layout before each use
// and dropped when the other table object or the session differs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/tables/search/locate_plan.h"
#include "engine/core/values/variant.h"

namespace qbx {

struct TQBXKeyProbe {
  std::int32_t constraint_id = -1;
  std::uint64_t table_serial = 0;          // the other table object planned against
  std::int32_t session = -1;               // the session planned in
  std::unique_ptr<TQBXLocatePlan> plan;    // null until planned
  std::vector<std::int32_t> fields;        // the other table's field of each value
  std::vector<std::unique_ptr<TQBXVariant>> values;  // room for the key values, reused
  std::vector<const TQBXVariant*> value_list;  // the values asked with, as fields
};

}  // namespace qbx
