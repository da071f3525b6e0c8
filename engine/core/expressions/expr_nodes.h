// The core node classes of an expression tree: constants, field references,
// comparisons, Boolean connectives and predicates, and arithmetic.
//
// NULL rule of comparisons: with the NULL-compare flag on (filters and parsed
// SQL) a comparison with a NULL side is False, except "<>" which is True; with
// it off (locate and foreign-key conditions) NULL equals NULL and sorts below
// every other value. Boolean connectives follow three-valued logic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/expressions/expr_node.h"

namespace qbx {

// A literal value; the node's result is the value itself.
class TQBXExprNodeConst final : public TQBXExprNode {
 public:
  static constexpr TQBXExprNodeKind kKind = TQBXExprNodeKind::kConst;

  // A NULL constant of the given storage type.
  explicit TQBXExprNodeConst(BaseFieldType type = kBaseNone);

  // The value, to be filled by the builder before the tree is used.
  TQBXVariant& Value() { return result_; }
  TQBXVariant& Evaluate() override { return result_; }
  bool ValueInPlace(TQBXValueView& view) override;
  AdvancedFieldType GetDataType() override;
  std::int32_t GetDataSize() override;
  bool RefersOnlyTo(TQBXAO*) override { return true; }
};

// A column of the cursor's table (or of a relational operator's output),
// read from the record buffer handed to SetRecordBuffer.
class TQBXExprNodeField final : public TQBXExprNode {
 public:
  static constexpr TQBXExprNodeKind kKind = TQBXExprNodeKind::kField;

  // Binds to cursor at once when one is given (raising what BindToCursor raises).
  TQBXExprNodeField(TQBXCursor* cursor, std::string table_name, std::string field_name);

  // Raises 30202 without a cursor and 30115 for a name the cursor lacks.
  void BindToCursor(TQBXCursor* cursor) override;
  // Raises 30197 unless exactly one output column of the operator matches.
  void BindToOperator(TQBXAO* relational_operator) override;
  void SetRecordBuffer(const std::uint8_t* buffer) override { record_buffer_ = buffer; }
  // Without a record buffer reads the bound operator's current row (30196
  // when there is none); with a buffer but no cursor raises 11300.
  TQBXVariant& Evaluate() override;
  // A plain fixed-size field read from a record buffer, in the buffer.
  bool ValueInPlace(TQBXValueView& view) override;
  // Raises 30284 while unbound.
  AdvancedFieldType GetDataType() override;
  std::int32_t GetDataSize() override { return size_; }
  // Whether exactly one output column of the operator matches.
  bool RefersOnlyTo(TQBXAO* relational_operator) override;
  // A column without a table name takes the table and field of the first
  // plain-column item whose alias is its name.
  void BindSelectListAliases(const std::vector<TQBXSelectListItem>& items,
                             std::int32_t high_index) override;
  TQBXAO* BoundOperator() const { return operator_binding_; }

  const std::string& TableName() const { return table_name_; }
  const std::string& FieldName() const { return field_name_; }
  std::int32_t FieldNo() const { return field_no_; }
  TQBXCursor* Cursor() const { return cursor_; }

 private:
  TQBXCursor* cursor_ = nullptr;               // borrowed
  TQBXAO* operator_binding_ = nullptr;         // borrowed; never set with cursor_
  const std::uint8_t* record_buffer_ = nullptr;  // borrowed
  std::string table_name_;
  std::string field_name_;
  std::int32_t field_no_ = -1;                 // table field number, -1 unbound
  std::int32_t offset_ = 0;                    // data offset in the record buffer
  AdvancedFieldType advanced_type_ = kAdvNone;
  BaseFieldType base_type_ = kBaseNone;
  std::int32_t size_ = 0;                      // declared size
  std::int32_t data_size_ = 0;                 // bytes in the record buffer
  std::int32_t precision_ = 0;
};

// "=", "<>", ">", "<", ">=", "<=" over two operands.
// How a comparison treats NULLs and texts.
struct TQBXComparisonOptions {
  bool null_compare = false;      // NULL never compares equal
  bool case_insensitive = false;  // texts compare without regard to case
  bool partial = false;           // texts compare over the shorter one's length
};

class TQBXExprNodeComparison final : public TQBXExprNode {
 public:
  static constexpr TQBXExprNodeKind kKind = TQBXExprNodeKind::kComparison;

  TQBXExprNodeComparison(std::uint8_t op, TQBXExprNodePtr left, TQBXExprNodePtr right,
                         const TQBXComparisonOptions& options = {});

  // Turns a wide string constant compared with a single-byte string field
  // into a single-byte constant, so that each record compares without a
  // conversion. The operands themselves are not prepared.
  void Prepare() override;
  // Raises 30117 for an operator outside 1..6.
  TQBXVariant& Evaluate() override;
  // Never NULL: a NULL side yields False (True for "<>") or compares as
  // NULL-compare says.
  TQBXTruth EvaluateTruth() override;
  // "field = field" with one field in each operator. Raises 10404 / 10405
  // when the left / right field is found more than once in the two.
  bool IsJoinCondition(TQBXAO* first, TQBXAO* second) override;

  bool NullCompare() const { return null_compare_; }
  // Whether the operator holds for two values read in place, as it would
  // for operands holding them; nullopt when they must be evaluated to
  // compare (a text against a number). Not for a prefix comparison.
  std::optional<bool> HoldsInPlace(const TQBXValueView& left, const TQBXValueView& right) const;
  // Whether the operator holds for a comparison code; raises 30117 for an
  // operator outside 1..6.
  bool HoldsFor(std::uint8_t code) const;

 private:
  // Whether the operator holds for the operands of the current record.
  bool Holds();
  // The comparison code of two values read in place; nullopt when they
  // must be evaluated to compare (a text against a number).
  std::optional<std::uint8_t> CompareInPlace(const TQBXValueView& left,
                                             const TQBXValueView& right) const;

  bool null_compare_;  // on: NULL never compares equal
};

// NOT, AND, OR, IN / NOT IN lists, BETWEEN / NOT BETWEEN, LIKE / NOT LIKE,
// IS NULL / IS NOT NULL.
class TQBXExprNodeBoolean final : public TQBXExprNode {
 public:
  static constexpr TQBXExprNodeKind kKind = TQBXExprNodeKind::kBoolean;

  TQBXExprNodeBoolean(std::uint8_t op, bool case_insensitive = false, bool partial = false);
  TQBXExprNodeBoolean(std::uint8_t op, TQBXExprNodePtr operand, bool case_insensitive = false,
                      bool partial = false);
  TQBXExprNodeBoolean(std::uint8_t op, TQBXExprNodePtr first, TQBXExprNodePtr second,
                      bool case_insensitive = false, bool partial = false);
  TQBXExprNodeBoolean(std::uint8_t op, TQBXExprNodePtr first, TQBXExprNodePtr second,
                      TQBXExprNodePtr third, bool case_insensitive = false, bool partial = false);

  // Raises 30116 for another operator and 30120 for LIKE over non-texts.
  TQBXVariant& Evaluate() override;
  // NOT, AND and OR from their operands' truth; the predicates as Evaluate.
  TQBXTruth EvaluateTruth() override;

 private:
  // Result of the operator before NOT forms negate it; false with null set
  // for a NULL result.
  bool EvaluateIn(bool& null);
  bool EvaluateBetween(bool& null);
  bool EvaluateLike(bool& null);
};

// Sum (+ over any number of operands), negation, product and quotient.
class TQBXExprNodeArithmetic : public TQBXExprNode {
 public:
  explicit TQBXExprNodeArithmetic(std::uint8_t op);
  TQBXExprNodeArithmetic(std::uint8_t op, TQBXExprNodePtr operand);
  TQBXExprNodeArithmetic(std::uint8_t op, TQBXExprNodePtr first, TQBXExprNodePtr second);

  // Raises 30121 for another operator; the value layer's arithmetic errors
  // (types, overflow, division by zero) pass through.
  TQBXVariant& Evaluate() override;
};

// Copies value into target, reusing target's block when the sizes agree.
void CopyExprValue(TQBXVariant& target, const TQBXVariant& value);

}  // namespace qbx
