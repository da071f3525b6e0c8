// TQBXSQLUpdate: UPDATE [MEMORY] table [PASSWORD 'text']
// SET column = value {, column = value} [WHERE condition].
// The rows to change are the live result of SELECT * FROM table WHERE
// condition. Constant values without update record events go to every row
// in one bulk update; otherwise each row is edited and posted in turn.
// A statement that fails part-way leaves every row as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/statements/sql_command.h"
#include "dataset_base/field.h"

namespace qbx {

class TQBXExpression;
class TQBXTable;

class TQBXSQLUpdate : public TQBXSQLCommand {
 public:
  TQBXSQLUpdate(TQBXLexer& lexer, const TQBXSQLContext& query);
  ~TQBXSQLUpdate() override;

  // RowsAffected: the rows changed. Raises 11590 for a column the table
  // lacks and 30224 when the rows are a copy, both before any change; 10677
  // and 10678 when the table lock is refused or cannot be released. The
  // statement runs once: its parts are freed at the end.
  void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) override;

  std::string TableName;
  std::string Password;  // read; the database component holds the key
  std::vector<std::string> Columns;
  std::vector<std::unique_ptr<TQBXExpression>> Values;  // one per column
  std::unique_ptr<TQBXSQLCommand> Select;

 protected:
  void Parse() override;

 private:
  void ParseAssignments();
  // The fields of result the statement sets, in Columns' order.
  std::vector<host::TField*> FieldsOf(TQBXTable& result) const;
  bool TakesBulkPath(TQBXTable& result) const;
  void UpdateAllAtOnce(TQBXTable& result);
  void UpdateRowByRow(TQBXTable& result);
};

}  // namespace qbx
