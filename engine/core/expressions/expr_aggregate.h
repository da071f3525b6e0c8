// Aggregate nodes of SQL select lists and HAVING conditions: SUM, AVG, MIN,
// MAX, COUNT and COUNT(*), optionally over DISTINCT values.
//
// A group is ResetAggregates, then AccumulateAggregates once per row, then
// Evaluate. SUM accumulates in the type it declares (LargeInt, or the
// argument's floating or currency type) so that a column's sum does not
// overflow the column's own type; AVG sums and divides as Double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "engine/core/expressions/expr_node.h"
#include "engine/core/expressions/expr_sql_interfaces.h"

namespace qbx {

// The values a DISTINCT aggregate has seen in the current group, told apart
// by the value comparison (case-sensitive, NULL never stored). They are kept
// in memory up to a limit; beyond it, when a spill can be made, every value
// moves into the spill table and the group goes on there, so a group of
// millions of values does not hold them all in memory.
class TQBXDistinctValues {
 public:
  // Values one group keeps in memory before it spills.
  static constexpr std::size_t kInMemoryLimit = 65536;
  using SpillMaker = std::function<std::unique_ptr<TQBXDistinctSpill>()>;

  // make_spill may be empty: every value then stays in memory.
  explicit TQBXDistinctValues(SpillMaker make_spill = nullptr,
                              std::size_t in_memory_limit = kInMemoryLimit);
  TQBXDistinctValues(const TQBXDistinctValues&) = delete;
  TQBXDistinctValues& operator=(const TQBXDistinctValues&) = delete;
  ~TQBXDistinctValues();

  // Stores a copy of value and answers true when it was not there yet.
  // REQUIRES: value is not NULL.
  bool Add(const TQBXVariant& value);
  // Values stored, in memory or spilled.
  std::size_t Count() const { return count_; }
  // Whether the values went to the spill table.
  bool Spilled() const { return spill_ != nullptr; }

 private:
  struct Less {
    using is_transparent = void;
    bool operator()(const std::unique_ptr<TQBXVariant>& a, const std::unique_ptr<TQBXVariant>& b) const;
    bool operator()(const std::unique_ptr<TQBXVariant>& a, const TQBXVariant& b) const;
    bool operator()(const TQBXVariant& a, const std::unique_ptr<TQBXVariant>& b) const;
  };
  // Moves every value into a new spill table.
  void Spill();

  SpillMaker make_spill_;                            // empty: never spill
  std::size_t in_memory_limit_;
  std::set<std::unique_ptr<TQBXVariant>, Less> values_;  // while not spilled
  std::unique_ptr<TQBXDistinctSpill> spill_;         // once spilled
  std::size_t count_ = 0;                            // values Add answered true for
};

class TQBXExprNodeAggregated : public TQBXExprNode {
 public:
  // COUNT(*).
  TQBXExprNodeAggregated();
  // SUM, AVG, MIN, MAX or COUNT over argument.
  // With DISTINCT, spills (when given) makes the tables a large group's
  // values move to.
  TQBXExprNodeAggregated(std::uint8_t op, TQBXExprNodePtr argument, bool distinct,
                         TQBXDistinctSpillFactory spills = nullptr);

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
  TQBXVariant value_;                          // the argument's value, borrowed for one row
  std::unique_ptr<TQBXDistinctValues> seen_;   // DISTINCT values of the group
  TQBXDistinctSpillFactory spills_;            // empty: DISTINCT values stay in memory
  // A new store of DISTINCT values, spilling to a table of the argument's type.
  std::unique_ptr<TQBXDistinctValues> NewDistinctValues();
  // Adds value (numeric, not NULL) to SUM's running sum in the sum's type.
  void AddToSum(TQBXVariant& value);
};

}  // namespace qbx
