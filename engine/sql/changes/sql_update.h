// TQBXSQLUpdate: UPDATE [MEMORY] table [PASSWORD 'text']
// SET column = value {, column = value} [WHERE condition].
// The rows to change are the live result of SELECT * FROM table WHERE
// condition. Values that read nothing but their row (constants, SET Score =
// Score + 1) go to every row in one bulk update of the table when it has no
// update record events; otherwise each row is edited and posted in turn.
// A statement that fails part-way leaves every row as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/bulk_update_values.h"
#include "engine/core/values/field_types.h"
#include "engine/core/values/variant.h"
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
  // Whether the table's bulk update can change the rows: no update record
  // events, no BLOB column set, and values that read nothing but their row.
  // REQUIRES: the values are bound to result's cursor.
  bool TakesBulkPath(TQBXTable& result) const;
  // Whether the file's engine takes a failed bulk update of result back
  // whole: a file table outside a transaction.
  static bool TakenBackWhole(TQBXTable& result);
  bool AllConstant() const;
  // The values for the bulk update, held in held (one per column) while it
  // runs: evaluated once when all are constant, else from each row, where
  // one not stored as its field's type (types) stops the bulk update.
  TQBXBulkUpdateValues BulkValues(std::vector<TQBXVariant>& held,
                                  std::vector<BaseFieldType> types) const;
  // The storage types of the fields the statement sets, in Columns' order.
  std::vector<BaseFieldType> BaseTypesOf(TQBXTable& result) const;
  // False, with every row as it was, when a row's value needs the edit's
  // conversion: the caller then edits the rows one by one.
  bool UpdateAllAtOnce(TQBXTable& result);
  void UpdateRowByRow(TQBXTable& result);
};

}  // namespace qbx
