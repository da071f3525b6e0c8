// TQBXAOSQLTopRowCount: columns copied from the wrapped operator.
#include "engine/sql/operators/top_row_count.h"

#include <utility>

#include "engine/core/expressions/expression.h"

namespace qbx {

TQBXAOSQLTopRowCount::TQBXAOSQLTopRowCount(std::unique_ptr<TQBXAOBase> input)
    : TQBXAOBase(std::move(input), nullptr, "", "") {
  CopyInputColumns(*Left);
}

void TQBXAOSQLTopRowCount::Prepare(bool is_root) {
  auto* table = dynamic_cast<TQBXAOTable*>(Left.get());
  if (TopCount >= 0 && table != nullptr && table->Condition && !table->HasSort() &&
      !table->ConditionCanUseIndex()) {
    if (Condition) {
      Condition->AddCondition(table->Condition->ReleaseRoot());
      table->Condition.reset();
    } else {
      Condition = std::move(table->Condition);
    }
  }
  TQBXAOBase::Prepare(is_root);
}

}  // namespace qbx
