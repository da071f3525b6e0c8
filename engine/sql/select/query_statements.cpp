/*
 * Ties the query expression statement kind to TQBXSQLUnion in the given table.
 */
#include "engine/sql/select/query_statements.h"

#include "engine/sql/select/query_expression.h"

namespace qbx {

void RegisterQueryStatements(TQBXStatementTable& statements) {
  statements.Register<TQBXSQLUnion>(TQBXStatementKind::kQueryExpression);
}

}  // namespace qbx
