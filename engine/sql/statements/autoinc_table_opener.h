// The table opener LASTAUTOINC reads through: a read-only table component
// opened in the statement's database and session.
#pragma once

#include "engine/core/expressions/expr_sql_interfaces.h"

namespace qbx {

// Opens the table a LASTAUTOINC call names; errors of opening (no such
// table, no such database) surface when the call is parsed.
TQBXAutoIncTableFactory AutoIncTableOpener();

}  // namespace qbx
