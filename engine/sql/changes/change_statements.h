// The statements that change rows: INSERT, UPDATE and DELETE.
#pragma once

#include "engine/sql/statements/statement_table.h"

namespace qbx {

// Registers TQBXSQLInsert, TQBXSQLUpdate and TQBXSQLDelete for kInsert,
// kUpdate and kDelete.
void RegisterChangeStatements(TQBXStatementTable& statements);

}  // namespace qbx
