// Arithmetic nodes: sum, negation, product and quotient with the value
// layer's types, NULL rules and overflow checks.
#include "engine/core/base/exception.h"
#include "engine/core/expressions/expr_nodes.h"

namespace qbx {

// Starts without operands; the other two constructors delegate here and then add theirs in order,
// which Evaluate relies on.
TQBXExprNodeArithmetic::TQBXExprNodeArithmetic(std::uint8_t op) : TQBXExprNode(op) {}

TQBXExprNodeArithmetic::TQBXExprNodeArithmetic(std::uint8_t op, TQBXExprNodePtr operand)
    : TQBXExprNodeArithmetic(op) {
  AddOperand(std::move(operand));
}

TQBXExprNodeArithmetic::TQBXExprNodeArithmetic(std::uint8_t op, TQBXExprNodePtr first,
                                               TQBXExprNodePtr second)
    : TQBXExprNodeArithmetic(op) {
  AddOperand(std::move(first));
  AddOperand(std::move(second));
}

// Folds the operands from left to right into result_, starting from a copy of the first, so that
// the arithmetic never changes the operand's own result. A sum of 2, 3 and 4 takes result_ through
// 2, 5 and 9. Needs one operand, and two for a quotient.
TQBXVariant& TQBXExprNodeArithmetic::Evaluate() {
  switch (operator_) {
    case kOpSum:
    case kOpMultiply:
      CopyExprValue(result_, operands_[0]->Evaluate());
      // A sum or product with a single operand skips the loop and yields that operand's value.
      for (std::size_t i = 1; i < operands_.size(); ++i) {
        const TQBXVariant& next = operands_[i]->Evaluate();
        if (operator_ == kOpSum) {
          result_.Add(next);
        } else {
          result_.Multiply(next);
        }
      }
      return result_;
    case kOpNegate:
      CopyExprValue(result_, operands_[0]->Evaluate());
      result_.Negate();
      return result_;
    case kOpDivide:
      CopyExprValue(result_, operands_[0]->Evaluate());
      // Order matters here: operand 0 is the dividend, operand 1 the divisor.
      result_.Divide(operands_[1]->Evaluate());
      return result_;
    default:
      throw EQBXException::CreateFmt(30121, "Unknown operator: '%s'",
                                     {OperatorCodeToText(operator_)});
  }
}

}  // namespace qbx
