// START TRANSACTION, COMMIT and ROLLBACK.
#include "engine/sql/definitions/transaction_statements.h"

#include <functional>

#include "engine/core/base/exception.h"
#include "engine/core/values/sql_keyword_ids.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/session.h"
#include "engine/dataset/components/session_list.h"

namespace qbx {

namespace {

// Runs action on the query's database component, found through its session
// as a dataset of the query finds it while attached. The session keeps the
// component connected afterwards, and with it the transaction.
void WithQueryDatabase(const TQBXSQLContext& query,
                       const std::function<void(TQBXDatabase&)>& action) {
  TQBXSession& session = Sessions().GetSession(query.SessionName);
  TQBXDatabase* database = session.OpenDatabase(query.DatabaseName);
  if (database == nullptr) {
    throw EQBXException::CreateFmt(11245, "Cannot open database '%s'", {query.DatabaseName});
  }
  struct Release {
    TQBXSession& session;
    TQBXDatabase& database;
    ~Release() {
      try {
        session.CloseDatabase(database);
      } catch (...) {
        // Releasing one user never undoes the transaction step; what the
        // step raised is the news.
      }
    }
  } release{session, *database};
  action(*database);
}

}  // namespace

void TQBXStartTransaction::Parse() {
  const TToken start_word = Token;
  if (!ReadNextToken()) {
    throw EQBXException::CreateFmt(10845, "Unexpected end of SQL command found at line %d, column %d",
                                   {start_word.line, start_word.column});
  }
  if (!IsTokenKeyword(Token, kw::kTransaction)) {
    RaiseAtToken(10846, "SQL token expected, but '%s' found at line %d, column %d");
  }
  ReadNextToken();
}

void TQBXStartTransaction::Execute(const TQBXSQLContext& query, TQBXStatementRun&) {
  WithQueryDatabase(query, [](TQBXDatabase& database) { database.StartTransaction(); });
}

void TQBXCommit::Parse() {
  // A word after COMMIT other than NOFLUSH stays current, and the statement
  // loop refuses it as text after the statement.
  if (ReadNextToken() && IsTokenKeyword(Token, kw::kNoFlush)) {
    Flush = 0;
    ReadNextToken();
  }
}

void TQBXCommit::Execute(const TQBXSQLContext& query, TQBXStatementRun&) {
  const bool flush = Flush != 0;
  WithQueryDatabase(query, [flush](TQBXDatabase& database) { database.Commit(flush); });
}

void TQBXRollback::Execute(const TQBXSQLContext& query, TQBXStatementRun&) {
  WithQueryDatabase(query, [](TQBXDatabase& database) { database.Rollback(); });
}

}  // namespace qbx
