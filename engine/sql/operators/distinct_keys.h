// TQBXDistinctKeys: the DISTINCT keys of the rows an operator has taken so
// far, so that each further row costs one ordered lookup in memory instead
// of a key search in the result table; rows that arrive ordered by the key
// cost one comparison with the row before. Two NULLs are the same value
// here, as SQL's DISTINCT wants, whatever path the rows come by.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/values/variant.h"

namespace qbx {

// Whether equal keys arrive next to each other (the rows come in key order).
enum class TQBXKeyArrival { kAnyOrder, kKeyOrder };

class TQBXDistinctKeys {
 public:
  using Key = std::vector<std::unique_ptr<TQBXVariant>>;

  // One entry per key column: whether it compares without regard to case.
  TQBXDistinctKeys(std::vector<bool> case_insensitive, TQBXKeyArrival arrival);
  TQBXDistinctKeys(const TQBXDistinctKeys&) = delete;
  TQBXDistinctKeys& operator=(const TQBXDistinctKeys&) = delete;

  // An empty key with one NULL value per column, for the caller to fill.
  Key NewKey() const;
  // Whether no equal key was added before; the key is kept when it is new.
  bool AddIfNew(Key key);
  std::size_t ColumnCount() const { return case_insensitive_.size(); }

 private:
  struct Less {
    const std::vector<bool>* case_insensitive;  // the owner's
    bool operator()(const Key& a, const Key& b) const;
  };

  std::vector<bool> case_insensitive_;  // per key column
  TQBXKeyArrival arrival_;
  std::set<Key, Less> keys_;            // every key added (any order)
  Key last_;                            // the key added last (key order)
};

}  // namespace qbx
