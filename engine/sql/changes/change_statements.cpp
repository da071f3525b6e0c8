#include "engine/sql/changes/change_statements.h"

#include "engine/sql/changes/sql_insert.h"

namespace qbx {

void RegisterChangeStatements(TQBXStatementTable& statements) {
  statements.Register<TQBXSQLInsert>(TQBXStatementKind::kInsert);
}

}  // namespace qbx
