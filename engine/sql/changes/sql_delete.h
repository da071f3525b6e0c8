// TQBXSQLDelete: DELETE followed by what a SELECT * takes after its "*",
// normally DELETE FROM [MEMORY] table [alias] [WHERE condition]. The rows
// deleted are the live result of that SELECT: all at once, or one by one
// when the database has delete record events to fire.
#pragma once

#include <memory>

#include "engine/sql/statements/sql_command.h"

namespace qbx {

class TQBXSQLDelete : public TQBXSQLCommand {
 public:
  TQBXSQLDelete(TQBXLexer& lexer, const TQBXSQLContext& query);
  ~TQBXSQLDelete() override;

  // RowsAffected: the rows deleted. Raises 30224 when the rows are a copy
  // (nothing is deleted); 10679 and 10680 when the table lock of the
  // row-by-row path is refused or cannot be released.
  void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) override;

  std::unique_ptr<TQBXSQLCommand> Select;

 protected:
  void Parse() override;
};

}  // namespace qbx
