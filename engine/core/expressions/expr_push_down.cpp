// Shaping a statement's conditions for execution: pushing AND-ed conditions
// down into the relational operators that can compute them, and taking
// join columns out of the WHERE condition.
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expr_sql_interfaces.h"
#include "engine/core/expressions/expression.h"

namespace qbx {
namespace {

// Takes conditions out of an expression's tree and hands them to the operators that can use them.
// PushDownConditions moves whole operands of a top-level AND into the operators' own conditions,
// while ExtractJoinConditions turns join comparisons into two column lists. Both change root_ in
// place, so what remains is the condition still to be applied, and an empty root_ means that
// nothing remains.
bool IsAndNode(const TQBXExprNode* node) {
  return node != nullptr && node->Operator() == kOpAnd &&
         dynamic_cast<const TQBXExprNodeBoolean*>(node) != nullptr;
}

// The casts are unchecked, so IsJoinCondition must have accepted the comparison first. Each call
// adds one column to both lists, which keeps entries with the same index paired.
void AppendJoinColumns(TQBXExprNode& comparison, TQBXFields& first, TQBXFields& second) {
  auto& left = static_cast<TQBXExprNodeField&>(comparison.Operand(0));
  auto& right = static_cast<TQBXExprNodeField&>(comparison.Operand(1));
  first.Add({left.TableName(), left.FieldName()});
  second.Add({right.TableName(), right.FieldName()});
}

}  // namespace

// Inputs are served before the operator itself, so a condition lands as deep as it can. With a.x =
// 1 AND b.y = 2 over an inner join, each input takes its own part. no_descent limits the call to
// this operator.
void TQBXExpression::PushDownConditions(TQBXAO* relational_operator, bool no_descent) {
  if (relational_operator == nullptr) return;
  if (!no_descent) {
    bool to_left = true;
    bool to_right = true;
    if (relational_operator->IsJoin()) {
      // Filtering the side an outer join fills with NULLs would change the result: for a LEFT join
      // with b.y = 2, a row matched only by b.y = 5 would come back with NULLs instead of being
      // dropped.
      switch (relational_operator->JoinType()) {
        case 2: to_right = false; break;            // LEFT: the preserved side only
        case 3: to_left = false; break;             // RIGHT
        case 4: to_left = to_right = false; break;  // FULL: neither
        default: break;                             // CROSS, INNER: both
      }
    }
    if (to_left && relational_operator->LeftInput() != nullptr) {
      PushDownConditions(relational_operator->LeftInput(), false);
    }
    if (to_right && relational_operator->RightInput() != nullptr) {
      PushDownConditions(relational_operator->RightInput(), false);
    }
  }
  // Tested after the descent, since the inputs may have taken the whole condition.
  if (!root_) return;
  TQBXExprNodePtr collected;
  if (IsAndNode(root_.get())) {
    std::size_t i = 0;
    while (i < root_->OperandCount()) {
      if (!root_->Operand(i).RefersOnlyTo(relational_operator)) {
        ++i;
        continue;
      }
      // The release closes the gap, so i stays put and already points at the next operand.
      TQBXExprNodePtr operand = root_->ReleaseOperand(i);
      if (!collected) {
        collected = std::move(operand);
      } else if (IsAndNode(collected.get())) {
        collected->AddOperand(std::move(operand));
      } else {
        // One condition is kept bare, the second wraps both in an AND, and later ones are appended
        // to it.
        collected = std::make_unique<TQBXExprNodeBoolean>(kOpAnd, std::move(collected),
                                                          std::move(operand));
      }
    }
    // An AND with no operands left is removed rather than kept as an empty condition.
    if (root_->OperandCount() == 0) root_.reset();
  } else if (root_->RefersOnlyTo(relational_operator)) {
    collected = std::move(root_);
  }
  // SetCondition replaces an earlier condition, so it is not called when nothing was collected.
  if (collected) {
    relational_operator->SetCondition(std::make_unique<TQBXExpression>(std::move(collected)));
  }
}

// Returns the number of pairs appended to the lists; zero leaves the condition and both lists as
// they were.
std::int32_t TQBXExpression::ExtractJoinConditions(TQBXAO* first, TQBXAO* second,
                                                   TQBXFields& first_columns,
                                                   TQBXFields& second_columns) {
  std::int32_t count = 0;
  if (IsAndNode(root_.get())) {
    std::size_t i = 0;
    while (i < root_->OperandCount()) {
      if (!root_->Operand(i).IsJoinCondition(first, second)) {
        ++i;
        continue;
      }
      // The columns must be read before the release, which drops the comparison.
      AppendJoinColumns(root_->Operand(i), first_columns, second_columns);
      root_->ReleaseOperand(i);
      ++count;
    }
    if (root_->OperandCount() == 0) root_.reset();
  } else if (root_ && root_->Operator() == kOpEqual &&
             dynamic_cast<TQBXExprNodeComparison*>(root_.get()) != nullptr &&
             root_->IsJoinCondition(first, second)) {
    AppendJoinColumns(*root_, first_columns, second_columns);
    root_.reset();
    count = 1;
  }
  return count;
}

void TQBXExpression::BindSelectListAliases(const std::vector<TQBXSelectListItem>& items,
                                           std::int32_t high_index) {
  if (root_) root_->BindSelectListAliases(items, high_index);
}

}  // namespace qbx
