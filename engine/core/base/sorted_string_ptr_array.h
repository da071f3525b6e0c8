// The list the metadata definition lists keep their entries in: an ordered
// list that owns its items, with the host list's index checks.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/base/runtime_errors.h"

namespace qbx {

template <typename T>
class TQBXSortedStringPtrArray {
 public:
  TQBXSortedStringPtrArray() = default;
  TQBXSortedStringPtrArray(const TQBXSortedStringPtrArray&) = delete;
  TQBXSortedStringPtrArray& operator=(const TQBXSortedStringPtrArray&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  // Appends and returns the item.
  T* Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
  }
  // Inserts at n (0 .. Count()); raises EListError otherwise.
  T* Insert(std::int32_t n, std::unique_ptr<T> item) {
    if (n < 0 || n > Count()) throw EListError(n);
    return items_.insert(items_.begin() + n, std::move(item))->get();
  }
  // Frees item n; raises EListError outside 0 .. Count() - 1.
  void Delete(std::int32_t n) {
    CheckIndex(n);
    items_.erase(items_.begin() + n);
  }
  // Hands item n to the caller and removes it from the list.
  std::unique_ptr<T> Extract(std::int32_t n) {
    CheckIndex(n);
    std::unique_ptr<T> item = std::move(items_[n]);
    items_.erase(items_.begin() + n);
    return item;
  }
  void Clear() { items_.clear(); }
  // Raises EListError outside 0 .. Count() - 1.
  T* Items(std::int32_t n) const {
    CheckIndex(n);
    return items_[n].get();
  }
  std::int32_t IndexOf(const T* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].get() == item) return static_cast<std::int32_t>(i);
    }
    return -1;
  }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  void CheckIndex(std::int32_t n) const {
    if (n < 0 || n >= Count()) throw EListError(n);
  }

  std::vector<std::unique_ptr<T>> items_;  // owned, in list order
};

}  // namespace qbx
