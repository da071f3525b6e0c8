/*
 * Runs the statements of a text one after another, each parsed only after the one before it has
 * executed. The last statement is kept in a member, and the two entry points differ only in what
 * they ask of it: its result cursor, or whether it has one.
 */
#include "engine/sql/statements/local_sql_processor.h"

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/sql/statements/autoinc_table_opener.h"
#include "engine/sql/statements/distinct_spill_table.h"
#include "engine/sql/statements/sql_messages.h"

namespace qbx {

TQBXLocalSQLProcessor::TQBXLocalSQLProcessor(TQBXQuery* owner_query,
                                             const TQBXStatementTable& statements)
    : TQBXSQLProcessor(owner_query), statements_(statements) {}

TQBXLocalSQLProcessor::~TQBXLocalSQLProcessor() = default;

std::unique_ptr<TQBXCursor> TQBXLocalSQLProcessor::ExecuteStatements() {
  // False means that the text held no statement, so current_statement_ must not be used for a
  // result.
  if (!RunEachStatement()) return nullptr;
  std::unique_ptr<TQBXCursor> result = current_statement_->GetResultCursor();
  if (result != nullptr) result->SetBOF();
  return result;
}

bool TQBXLocalSQLProcessor::RunStatements() {
  return RunEachStatement() && current_statement_->HasResultCursor();
}

bool TQBXLocalSQLProcessor::RunEachStatement() {
  RowsAffected = 0;
  bool ran = false;
  const TQBXSQLContext query{OwnerQuery,      DatabaseName,  SessionName,
                             InMemory,        &Params,       AutoIncTableOpener(),
                             DistinctSpillTables()};
  TQBXLexer lexer(SQLText, &Params);
  while (lexer.NextStatement()) {
    // Destroys the previous statement before the next is parsed; assignment alone would keep it
    // alive until the new one existed.
    current_statement_.reset();
    current_statement_ = statements_.CreateStatement(lexer, query);
    // A statement ends where its grammar does: words after it would otherwise
    // be dropped unseen, as a misspelled WHERE would leave a DELETE without
    // its condition.
    sql_messages::RejectTextAfterStatement(lexer);
    TQBXStatementRun run;
    run.BuildResult = true;
    run.RequestLive = RequestLive;
    run.ResultReadOnly = ResultReadOnly;
    run.ReaderStartsAtFirst = true;
    current_statement_->Execute(query, run);
    // Execution may change the flag, and the next statement starts from the changed value.
    ResultReadOnly = run.ResultReadOnly;
    // Sums over the whole text: statements affecting 2 and 3 rows give 5.
    RowsAffected += current_statement_->RowsAffected;
    ran = true;
  }
  return ran;
}

}  // namespace qbx
