// Comparison nodes: the six relational operators with the NULL-compare,
// case-insensitive and prefix ("partial") rules of the value comparison.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expr_sql_interfaces.h"
#include "engine/core/values/value_conversion.h"

namespace qbx {
namespace {


template <typename T>
T Read(const std::uint8_t* data) {
  T x{};
  std::memcpy(&x, data, sizeof(T));
  return x;
}

// A value of type 5..13 as the floating type F.
template <typename F>
F ReadAs(BaseFieldType type, const std::uint8_t* data) {
  if (IsIntegerBaseType(type)) return static_cast<F>(LoadInteger(data, type));
  if (type == kBaseSingle) return static_cast<F>(Read<float>(data));
  return static_cast<F>(Read<double>(data));
}

template <typename T>
std::uint8_t Order(T a, T b) {
  return a == b ? kCompareEqual : (a < b ? kCompareLess : kCompareGreater);
}

// Two present numbers of different types whose common type holds both
// exactly (integers, doubles) compare here without a converted copy, with
// the result the value comparison gives after converting; nullopt for
// every other pair.
std::optional<std::uint8_t> CompareNumbersWithoutCopy(BaseFieldType a, const std::uint8_t* a_data,
                                                      BaseFieldType b, const std::uint8_t* b_data) {
  if (IsIntegerBaseType(a) && IsIntegerBaseType(b)) {
    return Order(LoadInteger(a_data, a), LoadInteger(b_data, b));
  }
  const bool numeric_a = IsBinaryNumberBaseType(a);
  const bool numeric_b = IsBinaryNumberBaseType(b);
  if (numeric_a && numeric_b && CommonType(a, b) == kBaseFloat) {
    return Order(ReadAs<double>(a, a_data), ReadAs<double>(b, b_data));
  }
  return std::nullopt;
}

// Two present values of different types: numbers as above, and texts that
// need no conversion (CHAR against VARCHAR); nullopt for every other pair.
std::optional<std::uint8_t> CompareWithoutCopy(const TQBXVariant& left, const TQBXVariant& right,
                                               bool case_insensitive, bool partial) {
  const BaseFieldType a = left.DataType();
  const BaseFieldType b = right.DataType();
  if (IsCharOrStringType(a) && IsCharOrStringType(b)) {
    const std::int32_t length =
        partial ? std::min(left.GetStringLength(), right.GetStringLength()) : -1;
    return CompareValueData(left.Data(), left.DataSize(), right.Data(), right.DataSize(),
                            kBaseString, kBaseString, false, false, length, case_insensitive);
  }
  return CompareNumbersWithoutCopy(a, left.Data(), b, right.Data());
}

// With NULL-compare off a NULL side compares as a value below all others.
std::uint8_t MapNullCodes(std::uint8_t code, bool raw_codes) {
  if (raw_codes) return code;
  if (code == kCompareFirstNull) return kCompareLess;
  if (code == kCompareSecondNull) return kCompareGreater;
  if (code == kCompareBothNull) return kCompareEqual;
  return code;
}

}  // namespace

TQBXExprNodeComparison::TQBXExprNodeComparison(std::uint8_t op, TQBXExprNodePtr left,
                                               TQBXExprNodePtr right,
                                               const TQBXComparisonOptions& options)
    : TQBXExprNode(op, options.case_insensitive, options.partial),
      null_compare_(options.null_compare) {
  kind_ = kKind;
  result_.Clear(kBaseLogical);
  AddOperand(std::move(left));
  AddOperand(std::move(right));
}

void TQBXExprNodeComparison::Prepare() {
  if (operands_.size() != 2) return;
  for (int side = 0; side < 2; ++side) {
    auto* field = NodeAs<TQBXExprNodeField>(operands_[side].get());
    auto* constant = NodeAs<TQBXExprNodeConst>(operands_[1 - side].get());
    if (field == nullptr || constant == nullptr || field->Cursor() == nullptr) continue;
    const AdvancedFieldType field_type = field->GetDataType();
    if (IsStringAdvancedType(field_type) && !IsWideAdvancedType(field_type) &&
        IsWideBaseType(constant->Value().DataType())) {
      constant->Value().ConvertTo(kBaseString);
    }
  }
}

std::optional<std::uint8_t> TQBXExprNodeComparison::CompareInPlace(
    const TQBXValueView& left, const TQBXValueView& right) const {
  // As the value comparison of the two values would answer. A text against
  // a number converts one of them: that is left to the evaluated values.
  const bool left_text = IsCharOrStringType(left.type);
  if (left_text != IsCharOrStringType(right.type)) return std::nullopt;
  if (left_text && !left.null && !right.null && (operator_ == kOpEqual || operator_ == kOpNotEqual)) {
    // Only equality counts: the collator need not order the texts.
    return NarrowTextsEqual(left.data, left.size, right.data, right.size, case_insensitive_)
               ? kCompareEqual
               : kCompareLess;
  }
  if (left.null || right.null || left.type == right.type) {
    return MapNullCodes(CompareValueData(left.data, left.size, right.data, right.size, left.type,
                                         right.type, left.null, right.null, -1, case_insensitive_),
                        null_compare_);
  }
  if (left_text) {
    // CHAR against VARCHAR: the same texts, no conversion.
    return CompareValueData(left.data, left.size, right.data, right.size, kBaseString,
                            kBaseString, false, false, -1, case_insensitive_);
  }
  const std::optional<std::uint8_t> direct =
      CompareNumbersWithoutCopy(left.type, left.data, right.type, right.data);
  if (direct) return *direct;
  return CompareValueData(left.data, left.size, right.data, right.size, left.type, right.type,
                          false, false, -1, case_insensitive_);
}

std::optional<bool> TQBXExprNodeComparison::HoldsInPlace(const TQBXValueView& left,
                                                          const TQBXValueView& right) const {
  const std::optional<std::uint8_t> code = CompareInPlace(left, right);
  if (!code) return std::nullopt;
  return HoldsFor(*code);
}

bool TQBXExprNodeComparison::Holds() {
  std::optional<std::uint8_t> code;
  TQBXValueView left_view;
  TQBXValueView right_view;
  if (!partial_ && operands_[0]->ValueInPlace(left_view) && operands_[1]->ValueInPlace(right_view)) {
    code = CompareInPlace(left_view, right_view);
  }
  if (!code) {
    const TQBXVariant& left = operands_[0]->Evaluate();
    const TQBXVariant& right = operands_[1]->Evaluate();
    // With raw codes a NULL side yields a code of its own (3..5), which is
    // neither equal, less nor greater: only "<>" holds then.
    std::optional<std::uint8_t> direct;
    if (!left.IsNull() && !right.IsNull() && left.DataType() != right.DataType()) {
      direct = CompareWithoutCopy(left, right, case_insensitive_, partial_);
    }
    code = direct ? *direct
                  : left.Compare(right, {.raw_codes = null_compare_,
                                         .case_insensitive = case_insensitive_,
                                         .partial = partial_});
  }
  return HoldsFor(*code);
}

bool TQBXExprNodeComparison::HoldsFor(std::uint8_t code) const {
  switch (operator_) {
    case kOpEqual: return code == kCompareEqual;
    case kOpNotEqual: return code != kCompareEqual;
    case kOpGreater: return code == kCompareGreater;
    case kOpLess: return code == kCompareLess;
    case kOpGreaterOrEqual: return code == kCompareEqual || code == kCompareGreater;
    case kOpLessOrEqual: return code == kCompareEqual || code == kCompareLess;
    default:
      throw EQBXException::CreateFmt(30117, "Unknown operator: '%s'",
                                     {OperatorCodeToText(operator_)});
  }
}

TQBXVariant& TQBXExprNodeComparison::Evaluate() {
  result_.SetAsBoolean(Holds());
  return result_;
}

TQBXTruth TQBXExprNodeComparison::EvaluateTruth() {
  return Holds() ? TQBXTruth::kTrue : TQBXTruth::kFalse;
}

bool TQBXExprNodeComparison::IsJoinCondition(TQBXAO* first, TQBXAO* second) {
  if (operator_ != kOpEqual || operands_.size() != 2) return false;
  auto* left = NodeAs<TQBXExprNodeField>(operands_[0].get());
  auto* right = NodeAs<TQBXExprNodeField>(operands_[1].get());
  if (left == nullptr || right == nullptr) return false;
  // Where a field is found: 1 in the first operator, 2 in the second, 0 nowhere.
  auto locate = [&](TQBXExprNodeField& field, std::int32_t code) {
    std::vector<std::int32_t> columns;
    const std::int32_t in_first =
        first != nullptr ? first->FindFields(field.FieldName(), field.TableName(), columns) : 0;
    const std::int32_t in_second =
        second != nullptr ? second->FindFields(field.FieldName(), field.TableName(), columns) : 0;
    if (in_first + in_second > 1) {
      throw EQBXException::CreateFmt(code, "Ambiguous field reference to '%s'",
                                     {field.FieldName()});
    }
    return in_first == 1 ? 1 : (in_second == 1 ? 2 : 0);
  };
  const int left_side = locate(*left, 10404);
  const int right_side = locate(*right, 10405);
  return left_side != 0 && right_side != 0 && left_side != right_side;
}

}  // namespace qbx
