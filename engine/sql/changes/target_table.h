// The table component a change statement writes through.
#pragma once

#include <memory>
#include <string>

#include "engine/dataset/table/table.h"
#include "engine/sql/statements/sql_command.h"

namespace qbx {

// table_name of the query's database and session, in memory when the
// statement said MEMORY or the query runs in memory; opened. Raises 11505
// for a memory table that does not exist, and what opening the table raises.
std::unique_ptr<TQBXTable> OpenTargetTable(const TQBXSQLContext& query,
                                           const std::string& table_name, bool memory_table);

}  // namespace qbx
