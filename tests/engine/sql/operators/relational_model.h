// Brute-force models of the join, grouping and set operators over the rows
// of operator_test_support.h: what each operator must produce, computed the
// slow and obvious way, so that random tables exercise every path of the
// real operators. Results compare as sorted lists, since the operators
// promise an order only where a sort is asked for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "tests/engine/sql/operators/operator_test_support.h"

namespace qbx::operator_model {

using operator_testing::Cell;
using operator_testing::ModelRow;
using operator_testing::TextRows;

enum class JoinKind { kCross = 0, kInner = 1, kLeft = 2, kRight = 3, kFull = 4 };
enum class SetKind { kUnion = 0, kIntersect = 1, kExcept = 2 };

inline TextRows SortedText(const std::vector<ModelRow>& rows) {
  TextRows shown = operator_testing::Show(rows);
  std::sort(shown.begin(), shown.end());
  return shown;
}

inline TextRows Sorted(TextRows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

inline ModelRow Concat(const ModelRow& left, const ModelRow& right) {
  ModelRow row = left;
  row.insert(row.end(), right.begin(), right.end());
  return row;
}

// The engine's join rule: join columns equal, a NULL matching a NULL.
// extra is the rest of an ON condition, tested on each candidate pair.
inline std::vector<ModelRow> Join(
    JoinKind kind, const std::vector<ModelRow>& left, std::size_t left_width,
    const std::vector<ModelRow>& right, std::size_t right_width, std::size_t left_key,
    std::size_t right_key,
    const std::function<bool(const ModelRow&, const ModelRow&)>& extra = nullptr) {
  std::vector<ModelRow> out;
  const ModelRow left_nulls(left_width);
  const ModelRow right_nulls(right_width);
  std::vector<bool> right_matched(right.size(), false);
  for (const ModelRow& l : left) {
    bool matched = false;
    for (std::size_t j = 0; j < right.size(); ++j) {
      const ModelRow& r = right[j];
      const bool pair =
          kind == JoinKind::kCross || (l[left_key] == r[right_key] && (!extra || extra(l, r)));
      if (!pair) continue;
      matched = true;
      right_matched[j] = true;
      out.push_back(Concat(l, r));
    }
    if (!matched && (kind == JoinKind::kLeft || kind == JoinKind::kFull)) {
      out.push_back(Concat(l, right_nulls));
    }
  }
  if (kind == JoinKind::kRight || kind == JoinKind::kFull) {
    for (std::size_t j = 0; j < right.size(); ++j) {
      if (!right_matched[j]) out.push_back(Concat(left_nulls, right[j]));
    }
  }
  return out;
}

// The rows that pass keep.
inline std::vector<ModelRow> Where(const std::vector<ModelRow>& rows,
                                   const std::function<bool(const ModelRow&)>& keep) {
  std::vector<ModelRow> out;
  for (const ModelRow& row : rows) {
    if (keep(row)) out.push_back(row);
  }
  return out;
}

// Aggregates of one group over value column v, as the engine shows them:
// COUNT(*), COUNT(v), SUM(v), MIN(v), MAX(v), and AVG(v) as a double.
struct Aggregates {
  std::int64_t count_all = 0;
  std::int64_t count = 0;
  std::int64_t sum = 0;
  Cell min;
  Cell max;
};

// One entry per group, in ascending key order (NULL first). Aggregates over
// an empty input still make one (empty) group, whose key reads NULL, with or
// without a group column.
inline std::map<Cell, Aggregates> Group(const std::vector<ModelRow>& input,
                                        std::optional<std::size_t> group_column,
                                        std::size_t value_column) {
  std::map<Cell, Aggregates> groups;
  if (!group_column || input.empty()) groups[Cell::Null()];
  for (const ModelRow& row : input) {
    Aggregates& group = groups[group_column ? row[*group_column] : Cell::Null()];
    ++group.count_all;
    const Cell& v = row[value_column];
    if (v.null) continue;
    ++group.count;
    group.sum += v.number;
    if (group.min.null || v < group.min) group.min = v;
    if (group.max.null || group.max < v) group.max = v;
  }
  return groups;
}

// Multiset rules: UNION ALL adds the counts, INTERSECT ALL keeps the
// smaller, EXCEPT ALL the difference; without ALL each row once (EXCEPT:
// the left rows the right does not have). NULLs are alike.
inline std::vector<ModelRow> SetOperation(SetKind kind, bool all,
                                          const std::vector<ModelRow>& left,
                                          const std::vector<ModelRow>& right) {
  std::map<ModelRow, std::pair<std::size_t, std::size_t>> counts;
  for (const ModelRow& row : left) ++counts[row].first;
  for (const ModelRow& row : right) ++counts[row].second;
  std::vector<ModelRow> out;
  for (const auto& [row, n] : counts) {
    const auto [l, r] = n;
    std::size_t keep = 0;
    switch (kind) {
      case SetKind::kUnion: keep = l + r; break;
      case SetKind::kIntersect: keep = std::min(l, r); break;
      // Without ALL a row of the right removes every equal row of the left.
      case SetKind::kExcept: keep = all ? (l > r ? l - r : 0) : (r == 0 ? l : 0); break;
    }
    if (!all && keep > 0) keep = 1;
    out.insert(out.end(), keep, row);
  }
  return out;
}

}  // namespace qbx::operator_model
