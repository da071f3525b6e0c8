// TQBXSQLInsert: INSERT INTO [MEMORY] table [PASSWORD 'text']
// ["(" column {, column} ")"] (VALUES "(" value {, value} ")" | SELECT ...).
// Writes through a table component opened on the target: one record from
// the values (by the named columns, else by position), the rows of the
// query, or, with neither, one record of the fields' defaults.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/statements/sql_command.h"
#include "dataset_base/dataset.h"

namespace qbx {

class TQBXExpression;
class TQBXTable;

class TQBXSQLInsert : public TQBXSQLCommand {
 public:
  TQBXSQLInsert(TQBXLexer& lexer, const TQBXSQLContext& query);
  ~TQBXSQLInsert() override;

  // RowsAffected: 1 for values, the growth of the target for a query.
  // Raises 30215 when the column list and the values (or the query's
  // columns) differ in number, 11350 when rows of a query could not be
  // copied whole; a failing record is cancelled. A query's rows go into the
  // listed columns in order, or without a list into the fields of the same
  // name.
  void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) override;

  std::string TableName;
  std::string Password;  // read; the database component holds the key
  std::vector<std::string> Columns;
  std::vector<std::unique_ptr<TQBXExpression>> Values;
  std::unique_ptr<TQBXSQLCommand> Select;  // INSERT ... SELECT

 protected:
  void Parse() override;

 private:
  void ParseColumns();
  void ParseValues();
  void InsertValues(TQBXTable& target);
  void InsertRowsByName(host::TDataSet& rows, TQBXTable& target);
  void InsertRowsIntoColumns(host::TDataSet& rows, TQBXTable& target);
};

}  // namespace qbx
