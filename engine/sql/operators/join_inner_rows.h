// The inner input of a join held in memory: the values of its output
// columns, row by row in the input's order, and an ordered index from the
// join key to the rows that carry it. Read once, it answers every outer
// row's search without asking the inner table again, which a per-row search
// of the table (planning the search, reading its pages) cannot match.
//
// Keys compare as the join's filter compares them: case-sensitive, a NULL
// equal to a NULL.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/values/variant.h"

namespace qbx {

class TQBXAOBase;

class TQBXJoinInnerRows {
 public:
  using Key = std::vector<std::unique_ptr<TQBXVariant>>;

  // Reads every row of input (materialised), keyed by its key_columns.
  TQBXJoinInnerRows(TQBXAOBase& input, const std::vector<std::int32_t>& key_columns);
  TQBXJoinInnerRows(const TQBXJoinInnerRows&) = delete;
  TQBXJoinInnerRows& operator=(const TQBXJoinInnerRows&) = delete;

  std::int32_t RowCount() const { return static_cast<std::int32_t>(rows_.size()); }
  // The rows whose key equals key, in input order; null when none.
  const std::vector<std::int32_t>* Find(const Key& key) const;
  // Whether input column is held (it is an output column of the input).
  bool Holds(std::int32_t column) const;
  // REQUIRES: Holds(column), row in range.
  const TQBXVariant& Value(std::int32_t row, std::int32_t column) const;

 private:
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const;
  };

  std::vector<std::int32_t> slots_;  // per input column: its place in a row, -1 when not held
  std::vector<std::vector<std::unique_ptr<TQBXVariant>>> rows_;
  std::map<Key, std::vector<std::int32_t>, KeyLess> index_;  // key -> rows, in input order
};

}  // namespace qbx
