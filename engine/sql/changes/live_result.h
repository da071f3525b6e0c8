// The rows UPDATE and DELETE change: an internal SELECT over the target
// table, run for a live result, which is the base table itself seen through
// the statement's WHERE condition.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/dataset/table/table.h"
#include "engine/sql/statements/sql_command.h"

namespace qbx {

// Turns the statement's tokens into SELECT * FROM [MEMORY] table followed by
// the tokens from where_position (the WHERE, or the end) on, and parses the
// SELECT from them. The new tokens take the place of the statement's first.
std::unique_ptr<TQBXSQLCommand> ParseSelectOverTable(TQBXLexer& lexer,
                                                     const TQBXSQLContext& query,
                                                     const std::string& table_name,
                                                     bool memory_table,
                                                     std::int32_t where_position);
// Turns "DELETE ..." into "SELECT * ..." and parses the SELECT.
std::unique_ptr<TQBXSQLCommand> ParseSelectAfterStar(TQBXLexer& lexer,
                                                     const TQBXSQLContext& query);

// Runs select for a live result and returns its table. Raises 30224 when
// the result is a copy (a join, a grouped, distinct or sorted result):
// changing the copy would change nothing and still report rows as done.
TQBXTable& RunLiveSelect(TQBXSQLCommand& select, const TQBXSQLContext& query,
                         TQBXStatementRun& run, const char* statement);

// Runs change holding the IRW lock of result's table (lock_code when it is
// refused, unlock_code when it cannot be released). On failure the lock is
// still released and the failure raised.
void WithTableIRWLock(TQBXTable& result, std::int32_t lock_code, std::int32_t unlock_code,
                      const std::function<void()>& change);

}  // namespace qbx
