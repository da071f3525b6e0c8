// The search conditions a table search collects before it scans: either an
// expression to evaluate per record, or an index comparison against a key
// buffer. Conditions borrow their key buffers and expressions.
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

class TQBXExpression;

// What a condition compares: kNone evaluates the expression per record, the
// others compare index keys with the key buffer. The B-tree seeks by the same
// kinds.
enum class SearchCondition : std::uint8_t {
  kNone = 0,
  kEqual = 1,
  kLess = 2,
  kGreater = 3,
  kLessOrEqual = 4,
  kGreaterOrEqual = 5,
};

class TQBXScanSearchCondition {
 public:
  SearchCondition ConditionType = SearchCondition::kNone;
  void* KeyRecordBuffer = nullptr;      // borrowed; nil for none
  std::int32_t KeyFieldCount = 0;
  std::int32_t IndexID = -1;            // -1 for none
  TQBXExpression* Expression = nullptr;  // borrowed; nil for none

  // Copies all five fields; buffer and expression stay shared.
  void Assign(const TQBXScanSearchCondition& other) { *this = other; }
};

class TQBXScanSearchConditionArray {
 public:
  TQBXScanSearchConditionArray() = default;
  TQBXScanSearchConditionArray(const TQBXScanSearchConditionArray&) = delete;
  TQBXScanSearchConditionArray& operator=(const TQBXScanSearchConditionArray&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  // REQUIRES: 0 <= n < Count().
  // The reference holds until the next AddExpression, AddCondition or Delete.
  TQBXScanSearchCondition& operator[](std::int32_t n) { return items_[n]; }
  const TQBXScanSearchCondition& operator[](std::int32_t n) const { return items_[n]; }

  // Appends a kNone condition on expression.
  void AddExpression(TQBXExpression* expression);
  // Appends a copy; raises 10388 when it has neither expression nor index ID.
  void AddCondition(const TQBXScanSearchCondition& condition);
  // Raises 10413 for n outside 0 .. Count() - 1.
  void Delete(std::int32_t n);

 private:
  // Held by value: a search builds its arrays anew each time, and each
  // condition on the heap of its own cost an allocation per condition.
  std::vector<TQBXScanSearchCondition> items_;
};

}  // namespace qbx
