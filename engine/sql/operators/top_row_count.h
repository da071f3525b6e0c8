// TQBXAOSQLTopRowCount: the wrapper a SELECT with TOP puts over a table
// access operator at its root, which presents its table without looking
// at the top-row setting. The wrapper walks the table's rows and its base
// materialisation keeps TopCount rows from FirstRow on; only then does the
// sort order the rows kept.
#pragma once

#include <memory>

#include "engine/sql/operators/table_operator.h"

namespace qbx {

class TQBXAOSQLTopRowCount : public TQBXAOBase {
 public:
  // Owns input; its columns become this operator's, hidden until selected.
  explicit TQBXAOSQLTopRowCount(std::unique_ptr<TQBXAOBase> input);

  // Takes over the table's condition when no index serves it, so that the
  // rows are tested one by one and the walk stops at the last row kept,
  // instead of the table finding every row that qualifies first.
  void Prepare(bool is_root) override;

  void InternalFirst() override { Left->First(); }
  void InternalNext() override { Left->Next(); }
  bool InternalEof() override { return Left->Eof(); }
  std::int32_t InternalRecordCount() override { return Left->GetRecordCount(); }
};

}  // namespace qbx
