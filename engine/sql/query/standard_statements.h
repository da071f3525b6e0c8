// The statement classes of the engine's SQL dialect, as one first-keyword
// table. Each statement library registers its own classes here.
#pragma once

#include "engine/sql/statements/statement_table.h"

namespace qbx {

// Built once, on first use; never changed afterwards.
const TQBXStatementTable& StandardStatements();

}  // namespace qbx
