/*
 * Walks the expression tree of each value to decide whether it can be computed from one row,
 * gathering the table fields it reads. A single value that fails the test makes the whole answer
 * nullopt, even if fields were already collected.
 */
#include "engine/sql/changes/row_values.h"

#include "engine/core/expressions/expr_functions.h"
#include "engine/core/expressions/expr_nodes.h"

namespace qbx {

namespace {

// Nodes that compute from their operands alone.
bool ComputesFromOperands(const TQBXExprNode& node) {
  switch (node.Kind()) {
    case TQBXExprNodeKind::kConst:
    case TQBXExprNodeKind::kComparison:
    case TQBXExprNodeKind::kBoolean:
      return true;
    case TQBXExprNodeKind::kField:
      return NodeAs<TQBXExprNodeField>(&node)->FieldNo() >= 0;
    case TQBXExprNodeKind::kOther:
      break;
  }
  // Nodes of kind kOther are told apart by class. This is a list of what is allowed: a new kind of
  // function node is refused until it is added here.
  return dynamic_cast<const TQBXExprNodeArithmetic*>(&node) != nullptr ||
         dynamic_cast<const TQBXExprNodeStringFunction*>(&node) != nullptr ||
         dynamic_cast<const TQBXExprNodeDateFunction*>(&node) != nullptr ||
         dynamic_cast<const TQBXExprNodeCast*>(&node) != nullptr ||
         dynamic_cast<const TQBXExprNodeIsNullFunction*>(&node) != nullptr;
}

// The test covers the whole tree: in Score + (subquery) the sum itself passes, but its second
// operand does not, so the value is refused.
bool ReadsOnlyItsRow(const TQBXExprNode& node) {
  if (!ComputesFromOperands(node)) return false;
  for (std::size_t n = 0; n < node.OperandCount(); ++n) {
    if (!ReadsOnlyItsRow(node.Operand(n))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::int32_t>> FieldsOfRowOnlyValues(
    const std::vector<std::unique_ptr<TQBXExpression>>& values) {
  std::vector<std::int32_t> fields;
  for (const auto& value : values) {
    if (value->Root() == nullptr || !ReadsOnlyItsRow(*value->Root()) ||
        !value->CollectTableFields(fields)) {
      return std::nullopt;
    }
  }
  return fields;
}

}  // namespace qbx
