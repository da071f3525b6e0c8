// TQBXAOSQLTopRowCount: the wrapper a SELECT with TOP puts over a table
// access operator at its root, which presents its table without looking
// at the top-row setting. The wrapper walks the table's rows and its base
// materialisation keeps TopCount rows from FirstRow on; only then does the
// sort order the rows kept.
//
// Where every output column is a plain field of the table and any condition
// is the table's own, the rows are read straight through the table's cursor
// (TQBXDatasetRowWalk) and their fields copied as stored: a statement keeps
// a few rows, and the dataset's move and a value made for each field cost
// more than the row itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sql/operators/table_operator.h"

namespace qbx {

class TQBXDataSet;

class TQBXAOSQLTopRowCount : public TQBXAOBase {
 public:
  // Owns input; its columns become this operator's, hidden until selected.
  explicit TQBXAOSQLTopRowCount(std::unique_ptr<TQBXAOBase> input);

  // Takes over the table's condition when no index serves it, so that the
  // rows are tested one by one and the walk stops at the last row kept,
  // instead of the table finding every row that qualifies first.
  void Prepare(bool is_root) override;
  void Materialize() override;

  void InternalFirst() override { Left->First(); }
  void InternalNext() override { Left->Next(); }
  bool InternalEof() override { return Left->Eof(); }
  std::int32_t InternalRecordCount() override { return Left->GetRecordCount(); }

 private:
  // The dataset every visible column reads a plain field of, with the table
  // field of each visible column in field_nos; null when some column is
  // computed, a BLOB or read elsewhere.
  TQBXDataSet* TableOfVisibleColumns(std::vector<std::int32_t>& field_nos) const;
  // Fills the result from a walk of the table's cursor; false (nothing
  // done) where the columns or the condition need the operator's own walk.
  bool FillThroughTableWalk();

  bool condition_is_tables_ = false;  // Condition is the one taken from the table
};

}  // namespace qbx
