// Registers the query expression statement (SELECT or "(") of this library.
#pragma once

#include "engine/sql/statements/statement_table.h"

namespace qbx {

void RegisterQueryStatements(TQBXStatementTable& statements);

}  // namespace qbx
