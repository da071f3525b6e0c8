// TQBXLocalSQLProcessor: runs the SQL text of a query against a local
// database (a database file, "MEMORY" or "TEMP"). The text is cut into
// statements at ";"; each is parsed, then run, before the next is read, so
// an earlier statement can make the table a later one uses. The rows the
// statements affect are added up; the last statement's result cursor is
// handed back.
//
// A failure of the lexer, a parse or a run ends the run at once and reaches
// the caller unchanged. Statements that ran before stay done (the processor
// keeps no transaction of its own) and RowsAffected holds their sum.
//
// Thread safety: used by the thread of its query; takes no lock of its own.
#pragma once

#include <memory>
#include <string>

#include "engine/sql/statements/sql_processor.h"
#include "engine/sql/statements/sql_command.h"
#include "engine/sql/statements/statement_table.h"

namespace qbx {

class TQBXLocalSQLProcessor : public TQBXSQLProcessor {
 public:
  // statements: the classes the first keywords choose (borrowed; outlives
  // the processor); the engine's own are StandardStatements()
  // (engine/sql/query/standard_statements.h).
  TQBXLocalSQLProcessor(TQBXQuery* owner_query, const TQBXStatementTable& statements);
  ~TQBXLocalSQLProcessor() override;

  // Runs every statement of SQLText with Params. Returns the cursor of the
  // last statement's result; none when the last statement makes none. Raises
  // the lexer's and the statements' errors, and 30155 "Unexpected token '%s'
  // found at line %d, column %d" for text after the end of a statement.
  std::unique_ptr<TQBXCursor> ExecuteStatements() override;
  // The same run without the cursor: only the last statement's result is
  // ever read, and only through CurrentStatement.
  bool RunStatements() override;

  // The statement run last; it owns the table the returned cursor reads, so
  // it is kept until the next statement (of this or a later run) replaces it.
  TQBXSQLCommand* CurrentStatement() const { return current_statement_.get(); }

  // Where the statements work; set by the query before a run.
  std::string DatabaseName;
  std::string SessionName;

 private:
  // Runs every statement of SQLText; whether there was one.
  bool RunEachStatement();

  const TQBXStatementTable& statements_;             // borrowed
  std::unique_ptr<TQBXSQLCommand> current_statement_;  // see CurrentStatement
};

}  // namespace qbx
