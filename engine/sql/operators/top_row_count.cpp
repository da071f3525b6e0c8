// TQBXAOSQLTopRowCount: columns copied from the wrapped operator.
#include "engine/sql/operators/top_row_count.h"

#include <utility>

namespace qbx {

TQBXAOSQLTopRowCount::TQBXAOSQLTopRowCount(std::unique_ptr<TQBXAOBase> input)
    : TQBXAOBase(std::move(input), nullptr, "", "") {
  CopyInputColumns(*Left);
}

}  // namespace qbx
