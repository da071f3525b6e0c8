// The expression node: the base of every node of an expression tree (filters,
// searches, locate and foreign-key conditions, SQL conditions and values),
// with its operator codes and their texts.
//
// A node owns its operands and a result value; Evaluate fills the result and
// returns it. The returned value is the node's own and stays valid until the
// node is evaluated again. Evaluation of constants, fields, comparisons,
// Boolean connectives and arithmetic reuses the result's block, so a filter
// walks a table without allocating per record once the first record is done.
//
// Thread safety: none; a tree is evaluated by one thread at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/values/field_types.h"
#include "engine/core/values/variant.h"

namespace qbx {

class TQBXCursor;
class TQBXAO;  // relational operator of the SQL processor (expr_sql_interfaces.h)
struct TQBXSelectListItem;

// Operator codes of the node classes.
enum TQBXExprOperator : std::uint8_t {
  kOpNone = 0,
  kOpEqual = 1,
  kOpNotEqual = 2,
  kOpGreater = 3,
  kOpLess = 4,
  kOpGreaterOrEqual = 5,
  kOpLessOrEqual = 6,
  kOpNot = 7,
  kOpAnd = 8,
  kOpOr = 9,
  kOpIn = 10,
  kOpNotIn = 11,
  kOpBetween = 12,
  kOpNotBetween = 13,
  kOpLike = 14,
  kOpNotLike = 15,
  kOpIsNullFunction = 16,
  kOpIsNull = 17,
  kOpIsNotNull = 18,
  kOpSum = 21,
  kOpNegate = 22,
  kOpMultiply = 23,
  kOpDivide = 24,
  kOpConcat = 25,
  kOpUpper = 26,
  kOpLower = 27,
  kOpTrim = 28,
  kOpLTrim = 29,
  kOpRTrim = 30,
  kOpLength = 31,
  kOpPosition = 32,
  kOpSubstring = 33,
  kOpAggSum = 34,
  kOpAggAvg = 35,
  kOpAggMin = 36,
  kOpAggMax = 37,
  kOpAggCount = 38,
  kOpAggCountAll = 39,
  kOpCurrentDateTime = 40,
  kOpCurrentDate = 41,
  kOpCurrentTime = 42,
  kOpToDate = 43,
  kOpToString = 44,
  kOpYear = 45,
  kOpQuarter = 46,
  kOpMonth = 47,
  kOpDay = 48,
  kOpWeekDay = 49,
  kOpDayOfWeek = 50,
  kOpDayName = 51,
  kOpMonthName = 52,
  kOpHour = 53,
  kOpMinute = 54,
  kOpSecond = 55,
  kOpMSecond = 56,
  kOpCast = 57,
  kOpLastAutoInc = 58,
  kOpToBlob = 59,
};

// The operator's text for messages ("=", "AND", "IS NULL", "COUNT(*)" ...);
// "unknown" for codes without one.
std::string_view OperatorCodeToText(std::uint8_t code);

// The truth of a node's result. Conditions test it once per row and node, so
// a logical value is read in place; any other type converts as usual.
inline bool TruthOf(const TQBXVariant& value) {
  if (value.DataType() == kBaseLogical && !value.IsNull() && value.DataSize() == 2) {
    std::int16_t word = 0;
    std::memcpy(&word, value.Data(), sizeof word);
    return word != 0;
  }
  return value.GetAsBoolean();
}

class TQBXExprNode;
using TQBXExprNodePtr = std::unique_ptr<TQBXExprNode>;

// The node classes that searches and the parser look for in a tree. Filters
// are parsed and searched once per scan, where a dynamic_cast that fails
// costs more than the rest of the test.
enum class TQBXExprNodeKind : std::uint8_t { kOther, kConst, kField, kComparison, kBoolean };

// The truth of a condition for one row, in three-valued logic.
enum class TQBXTruth : std::uint8_t { kNull, kFalse, kTrue };

// A fixed-size value or a single-byte text where it already stands (a record
// buffer, a constant): a comparison reads it there instead of through a
// result value. A text's size bounds it; it ends at its terminator.
struct TQBXValueView {
  const std::uint8_t* data = nullptr;  // borrowed; unused when null
  std::int32_t size = 0;
  BaseFieldType type = kBaseNone;
  bool null = true;
};

// Whether values of type are numbers, dates or times: fixed-size values
// that compare without a text rule.
constexpr bool IsPlainFixedType(BaseFieldType type) {
  return (type >= kBaseInt8 && type <= kBaseFloat) || type == kBaseDate || type == kBaseTime ||
         type == kBaseDateTime;
}

// Whether values of type are single-byte texts (CHAR, VARCHAR).
constexpr bool IsCharOrStringType(BaseFieldType type) {
  return type == kBaseChar || type == kBaseString;
}

class TQBXExprNode {
 public:
  // Operator 0 without operands (Create).
  TQBXExprNode(bool case_insensitive = false, bool partial = false);
  // CreateOperator: an operator whose texts compare whole and with case.
  explicit TQBXExprNode(std::uint8_t op) : TQBXExprNode(op, false, false) {}
  TQBXExprNode(std::uint8_t op, bool case_insensitive, bool partial);
  TQBXExprNode(const TQBXExprNode&) = delete;
  TQBXExprNode& operator=(const TQBXExprNode&) = delete;
  virtual ~TQBXExprNode();

  // --- the virtual operations, in slot order ---------------------------------
  // Base: Prepare on each operand in order.
  virtual void Prepare();
  // Computes the node's result for the current record and returns it.
  virtual TQBXVariant& Evaluate() = 0;
  // The result's truth for the current record. Conditions are tested once
  // per row and node, so comparisons and connectives answer without storing
  // a result value. Base: Evaluate, NULL or the value's truth.
  virtual TQBXTruth EvaluateTruth();
  // The node's value in place, when it is a plain fixed-size value (see
  // IsPlainFixedType) or a single-byte text held where it can be read
  // without evaluating; false otherwise (the caller evaluates). Base: false.
  virtual bool ValueInPlace(TQBXValueView& /*view*/) { return false; }
  virtual bool IsAggregated() const;
  virtual bool HasCountAll() const;
  virtual void ResetAggregates();
  virtual void AccumulateAggregates();
  virtual void BindToOperator(TQBXAO* relational_operator);
  virtual void BindToCursor(TQBXCursor* cursor);
  // The record buffer field nodes read (borrowed; must outlive the evaluation).
  virtual void SetRecordBuffer(const std::uint8_t* buffer);
  // Base: the operands' types combined with CommonAdvancedType. Raises 30283
  // without operands or when they have no common type.
  virtual AdvancedFieldType GetDataType();
  // Base: for a string result of +, ||, MIN, MAX or CAST the operands' sizes
  // summed (a size of 0 or less counting as 255); otherwise 0.
  virtual std::int32_t GetDataSize();
  virtual std::int32_t GetPrecision();
  virtual bool RefersOnlyTo(TQBXAO* relational_operator);
  virtual bool IsJoinCondition(TQBXAO* first, TQBXAO* second);
  // Base: passed to every operand. Items 0..high_index are looked at.
  virtual void BindSelectListAliases(const std::vector<TQBXSelectListItem>& items,
                                     std::int32_t high_index);
  // Runs the subqueries of the tree now, before the statement reads its
  // tables. Base: passed to every operand.
  virtual void RunSubQueries();

  // --- operands and state ----------------------------------------------------
  // Raises 30402 when the tree below the node grows deeper than
  // kMaxExpressionTreeDepth levels.
  void AddOperand(TQBXExprNodePtr operand);
  // Takes operand n out of the list (the list shrinks); REQUIRES n in range.
  TQBXExprNodePtr ReleaseOperand(std::size_t n);
  std::size_t OperandCount() const { return operands_.size(); }
  // REQUIRES: n < OperandCount().
  TQBXExprNode& Operand(std::size_t n) const { return *operands_[n]; }

  std::uint8_t Operator() const { return operator_; }
  TQBXExprNodeKind Kind() const { return kind_; }
  TQBXVariant& Result() { return result_; }
  bool CaseInsensitive() const { return case_insensitive_; }
  bool Partial() const { return partial_; }

 protected:
  std::vector<TQBXExprNodePtr> operands_;  // owned, in order
  std::uint8_t operator_ = kOpNone;
  TQBXVariant result_;                     // filled by Evaluate
  bool case_insensitive_ = false;          // comparisons and LIKE
  bool partial_ = false;                   // prefix comparison of texts
  TQBXExprNodeKind kind_ = TQBXExprNodeKind::kOther;  // set by the final classes that have one
  std::int32_t depth_ = 1;                 // levels of the tree below and with the node
};

// node as the final node class T (one with a kind), or null; node may be null.
template <typename T>
T* NodeAs(TQBXExprNode* node) {
  return node != nullptr && node->Kind() == T::kKind ? static_cast<T*>(node) : nullptr;
}
template <typename T>
const T* NodeAs(const TQBXExprNode* node) {
  return node != nullptr && node->Kind() == T::kKind ? static_cast<const T*>(node) : nullptr;
}

}  // namespace qbx
