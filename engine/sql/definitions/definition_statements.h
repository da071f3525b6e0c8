// The table, index and transaction statements of the SQL dialect.
#pragma once

#include "engine/sql/statements/statement_table.h"

namespace qbx {

// Registers CREATE/DROP/ALTER/RENAME TABLE, CREATE/DROP INDEX, START
// TRANSACTION, COMMIT and ROLLBACK in statements.
void RegisterDefinitionStatements(TQBXStatementTable& statements);

}  // namespace qbx
