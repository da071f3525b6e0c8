// Base behaviour of expression nodes and the operator texts used in messages.
#include "engine/core/expressions/expr_node.h"

#include "engine/core/base/exception.h"
#include "engine/core/expressions/nesting_limits.h"
#include "engine/core/values/value_conversion.h"

namespace qbx {

// The views point at string literals, so callers may keep them; a code without a case gives
// "unknown" rather than an error.
std::string_view OperatorCodeToText(std::uint8_t code) {
  switch (code) {
    case kOpEqual: return "=";
    case kOpNotEqual: return "<>";
    case kOpGreater: return ">";
    case kOpLess: return "<";
    case kOpGreaterOrEqual: return ">=";
    case kOpLessOrEqual: return "<=";
    case kOpNot: return "NOT";
    case kOpAnd: return "AND";
    case kOpOr: return "OR";
    case kOpLike: return "LIKE";
    case kOpNotLike: return "NOT LIKE";
    case kOpIsNullFunction: return "ISNULL";
    case kOpIsNull: return "IS NULL";
    case kOpIsNotNull: return "IS NOT NULL";
    case kOpSum: return "+";
    case kOpNegate: return "-";
    case kOpMultiply: return "*";
    case kOpDivide: return "/";
    case kOpConcat: return "||";
    case kOpUpper: return "UPPER";
    case kOpLower: return "LOWER";
    case kOpTrim: return "TRIM";
    case kOpLTrim: return "LTRIM";
    case kOpRTrim: return "RTRIM";
    case kOpAggSum: return "SUM";
    case kOpAggAvg: return "AVG";
    case kOpAggMin: return "MIN";
    case kOpAggMax: return "MAX";
    case kOpAggCount: return "COUNT";
    case kOpAggCountAll: return "COUNT(*)";
    default: return "unknown";
  }
}

TQBXExprNode::TQBXExprNode(bool case_insensitive, bool partial)
    : case_insensitive_(case_insensitive), partial_(partial) {}

TQBXExprNode::TQBXExprNode(std::uint8_t op, bool case_insensitive, bool partial)
    : operator_(op), case_insensitive_(case_insensitive), partial_(partial) {}

TQBXExprNode::~TQBXExprNode() = default;

// Like the other walks below, this only passes the call to the operands, so a node without
// operands does nothing unless its class overrides it.
void TQBXExprNode::Prepare() {
  for (auto& operand : operands_) operand->Prepare();
}

// One aggregate anywhere below is enough, and the search stops at the first one found.
bool TQBXExprNode::IsAggregated() const {
  for (const auto& operand : operands_) {
    if (operand->IsAggregated()) return true;
  }
  return false;
}

bool TQBXExprNode::HasCountAll() const {
  for (const auto& operand : operands_) {
    if (operand->HasCountAll()) return true;
  }
  return false;
}

void TQBXExprNode::ResetAggregates() {
  for (auto& operand : operands_) operand->ResetAggregates();
}

// The base keeps no running totals; a node that does must override this together with
// ResetAggregates.
void TQBXExprNode::AccumulateAggregates() {
  for (auto& operand : operands_) operand->AccumulateAggregates();
}

void TQBXExprNode::BindToOperator(TQBXAO* relational_operator) {
  for (auto& operand : operands_) operand->BindToOperator(relational_operator);
}

void TQBXExprNode::BindToCursor(TQBXCursor* cursor) {
  for (auto& operand : operands_) operand->BindToCursor(cursor);
}

// NULL is tested before TruthOf so that an unknown result stays distinct from false, as
// three-valued logic needs.
TQBXTruth TQBXExprNode::EvaluateTruth() {
  const TQBXVariant& value = Evaluate();
  if (value.IsNull()) return TQBXTruth::kNull;
  return TruthOf(value) ? TQBXTruth::kTrue : TQBXTruth::kFalse;
}

void TQBXExprNode::SetRecordBuffer(const std::uint8_t* buffer) {
  for (auto& operand : operands_) operand->SetRecordBuffer(buffer);
}

// Folds the operand types from left to right into one common type. A node without operands that
// does not override this keeps kAdvNone and raises 30283.
AdvancedFieldType TQBXExprNode::GetDataType() {
  AdvancedFieldType type = kAdvNone;
  for (std::size_t i = 0; i < operands_.size(); ++i) {
    AdvancedFieldType next = operands_[i]->GetDataType();
    // The first type is taken as it is, so kAdvNone never enters the merge as a starting value.
    type = i == 0 ? next : CommonAdvancedType(type, next);
  }
  if (type == kAdvNone) throw EQBXException::Create(30283, "Cannot determine expression type");
  return type;
}

// Gives a length for text results only; operators not listed and non-text types return 0. The
// operand sizes are added up, which suits a concatenation, and for an aggregate with one operand
// the sum is simply that operand's size.
std::int32_t TQBXExprNode::GetDataSize() {
  switch (operator_) {
    case kOpSum:
    case kOpConcat:
    case kOpAggMin:
    case kOpAggMax:
    case kOpCast:
      break;
    default:
      return 0;
  }
  if (!IsStringBaseType(AdvancedToBaseType(GetDataType()))) return 0;
  std::int64_t total = 0;
  for (auto& operand : operands_) {
    std::int32_t size = operand->GetDataSize();
    // An operand of unknown size counts as 255: sizes 20 and 0 give 275.
    total += size <= 0 ? 255 : size;
  }
  // The sum is kept in 64 bits so that it can be capped here instead of overflowing.
  return total > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total);
}

std::int32_t TQBXExprNode::GetPrecision() { return 0; }

// True for a node without operands, so a node that itself refers to a relational operator has to
// override this.
bool TQBXExprNode::RefersOnlyTo(TQBXAO* relational_operator) {
  for (auto& operand : operands_) {
    if (!operand->RefersOnlyTo(relational_operator)) return false;
  }
  return true;
}

bool TQBXExprNode::IsJoinCondition(TQBXAO*, TQBXAO*) { return false; }

void TQBXExprNode::BindSelectListAliases(const std::vector<TQBXSelectListItem>& items,
                                         std::int32_t high_index) {
  for (auto& operand : operands_) operand->BindSelectListAliases(items, high_index);
}

void TQBXExprNode::RunSubQueries() {
  for (auto& operand : operands_) operand->RunSubQueries();
}

// Takes ownership of the operand and keeps depth_ one above the deepest operand added. Only this
// node's depth is updated, not that of a parent already holding it, so the depth is counted in
// full when subtrees are completed before they are attached.
void TQBXExprNode::AddOperand(TQBXExprNodePtr operand) {
  // Most nodes take two operands: one allocation instead of two.
  if (operands_.capacity() == 0) operands_.reserve(2);
  // Read before the move below, which leaves operand null.
  const std::int32_t depth = operand->depth_ + 1;
  operands_.push_back(std::move(operand));
  // A further operand that is no deeper leaves the depth alone, so a wide AND does not grow
  // towards the limit, while each nested level adds one.
  if (depth <= depth_) return;
  depth_ = depth;
  // Evaluating and freeing the tree recurse once per level.
  if (depth_ > kMaxExpressionTreeDepth) {
    // The operand is already in operands_ at this point, so it is freed with this node when the
    // exception unwinds.
    throw EQBXException::CreateFmt(
        30402, "Expression is too deep: more than %d levels of operators, as in a chain of ORs",
        {kMaxExpressionTreeDepth});
  }
}

// Hands ownership to the caller; n must be a valid index, as it is not checked. Later operands
// move down by one, so a loop that releases by index must allow for that. depth_ is not lowered
// and from then on may exceed the real depth.
TQBXExprNodePtr TQBXExprNode::ReleaseOperand(std::size_t n) {
  TQBXExprNodePtr operand = std::move(operands_[n]);
  // The moved-from slot is null and has to go, since the walks above call every operand without a
  // null test.
  operands_.erase(operands_.begin() + static_cast<std::ptrdiff_t>(n));
  return operand;
}

}  // namespace qbx
