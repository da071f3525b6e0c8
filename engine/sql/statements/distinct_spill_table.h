// The spill tables of DISTINCT aggregates: a temporary table with one
// indexed field "Expr", searched by key before each value is inserted.
#pragma once

#include "engine/core/expressions/expr_sql_interfaces.h"

namespace qbx {

// Makes a temporary table of a new name in the temporary database for each
// group that spills; the table is dropped when the group's values go.
TQBXDistinctSpillFactory DistinctSpillTables();

}  // namespace qbx
