#include "engine/sql/query/standard_statements.h"

#include "engine/sql/changes/change_statements.h"
#include "engine/sql/definitions/definition_statements.h"
#include "engine/sql/select/query_statements.h"

namespace qbx {

namespace {

TQBXStatementTable MakeStandardStatements() {
  TQBXStatementTable statements;
  // Each statement library adds its classes here as it joins.
  RegisterQueryStatements(statements);
  RegisterChangeStatements(statements);
  RegisterDefinitionStatements(statements);
  return statements;
}

}  // namespace

const TQBXStatementTable& StandardStatements() {
  static const TQBXStatementTable statements = MakeStandardStatements();
  return statements;
}

}  // namespace qbx
