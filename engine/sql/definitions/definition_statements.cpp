/*
 * Ties nine statement kinds to the command classes that parse and run them, so that a table passed
 * in can answer table, index and transaction statements.
 */
#include "engine/sql/definitions/definition_statements.h"

#include "engine/sql/definitions/index_statements.h"
#include "engine/sql/definitions/table_statements.h"
#include "engine/sql/definitions/transaction_statements.h"

namespace qbx {

void RegisterDefinitionStatements(TQBXStatementTable& statements) {
  statements.Register<TQBXDDLCreateTable>(TQBXStatementKind::kCreateTable);
  statements.Register<TQBXDDLDropTable>(TQBXStatementKind::kDropTable);
  statements.Register<TQBXDDLAlterTable>(TQBXStatementKind::kAlterTable);
  // The class derives from TQBXDDLAlterTable and overrides Parse alone, so a rename runs through
  // ALTER TABLE's Execute.
  statements.Register<TQBXDDLRenameTable>(TQBXStatementKind::kRenameTable);
  statements.Register<TQBXDDLCreateIndex>(TQBXStatementKind::kCreateIndex);
  statements.Register<TQBXDDLDropIndex>(TQBXStatementKind::kDropIndex);
  statements.Register<TQBXStartTransaction>(TQBXStatementKind::kStartTransaction);
  statements.Register<TQBXCommit>(TQBXStatementKind::kCommit);
  statements.Register<TQBXRollback>(TQBXStatementKind::kRollback);
}

}  // namespace qbx
