// The outer side of a join read by a walk of its table's cursor rather than
// by moving the table dataset: a join reads each outer row once, forward,
// and what the dataset adds to each move (its buffer ring, events, the
// notifications of its links) and to each field read costs as much as
// reading the row. Every column of the outer input must then be a plain
// field of its table, read from the walk's record; the dataset stays where
// it stood.
//
// Thread safety: used by the statement's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sql/operators/dataset_row_walk.h"
#include "engine/sql/operators/held_row.h"

namespace qbx {

class TQBXAOBase;

class TQBXJoinOuterWalk {
 public:
  // A walk over outer's rows, standing before the first; null when one of
  // outer's columns is no plain field (no BLOB) of the table it presents.
  static std::unique_ptr<TQBXJoinOuterWalk> Over(TQBXAOBase& outer);

  // Moves to the next row; false past the last.
  bool Next() { return on_row_ = walk_.Next(); }
  bool OnRow() const { return on_row_; }
  // Column column of the outer input on the current row, borrowing the
  // walk's bytes until the next move. REQUIRES: OnRow(), column in range.
  TQBXHeldValue Held(std::int32_t column) const {
    return walk_.Held(fields_[static_cast<std::size_t>(column)]);
  }

 private:
  TQBXJoinOuterWalk(TQBXDataSet& table, std::vector<std::int32_t> fields)
      : walk_(table), fields_(std::move(fields)) {}

  TQBXDatasetRowWalk walk_;
  std::vector<std::int32_t> fields_;  // per outer column, the table field it reads
  bool on_row_ = false;
};

}  // namespace qbx
