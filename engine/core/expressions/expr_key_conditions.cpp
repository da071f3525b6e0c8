// The conditions of foreign-key checks: finding the parent row of a child
// row and the child rows of a parent row, assembled without text.
#include "engine/core/cursor/cursor.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/index_defs.h"

namespace qbx {
namespace {

// The node is typed from the value itself, so the constant starts out with the data type of the
// key column it was read from.
std::unique_ptr<TQBXExprNodeConst> ConstantOf(const TQBXVariant& value) {
  auto constant = std::make_unique<TQBXExprNodeConst>(value.DataType());
  constant->Value().Assign(value, true);
  return constant;
}

}  // namespace

// The first comparison creates the AND root, unless it belongs to the last column, in which case
// it becomes the root itself. With count 3 and NULLs skipped at columns 0 and 1, column 2 is the
// whole condition. If only column 0 is kept, the AND ends up with that single operand. Both
// callers run Clear first, as the tests on root_ rely on it.
void TQBXExpression::AddKeyComparison(TQBXExprNodePtr comparison, std::size_t i,
                                      std::size_t count) {
  if (i + 1 == count && !root_) {
    root_ = std::move(comparison);
    return;
  }
  if (!root_) root_ = std::make_unique<TQBXExprNodeBoolean>(kOpAnd);
  root_->AddOperand(std::move(comparison));
}

// Reads the child row's current values as constants and compares the parent's fields with them.
// Columns pair up by position: foreign_key.Columns[i] goes with column i of parent_key, so both
// must list them in the same order.
void TQBXExpression::BuildReferencedKeyCondition(
    TQBXCursor* parent, TQBXCursor* child, const TQBXIndexDef& parent_key,
    const TQBXConstraintDefForeignKeyAction& foreign_key) {
  Clear();
  cursor_ = parent;
  NullCompare = false;
  CaseInsensitive = false;
  Partial = false;
  const std::size_t count = foreign_key.Columns.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t n = child->TableFieldDefs->IndexOfObjectID(foreign_key.Columns[i].ID);
    TQBXVariant value;
    child->GetFieldValue(value, n, true, true);
    // A NULL child column adds no comparison, so the parent row is matched on the remaining
    // columns only.
    if (value.IsNull()) continue;
    const TQBXIndexColumn& column = parent_key.GetColumn(static_cast<std::int32_t>(i));
    AddKeyComparison(
        std::make_unique<TQBXExprNodeComparison>(
            kOpEqual, std::make_unique<TQBXExprNodeField>(parent, "", column.FieldName),
            ConstantOf(value)),
        i, count);
  }
  // When every column was skipped there is no root and nothing to prepare.
  if (root_ && cursor_ != nullptr) root_->Prepare();
}

// The reverse direction: the parent row supplies the constants and the child's fields are compared
// with them.
void TQBXExpression::BuildReferencingRowsCondition(
    TQBXCursor* child, TQBXCursor* parent, const TQBXIndexDef& parent_key,
    const TQBXConstraintDefForeignKeyAction& foreign_key) {
  Clear();
  cursor_ = child;
  const bool partial_match = foreign_key.MatchType == kMatchPartial;
  // Under partial matching a NULL in the parent key is compared like a value instead of being
  // skipped, so the null-compare flag is set here and on each comparison below.
  NullCompare = partial_match;
  CaseInsensitive = false;
  Partial = false;
  const std::size_t count = foreign_key.Columns.size();
  for (std::size_t i = 0; i < count; ++i) {
    const TQBXIndexColumn& column = parent_key.GetColumn(static_cast<std::int32_t>(i));
    TQBXVariant value;
    parent->GetFieldValue(value, parent->TableFieldDefs->IndexOfName(column.FieldName), true, true);
    if (value.IsNull() && !partial_match) continue;
    AddKeyComparison(
        std::make_unique<TQBXExprNodeComparison>(
            kOpEqual, std::make_unique<TQBXExprNodeField>(child, "", foreign_key.Columns[i].Name),
            ConstantOf(value), TQBXComparisonOptions{.null_compare = partial_match}),
        i, count);
  }
  if (root_ && cursor_ != nullptr) root_->Prepare();
}

}  // namespace qbx
