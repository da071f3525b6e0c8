// The search conditions a table search collects.
#include "engine/core/cursor/scan_search_condition.h"

#include "engine/core/base/exception.h"

namespace qbx {

namespace {

// A range is two conditions and a filter seldom has more than four: the
// list does not grow one element at a time.
constexpr std::size_t kConditionsReserved = 4;

}  // namespace

void TQBXScanSearchConditionArray::AddExpression(TQBXExpression* expression) {
  if (items_.capacity() == 0) items_.reserve(kConditionsReserved);
  items_.emplace_back().Expression = expression;
}

void TQBXScanSearchConditionArray::AddCondition(const TQBXScanSearchCondition& condition) {
  if (condition.Expression == nullptr && condition.IndexID == -1) {
    throw EQBXException::CreateFmt(10388, "Invalid scan condition - indexID = %d, count = %d",
                                   {condition.IndexID, Count()});
  }
  if (items_.capacity() == 0) items_.reserve(kConditionsReserved);
  items_.push_back(condition);
}

void TQBXScanSearchConditionArray::Delete(std::int32_t n) {
  if (n < 0 || n >= Count()) {
    throw EQBXException::CreateFmt(10413, "Invalid item number - ItemNo = %d, ItemCount = %d", {n, Count()});
  }
  items_.erase(items_.begin() + n);
}

}  // namespace qbx
