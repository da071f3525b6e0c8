// DISTINCT keys kept in an ordered set.
#include "engine/sql/operators/distinct_keys.h"

#include <utility>

namespace qbx {
TQBXDistinctKeys::TQBXDistinctKeys(std::vector<bool> case_insensitive, TQBXKeyArrival arrival)
    : case_insensitive_(std::move(case_insensitive)),
      arrival_(arrival),
      keys_(Less{&case_insensitive_}) {}

TQBXDistinctKeys::Key TQBXDistinctKeys::NewKey() const {
  Key key;
  key.reserve(case_insensitive_.size());
  for (std::size_t i = 0; i < case_insensitive_.size(); ++i) {
    key.push_back(std::make_unique<TQBXVariant>());
  }
  return key;
}

bool TQBXDistinctKeys::AddIfNew(Key key) {
  if (arrival_ == TQBXKeyArrival::kAnyOrder) return keys_.insert(std::move(key)).second;
  const Less less{&case_insensitive_};
  const bool is_new = last_.empty() || less(last_, key) || less(key, last_);
  last_ = std::move(key);
  return is_new;
}

bool TQBXDistinctKeys::Less::operator()(const Key& a, const Key& b) const {
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Mapped codes: NULL sorts lowest and equals NULL.
    const std::uint8_t c = a[i]->Compare(*b[i], {.case_insensitive = (*case_insensitive)[i]});
    if (c == kCompareLess) return true;
    if (c == kCompareGreater) return false;
  }
  return false;
}

}  // namespace qbx
