// The flat form of simple conditions and its evaluation on stored rows.
#include "engine/core/expressions/expr_stored_row_condition.h"

#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/values/value_conversion.h"

namespace qbx {
namespace {

// Whether the comparison of the two types is made in place without a
// conversion that could fail: texts with texts, numbers with numbers, or
// one type.
bool ComparesInPlace(BaseFieldType a, BaseFieldType b) {
  if (IsCharOrStringType(a) || IsCharOrStringType(b)) {
    return IsCharOrStringType(a) && IsCharOrStringType(b);
  }
  return a == b || (IsBinaryNumberBaseType(a) && IsBinaryNumberBaseType(b));
}

}  // namespace

std::optional<TQBXStoredRowCondition> TQBXStoredRowCondition::Prepare(
    const std::vector<TQBXExpression*>& conditions) {
  TQBXStoredRowCondition condition;
  for (TQBXExpression* expression : conditions) {
    if (expression == nullptr || expression->Root() == nullptr) return std::nullopt;
    const std::optional<std::size_t> root = condition.AddSteps(*expression->Root());
    if (!root) return std::nullopt;
    condition.roots_.push_back(*root);
  }
  condition.conjuncts_.resize(condition.roots_.size());
  for (std::size_t n = 0; n < condition.roots_.size(); ++n) {
    if (!condition.CollectConjuncts(condition.roots_[n], condition.conjuncts_[n])) {
      condition.conjuncts_[n].clear();
    }
  }
  return condition;
}

std::optional<std::size_t> TQBXStoredRowCondition::AddSteps(TQBXExprNode& node) {
  Step step;
  if (auto* compare = dynamic_cast<TQBXExprNodeComparison*>(&node)) {
    if (compare->Partial() || compare->OperandCount() != 2 || compare->Operator() < kOpEqual ||
        compare->Operator() > kOpLessOrEqual) {
      return std::nullopt;
    }
    for (std::size_t side = 0; side < 2; ++side) {
      auto* field = dynamic_cast<TQBXExprNodeField*>(&compare->Operand(side));
      auto* constant = dynamic_cast<TQBXExprNodeConst*>(&compare->Operand(1 - side));
      if (field == nullptr || constant == nullptr) continue;
      // The field as the node reads it from a record buffer.
      if (!field->ValueInPlace(step.field) || !constant->ValueInPlace(step.constant) ||
          !ComparesInPlace(step.field.type, step.constant.type)) {
        return std::nullopt;
      }
      step.compare = compare;
      step.integers = IsIntegerBaseType(step.field.type) && IsIntegerBaseType(step.constant.type) &&
                      !step.constant.null;
      step.ascii_equality =
          IsCharOrStringType(step.field.type) && !step.constant.null &&
          (compare->Operator() == kOpEqual || compare->Operator() == kOpNotEqual) &&
          !compare->CaseInsensitive() &&
          IsPrintableNarrowText(step.constant.data, step.constant.size, step.ascii_constant);
      if (step.integers || step.ascii_equality) {
        if (step.integers) step.integer = LoadInteger(step.constant.data, step.constant.type);
        // An order of the field to the constant, as the node sees its operands.
        const std::uint8_t orders[3][2] = {{kCompareEqual, kCompareEqual},
                                           {kCompareLess, kCompareGreater},
                                           {kCompareGreater, kCompareLess}};
        for (const auto& order : orders) {
          if (compare->HoldsFor(order[side])) step.accepted_orders |= 1U << order[0];
        }
      }
      step.field_no = field->FieldNo();
      step.field_left = side == 0;
      steps_.push_back(step);
      return steps_.size() - 1;
    }
    return std::nullopt;
  }
  if (dynamic_cast<TQBXExprNodeBoolean*>(&node) == nullptr) return std::nullopt;
  switch (node.Operator()) {
    case kOpAnd: step.kind = Step::Kind::kAnd; break;
    case kOpOr: step.kind = Step::Kind::kOr; break;
    case kOpNot:
      if (node.OperandCount() != 1) return std::nullopt;
      step.kind = Step::Kind::kNot;
      break;
    default: return std::nullopt;
  }
  for (std::size_t n = 0; n < node.OperandCount(); ++n) {
    const std::optional<std::size_t> operand = AddSteps(node.Operand(n));
    if (!operand) return std::nullopt;
    step.operands.push_back(*operand);
  }
  steps_.push_back(std::move(step));
  return steps_.size() - 1;
}

std::optional<TQBXTruth> TQBXStoredRowCondition::EvaluateCompare(const Step& step,
                                                                 TQBXStoredRowFields& row) {
  TQBXValueView field = step.field;
  std::int32_t size = 0;
  if (step.ascii_equality) {
    // The text is compared where it lies, not copied into a field first.
    if (!row.Text(step.field_no, field.data, size, field.null) ||
        (!field.null && (size < 0 || size > field.size))) {
      return std::nullopt;
    }
    if (!field.null) {
      // The order of unequal texts does not count for "=" and "<>".
      const std::uint8_t order =
          NarrowTextEqualsPrintable(field.data, size, step.ascii_constant) ? kCompareEqual
                                                                            : kCompareLess;
      return (step.accepted_orders >> order) & 1U ? TQBXTruth::kTrue : TQBXTruth::kFalse;
    }
  } else if (!row.Field(step.field_no, field.data, size, field.null) ||
      (!field.null && size != field.size)) {
    return std::nullopt;
  }
  if (step.integers && !field.null) {
    // The order of two present integers is the value comparison's for
    // integers of any two types.
    return IntegerOrderAccepted(step.accepted_orders, LoadInteger(field.data, field.type),
                                step.integer)
               ? TQBXTruth::kTrue
               : TQBXTruth::kFalse;
  }
  const std::optional<bool> holds = step.field_left
                                        ? step.compare->HoldsInPlace(field, step.constant)
                                        : step.compare->HoldsInPlace(step.constant, field);
  if (!holds) return std::nullopt;
  return *holds ? TQBXTruth::kTrue : TQBXTruth::kFalse;
}

std::optional<TQBXTruth> TQBXStoredRowCondition::EvaluateStep(std::size_t n,
                                                              TQBXStoredRowFields& row) const {
  const Step& step = steps_[n];
  switch (step.kind) {
    case Step::Kind::kCompare: return EvaluateCompare(step, row);
    case Step::Kind::kNot: {
      const std::optional<TQBXTruth> operand = EvaluateStep(step.operands[0], row);
      if (!operand || *operand == TQBXTruth::kNull) return operand;
      return *operand == TQBXTruth::kTrue ? TQBXTruth::kFalse : TQBXTruth::kTrue;
    }
    case Step::Kind::kAnd:
    case Step::Kind::kOr: {
      // As TQBXExprNodeBoolean::EvaluateTruth: in order, up to the first
      // deciding operand.
      const bool is_and = step.kind == Step::Kind::kAnd;
      const TQBXTruth deciding = is_and ? TQBXTruth::kFalse : TQBXTruth::kTrue;
      bool null = false;
      for (const std::size_t operand : step.operands) {
        const std::optional<TQBXTruth> truth = EvaluateStep(operand, row);
        if (!truth) return std::nullopt;
        if (*truth == deciding) return deciding;
        if (*truth == TQBXTruth::kNull) null = true;
      }
      if (null) return TQBXTruth::kNull;
      return is_and ? TQBXTruth::kTrue : TQBXTruth::kFalse;
    }
  }
  return std::nullopt;
}

std::optional<TQBXTruth> TQBXStoredRowCondition::Evaluate(std::size_t n,
                                                          TQBXStoredRowFields& row) const {
  return EvaluateStep(roots_[n], row);
}

std::optional<TQBXStoredRowLead> TQBXStoredRowCondition::Lead() const {
  if (roots_.empty()) return std::nullopt;
  // The first operand of an AND is asked first, and its False is the AND's.
  std::size_t n = roots_.front();
  while (steps_[n].kind == Step::Kind::kAnd && !steps_[n].operands.empty()) {
    n = steps_[n].operands.front();
  }
  const Step& step = steps_[n];
  if (step.kind != Step::Kind::kCompare || !step.integers) return std::nullopt;
  TQBXStoredRowLead lead;
  lead.field_no = step.field_no;
  lead.size = step.field.size;
  lead.type = step.field.type;
  lead.constant = step.integer;
  lead.accepted_orders = step.accepted_orders;
  return lead;
}

bool TQBXStoredRowCondition::CollectConjuncts(std::size_t n,
                                              std::vector<std::size_t>& conjuncts) const {
  const Step& step = steps_[n];
  if (step.kind == Step::Kind::kCompare) {
    conjuncts.push_back(n);
    return true;
  }
  if (step.kind != Step::Kind::kAnd) return false;
  // AND asks its operands in order up to the first False wherever they nest.
  for (const std::size_t operand : step.operands) {
    if (!CollectConjuncts(operand, conjuncts)) return false;
  }
  return true;
}

std::optional<bool> TQBXStoredRowCondition::Holds(TQBXStoredRowFields& row) const {
  for (std::size_t n = 0; n < roots_.size(); ++n) {
    const std::vector<std::size_t>& conjuncts = conjuncts_[n];
    if (conjuncts.empty()) {
      const std::optional<TQBXTruth> truth = EvaluateStep(roots_[n], row);
      // A field that cannot be told here is one the row's read raises for:
      // that read must come.
      if (!truth) return std::nullopt;
      if (*truth != TQBXTruth::kTrue) return false;
      continue;
    }
    // As the AND would: a False decides, a NULL does not stop it.
    bool null = false;
    for (const std::size_t step : conjuncts) {
      const std::optional<TQBXTruth> truth = EvaluateCompare(steps_[step], row);
      if (!truth) return std::nullopt;
      if (*truth == TQBXTruth::kFalse) return false;
      null = null || *truth == TQBXTruth::kNull;
    }
    if (null) return false;
  }
  return true;
}

}  // namespace qbx
