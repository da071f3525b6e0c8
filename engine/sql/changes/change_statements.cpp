/*
 * Links each kind of row-changing statement to its class in the table the caller passes in, which
 * must happen before such statements are looked up there.
 */
#include "engine/sql/changes/change_statements.h"

#include "engine/sql/changes/sql_delete.h"
#include "engine/sql/changes/sql_insert.h"
#include "engine/sql/changes/sql_update.h"

namespace qbx {

void RegisterChangeStatements(TQBXStatementTable& statements) {
  statements.Register<TQBXSQLInsert>(TQBXStatementKind::kInsert);
  statements.Register<TQBXSQLUpdate>(TQBXStatementKind::kUpdate);
  statements.Register<TQBXSQLDelete>(TQBXStatementKind::kDelete);
}

}  // namespace qbx
