/*
 * Searches the SELECTs of a subquery for columns qualified by a table name that an alias has
 * replaced. For each SELECT the names of its FROM list are gathered first, then its select list,
 * WHERE, HAVING and ON conditions are checked against them. The names are gathered anew per
 * SELECT, so an alias in one member of a UNION has no effect on another. The first match ends the
 * search with 30403.
 */
#include "engine/sql/select/outer_reference_check.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expression.h"
#include "engine/sql/select/query_expression.h"
#include "engine/sql/select/select_statement.h"

namespace qbx {

namespace {

// The names the FROM list's tables answer to, and the table names their
// aliases hide.
struct FromNames {
  std::vector<std::string> visible;
  std::vector<std::string> hidden;

  // A name counts as hidden only if no other table answers to it. FROM t AS s hides t, but FROM t
  // AS s, t leaves t.a valid through the second entry. An unqualified column is never hidden.
  bool Hides(const std::string& qualifier) const {
    const auto named = [&](const std::vector<std::string>& names) {
      for (const std::string& name : names) {
        if (SameName(name, qualifier)) return true;
      }
      return false;
    };
    return !qualifier.empty() && named(hidden) && !named(visible);
  }
};

void CollectFromNames(const TQBXTableReference& reference, FromNames& names) {
  if (reference.IsJoin) {
    CollectFromNames(*reference.Left, names);
    CollectFromNames(*reference.Right, names);
    return;
  }
  // An alias that matches the table's own name hides nothing, so it is treated like no alias.
  if (reference.Alias.empty() || SameName(reference.Alias, reference.TableName)) {
    names.visible.push_back(reference.TableName);
  } else {
    names.visible.push_back(reference.Alias);
    names.hidden.push_back(reference.TableName);
  }
}

[[noreturn]] void RaiseOuterReference(const std::string& table, const std::string& column) {
  throw EQBXException::CreateFmt(
      30403,
      "Correlated subqueries are not supported: '%s.%s' names a table of the outer statement",
      {table, column});
}

void CheckNode(const TQBXExprNode& node, const FromNames& names) {
  if (const auto* field = NodeAs<TQBXExprNodeField>(&node)) {
    if (names.Hides(field->TableName())) RaiseOuterReference(field->TableName(), field->FieldName());
  }
  // Operands are walked to any depth, so a column nested inside a larger expression is found too.
  for (std::size_t i = 0; i < node.OperandCount(); ++i) CheckNode(node.Operand(i), names);
}

void CheckExpression(const TQBXExpression* expression, const FromNames& names) {
  if (expression != nullptr && expression->Root() != nullptr) CheckNode(*expression->Root(), names);
}

void CheckOnConditions(const TQBXTableReference& reference, const FromNames& names) {
  if (!reference.IsJoin) return;
  CheckExpression(reference.OnCondition.get(), names);
  CheckOnConditions(*reference.Left, names);
  CheckOnConditions(*reference.Right, names);
}

void CheckSelect(const TQBXSQLSelect& select) {
  FromNames names;
  for (const auto& item : select.FromItems) CollectFromNames(*item, names);
  // With nothing hidden, Hides is false for every qualifier and the walk could find nothing.
  if (names.hidden.empty()) return;
  for (const TQBXSelectListItem& item : select.SelectItems) {
    if (names.Hides(item.TableName)) RaiseOuterReference(item.TableName, item.FieldName);
    CheckExpression(item.Expression.get(), names);
  }
  CheckExpression(select.WhereCondition.get(), names);
  CheckExpression(select.HavingCondition.get(), names);
  // ON conditions are judged by the names of the whole FROM list, not just those of their own
  // join.
  for (const auto& item : select.FromItems) CheckOnConditions(*item, names);
}

void CheckQueryNode(const TQBXQueryExprNode& node) {
  if (node.Select) CheckSelect(*node.Select);
  if (node.Left) CheckQueryNode(*node.Left);
  if (node.Right) CheckQueryNode(*node.Right);
}

}  // namespace

void RejectOuterReferences(const TQBXSQLUnion& subquery) {
  if (subquery.Root) CheckQueryNode(*subquery.Root);
}

}  // namespace qbx
