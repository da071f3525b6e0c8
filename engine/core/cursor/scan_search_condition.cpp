// The search conditions a table search collects.
#include "engine/core/cursor/scan_search_condition.h"

#include "engine/core/base/exception.h"

namespace qbx {

void TQBXScanSearchConditionArray::AddExpression(TQBXExpression* expression) {
  auto condition = std::make_unique<TQBXScanSearchCondition>();
  condition->Expression = expression;
  items_.push_back(std::move(condition));
}

void TQBXScanSearchConditionArray::AddCondition(const TQBXScanSearchCondition& condition) {
  if (condition.Expression == nullptr && condition.IndexID == -1) {
    throw EQBXException::CreateFmt(10388, "Invalid scan condition - indexID = %d, count = %d",
                                   {condition.IndexID, Count()});
  }
  auto copy = std::make_unique<TQBXScanSearchCondition>();
  copy->Assign(condition);
  // A range is two conditions and a filter seldom has more than four: the
  // list does not grow one element at a time.
  if (items_.capacity() == 0) items_.reserve(4);
  items_.push_back(std::move(copy));
}

void TQBXScanSearchConditionArray::Delete(std::int32_t n) {
  if (n < 0 || n >= Count()) {
    throw EQBXException::CreateFmt(10413, "Invalid item number - ItemNo = %d, ItemCount = %d", {n, Count()});
  }
  if (!items_[n]) throw EQBXException::Create(10414, "Nil pointer occured");
  items_.erase(items_.begin() + n);
}

}  // namespace qbx
