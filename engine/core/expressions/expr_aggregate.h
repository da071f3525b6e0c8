// Aggregate nodes of SQL select lists and HAVING conditions: SUM, AVG, MIN,
// MAX, COUNT and COUNT(*), optionally over DISTINCT values.
//
// A group is ResetAggregates, then AccumulateAggregates once per row, then
// Evaluate. SUM accumulates in the type it declares (LargeInt, or the
// argument's floating or currency type) so that a column's sum does not
// overflow the column's own type; AVG sums and divides as Double.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/expressions/expr_node.h"

namespace qbx {

// The values a DISTINCT aggregate has seen in the current group, ordered by
// the value comparison (case-sensitive, NULL never stored).
class TQBXDistinctValues {
 public:
  TQBXDistinctValues() = default;
  TQBXDistinctValues(const TQBXDistinctValues&) = delete;
  TQBXDistinctValues& operator=(const TQBXDistinctValues&) = delete;

  // Stores a copy of value and answers true when it was not there yet.
  // REQUIRES: value is not NULL.
  bool Add(const TQBXVariant& value);
  std::size_t Count() const { return values_.size(); }

 private:
  std::vector<std::unique_ptr<TQBXVariant>> values_;  // ascending
};

class TQBXExprNodeAggregated : public TQBXExprNode {
 public:
  // COUNT(*).
  TQBXExprNodeAggregated();
  // SUM, AVG, MIN, MAX or COUNT over argument.
  TQBXExprNodeAggregated(std::uint8_t op, TQBXExprNodePtr argument, bool distinct);

  bool IsAggregated() const override { return true; }
  bool HasCountAll() const override { return operator_ == kOpAggCountAll; }
  // Starts a group. Raises 11338 for DISTINCT without an argument.
  void ResetAggregates() override;
  // Adds the current row. Raises 30132 / 30133 for a non-numeric SUM / AVG
  // value and 30134 for another operator.
  void AccumulateAggregates() override;
  TQBXVariant& Evaluate() override;
  AdvancedFieldType GetDataType() override;

  bool Distinct() const { return distinct_; }

 private:
  std::int32_t count_ = 0;                     // rows counted (COUNT, AVG)
  bool distinct_ = false;
  TQBXVariant sum_;                            // AVG's running sum, Double
  TQBXVariant value_;                          // work copy of the argument's value
  std::unique_ptr<TQBXDistinctValues> seen_;   // DISTINCT values of the group
};

}  // namespace qbx
