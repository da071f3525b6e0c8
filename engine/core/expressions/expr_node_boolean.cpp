// Boolean nodes: NOT, AND and OR in three-valued logic, and the predicates
// IN list, BETWEEN, LIKE and IS [NOT] NULL.
#include <string>

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/values/like_match.h"
#include "engine/core/values/value_conversion.h"

namespace qbx {
namespace {

// IN lists and BETWEEN ignore case and compare whole values.
std::uint8_t CompareListValue(const TQBXVariant& value, const TQBXVariant& other) {
  // The node's own case flag plays no part here; it reaches only LIKE. Callers rule out NULL on
  // both sides first, so the raw NULL codes do not come up.
  return value.Compare(other, {.raw_codes = true, .case_insensitive = true});
}

// Types whose bytes EvaluateLike may hand to the matcher directly; wide texts are excluded.
bool IsNarrowTextType(BaseFieldType type) {
  return type == kBaseChar || type == kBaseString || type == kBaseMemo;
}

}  // namespace

TQBXExprNodeBoolean::TQBXExprNodeBoolean(std::uint8_t op, bool case_insensitive, bool partial)
    : TQBXExprNode(op, case_insensitive, partial) {
  kind_ = kKind;
  // Gives the result its logical type up front, so that a NULL answer is a logical NULL too.
  result_.Clear(kBaseLogical);
}

TQBXExprNodeBoolean::TQBXExprNodeBoolean(std::uint8_t op, TQBXExprNodePtr operand,
                                         bool case_insensitive, bool partial)
    : TQBXExprNodeBoolean(op, case_insensitive, partial) {
  AddOperand(std::move(operand));
}

TQBXExprNodeBoolean::TQBXExprNodeBoolean(std::uint8_t op, TQBXExprNodePtr first,
                                         TQBXExprNodePtr second, bool case_insensitive,
                                         bool partial)
    : TQBXExprNodeBoolean(op, case_insensitive, partial) {
  AddOperand(std::move(first));
  AddOperand(std::move(second));
}

TQBXExprNodeBoolean::TQBXExprNodeBoolean(std::uint8_t op, TQBXExprNodePtr first,
                                         TQBXExprNodePtr second, TQBXExprNodePtr third,
                                         bool case_insensitive, bool partial)
    : TQBXExprNodeBoolean(op, case_insensitive, partial) {
  // EvaluateBetween reads the operands by position: tested value, low bound, high bound.
  AddOperand(std::move(first));
  AddOperand(std::move(second));
  AddOperand(std::move(third));
}

// Compares operand 0 with each later operand and stops at the first match. null is only ever set,
// so the caller must pass it in as false. NULL items are passed over: 5 IN (1, NULL, 5) is True,
// and 5 IN (1, NULL) is False.
bool TQBXExprNodeBoolean::EvaluateIn(bool& null) {
  const TQBXVariant& value = operands_[0]->Evaluate();
  if (value.IsNull()) {
    null = true;
    return false;
  }
  for (std::size_t i = 1; i < operands_.size(); ++i) {
    const TQBXVariant& item = operands_[i]->Evaluate();
    if (!item.IsNull() && CompareListValue(value, item) == kCompareEqual) return true;
  }
  return false;
}

// Both bounds are inclusive, and a low bound above the high one matches nothing. One NULL among
// the three makes the answer NULL, even where the other bound would decide: 5 BETWEEN 10 AND NULL
// is NULL.
bool TQBXExprNodeBoolean::EvaluateBetween(bool& null) {
  const TQBXVariant& value = operands_[0]->Evaluate();
  const TQBXVariant& low = operands_[1]->Evaluate();
  const TQBXVariant& high = operands_[2]->Evaluate();
  if (value.IsNull() || low.IsNull() || high.IsNull()) {
    null = true;
    return false;
  }
  // The codes tell how the value stands to each bound, so "greater" here means the value lies
  // above low.
  const std::uint8_t from_low = CompareListValue(value, low);
  const std::uint8_t to_high = CompareListValue(value, high);
  return (from_low == kCompareEqual || from_low == kCompareGreater) &&
         (to_high == kCompareEqual || to_high == kCompareLess);
}

bool TQBXExprNodeBoolean::EvaluateLike(bool& null) {
  const TQBXVariant& value = operands_[0]->Evaluate();
  const TQBXVariant& pattern = operands_[1]->Evaluate();
  // Tested before the types, so a NULL operand gives NULL and does not raise 30120.
  if (value.IsNull() || pattern.IsNull()) {
    null = true;
    return false;
  }
  const BaseFieldType common = CommonType(value.DataType(), pattern.DataType());
  if (!IsStringBaseType(common)) {
    throw EQBXException::CreateFmt(30120, "Not string argument in function '%s'", {"LIKE"});
  }
  // One wide side is enough to make the common type wide; both texts are then converted and
  // matched as wide.
  if (IsWideBaseType(common)) {
    const std::u16string text = value.GetAsWideString();
    const std::u16string like = pattern.GetAsWideString();
    return MatchLikeWide(text.c_str(), like.c_str(), case_insensitive_);
  }
  // Single-byte texts are terminated inside their data: match them in place.
  if (IsNarrowTextType(value.DataType()) && IsNarrowTextType(pattern.DataType())) {
    return MatchLike(reinterpret_cast<const char*>(value.Data()),
                     reinterpret_cast<const char*>(pattern.Data()), case_insensitive_);
  }
  // At least one side is not a narrow text here, so both are converted; the local strings keep the
  // characters alive during the match.
  const std::string text = value.GetAsString();
  const std::string like = pattern.GetAsString();
  return MatchLike(text.c_str(), like.c_str(), case_insensitive_);
}

// Must give the same answers as Evaluate. NOT, AND and OR ask their operands for their truth and
// leave result_ untouched; the other operators go through the base, which calls Evaluate.
TQBXTruth TQBXExprNodeBoolean::EvaluateTruth() {
  switch (operator_) {
    case kOpNot: {
      const TQBXTruth operand = operands_[0]->EvaluateTruth();
      if (operand == TQBXTruth::kNull) return operand;
      return operand == TQBXTruth::kTrue ? TQBXTruth::kFalse : TQBXTruth::kTrue;
    }
    case kOpAnd:
    case kOpOr: {
      // AND stops at a False, OR at a True; a NULL on the way makes the
      // answer NULL unless a deciding operand comes.
      const TQBXTruth deciding = operator_ == kOpAnd ? TQBXTruth::kFalse : TQBXTruth::kTrue;
      bool null = false;
      for (auto& operand : operands_) {
        const TQBXTruth truth = operand->EvaluateTruth();
        // Later operands are not evaluated once one decides. For AND, NULL then False gives False,
        // while NULL then True gives NULL.
        if (truth == deciding) return deciding;
        if (truth == TQBXTruth::kNull) null = true;
      }
      if (null) return TQBXTruth::kNull;
      return operator_ == kOpAnd ? TQBXTruth::kTrue : TQBXTruth::kFalse;
    }
    default:
      return TQBXExprNode::EvaluateTruth();
  }
}

TQBXVariant& TQBXExprNodeBoolean::Evaluate() {
  // result_ stays NULL unless the last step stores a value, so the early return for NOT of a NULL
  // needs nothing more.
  result_.SetNull();
  bool null = false;
  bool value = false;
  switch (operator_) {
    case kOpNot: {
      const TQBXVariant& operand = operands_[0]->Evaluate();
      if (operand.IsNull()) return result_;
      value = !TruthOf(operand);
      break;
    }
    case kOpAnd:
      value = true;
      for (auto& operand : operands_) {
        const TQBXVariant& v = operand->Evaluate();
        if (v.IsNull()) {
          null = true;
        } else if (!TruthOf(v)) {
          // A False outweighs a NULL met earlier, so the flag is taken back; otherwise NULL AND
          // False would end as NULL. The break leaves only the loop.
          null = false;
          value = false;
          break;
        }
      }
      break;
    case kOpOr:
      value = false;
      for (auto& operand : operands_) {
        const TQBXVariant& v = operand->Evaluate();
        if (v.IsNull()) {
          null = true;
        } else if (TruthOf(v)) {
          // The mirror case for OR: a True cancels an earlier NULL.
          null = false;
          value = true;
          break;
        }
      }
      break;
    case kOpIn:
    case kOpNotIn:
      value = EvaluateIn(null);
      // Inverting is harmless when null is set, because value is then ignored: NOT IN, NOT BETWEEN
      // and NOT LIKE stay NULL just as their plain forms do.
      if (operator_ == kOpNotIn) value = !value;
      break;
    case kOpBetween:
    case kOpNotBetween:
      value = EvaluateBetween(null);
      if (operator_ == kOpNotBetween) value = !value;
      break;
    case kOpLike:
    case kOpNotLike:
      value = EvaluateLike(null);
      if (operator_ == kOpNotLike) value = !value;
      break;
    case kOpIsNull:
      // Leaves null unset, so IS NULL and IS NOT NULL answer True or False even for a NULL
      // operand.
      value = operands_[0]->Evaluate().IsNull();
      break;
    case kOpIsNotNull:
      value = !operands_[0]->Evaluate().IsNull();
      break;
    default:
      throw EQBXException::CreateFmt(30116, "Unknown operator: '%s'",
                                     {OperatorCodeToText(operator_)});
  }
  if (!null) result_.SetAsBoolean(value);
  return result_;
}

}  // namespace qbx
