// Conditions of the simple shapes -- a table field compared with a constant,
// and AND, OR and NOT of such -- put to a row's fields where the row is
// stored, so that a scan passes over the rows they turn down before reading
// them. The comparison nodes' own rules decide (NULLs, conversions,
// collation, case); the connectives follow three-valued logic and stop
// where the nodes stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/cursor/record_manager.h"
#include "engine/core/expressions/expr_node.h"

namespace qbx {

class TQBXExpression;
class TQBXExprNodeComparison;

class TQBXStoredRowCondition {
 public:
  // The test of conditions that must all hold, each of the simple shapes;
  // nullopt when one is not. REQUIRES: the conditions bound to the scanned
  // table and given their record buffer (their constants are read here),
  // neither changed nor freed while the test is used.
  static std::optional<TQBXStoredRowCondition> Prepare(
      const std::vector<TQBXExpression*>& conditions);

  // The truth of condition n (in Prepare's order) for the row, as the
  // tree's EvaluateTruth gives it for the row read; nullopt when a field
  // cannot be told from where the row is stored.
  std::optional<TQBXTruth> Evaluate(std::size_t n, TQBXStoredRowFields& row) const;
  // false when a condition is not True for the row, true when every one is,
  // the conditions taken in order; nullopt at one whose fields cannot be
  // told (the row's read must come).
  std::optional<bool> Holds(TQBXStoredRowFields& row) const;
  // The comparison Holds asks first, when it is of an integer field with a
  // present integer constant: its False for a present field is Holds' false.
  std::optional<TQBXStoredRowLead> Lead() const;

 private:
  struct Step {
    enum class Kind : std::uint8_t { kCompare, kAnd, kOr, kNot };
    Kind kind = Kind::kCompare;
    // A comparison: the node, its field and the constant read in place.
    const TQBXExprNodeComparison* compare = nullptr;
    std::int32_t field_no = -1;
    TQBXValueView field;  // the field's type and size; data and NULL per row
    TQBXValueView constant;
    bool field_left = true;
    // An integer field against a present integer constant, which is this,
    // and the orders of the field to it (a bit per comparison code) for
    // which the comparison holds: asked once, not per row.
    bool integers = false;
    std::int64_t integer = 0;
    std::uint8_t accepted_orders = 0;
    // "=" or "<>" of a text field, case-sensitive, with a present printable
    // ASCII constant, which is this: decided on the field's bytes.
    bool ascii_equality = false;
    std::string_view ascii_constant;
    std::vector<std::size_t> operands;  // step numbers, for the connectives
  };

  // Adds the steps of node and answers the number of its own; nullopt when
  // node is not of the shapes.
  std::optional<std::size_t> AddSteps(TQBXExprNode& node);
  std::optional<TQBXTruth> EvaluateStep(std::size_t step, TQBXStoredRowFields& row) const;
  static std::optional<TQBXTruth> EvaluateCompare(const Step& step, TQBXStoredRowFields& row);

  // The comparisons an AND of comparisons (or a lone one) is made of, in the
  // order it asks them; false, with none, for a condition of another shape.
  bool CollectConjuncts(std::size_t step, std::vector<std::size_t>& conjuncts) const;

  std::vector<Step> steps_;
  std::vector<std::size_t> roots_;  // a step per condition
  // Per condition, its comparisons (step numbers) when it is an AND of them
  // or one: Holds asks them in a loop, not through the tree. Empty otherwise.
  std::vector<std::vector<std::size_t>> conjuncts_;
};

}  // namespace qbx
