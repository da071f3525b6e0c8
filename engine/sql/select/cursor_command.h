// TQBXSQLCursorCommand: the base of every statement that returns rows. It
// runs the operator tree its subclass builds, carries out SELECT ... INTO,
// and decides whether the result can be edited.
//
// What statements built on a query may rely on (UPDATE and DELETE run one
// over their target table): after Execute with run.RequestLive set, a
// SELECT of all columns over one base table, without grouping, DISTINCT,
// TOP or a sort no index serves, has a live result: GetResultDataSet() is
// the base table's own component, open and seen through the WHERE
// condition, and run.ResultReadOnly comes back false. Edits and deletes
// through it change the base table; a row that stops meeting the condition
// leaves the result. The component stays the statement's and lives until
// the statement is freed or runs again.
#pragma once

#include <memory>
#include <string>

#include "engine/sql/statements/sql_command.h"

namespace qbx {

class TQBXAOBase;

class TQBXSQLCursorCommand : public TQBXSQLCommand {
 public:
  ~TQBXSQLCursorCommand() override;

  // Builds the operator tree, materialises it and, for INTO, copies the
  // shown columns of the result into a new lasting table. run.ResultReadOnly is set when a result
  // is built. Raises 30394 when the INTO table exists already, 10403 when its rows cannot be
  // copied; the operators' errors pass through. RowsAffected stays 0.
  void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) override;
  // A cursor of its own on the result table, seen as the result is (its
  // projection, condition and order). Null before a run. A live result's
  // condition moves to this cursor: read the result through one or the
  // other, not both (the processor hands this one to the query component;
  // UPDATE and DELETE use GetResultDataSet and never ask for it).
  std::unique_ptr<TQBXCursor> GetResultCursor() override;
  // Whether there is a result to hand a cursor on, without opening one.
  bool HasResultCursor() override;
  // The component holding the result; null before a run.
  TQBXTable* GetResultDataSet() override;

  // The operator tree of the statement, for query. The tree takes the
  // statement's conditions, so a statement is built once.
  virtual std::unique_ptr<TQBXAOBase> BuildOperatorTree(const TQBXSQLContext& query) = 0;

  std::string IntoDatabaseName;  // INTO database (empty: the query's)
  std::string IntoTableName;     // empty without INTO
  bool RequestLive = false;      // set by Execute from the run

 protected:
  TQBXSQLCursorCommand(TQBXLexer& lexer, const TQBXSQLContext& query);

  // Hooks around a run; nothing by default.
  virtual void BeforeRun() {}
  virtual void AfterRun() {}

  std::unique_ptr<TQBXAOBase> RootOperator;  // built by the last run; owns the result
  TQBXSQLContext BuildQuery;                 // the query of the last build

 private:
  // The rows of the result into the lasting table INTO names.
  void CopyIntoTable(const TQBXSQLContext& query);
};

}  // namespace qbx
