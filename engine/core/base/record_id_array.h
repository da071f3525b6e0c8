// A growable array of record IDs (step growth, step_growth.h) with the
// comparison modes, sort and searches a record bitmap needs.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/base/record_id.h"
#include "engine/core/base/step_growth.h"

namespace qbx {

class TQBXRecordIDArray {
 public:
  // As TQBXIntegerArray; the sorted flag starts set.
  TQBXRecordIDArray(std::int32_t count, std::int32_t maximum_step, std::int32_t step);
  TQBXRecordIDArray(const TQBXRecordIDArray&) = delete;
  TQBXRecordIDArray& operator=(const TQBXRecordIDArray&) = delete;
  ~TQBXRecordIDArray();

  void SetCount(std::int32_t n);
  std::int32_t Count() const { return count_; }
  std::int32_t Capacity() const { return static_cast<std::int32_t>(growth_.capacity); }
  void Add(const TQBXRecordID& id);
  // REQUIRES: 0 <= n < Count().
  void Delete(std::int32_t n);
  // Stores id at n, moving later items up; n at or past the end appends.
  void Insert(std::int32_t n, const TQBXRecordID& id);
  // -1, 0 or 1 by the comparison mode: page only, packed (item, then page),
  // or page then item. Inline: sorts, searches and every member a record set
  // takes in compare through it.
  int CompareItems(const TQBXRecordID& a, const TQBXRecordID& b) const {
    auto sign = [](auto x, auto y) { return x > y ? 1 : (x < y ? -1 : 0); };
    if (page_only_compare) return sign(a.PageNo, b.PageNo);
    if (packed_compare) {
      // The six bytes read as one little-endian number: item number high, page number low.
      const int by_item = sign(a.PageItemNo, b.PageItemNo);
      if (by_item != 0) return by_item;
      return sign(static_cast<std::uint32_t>(a.PageNo), static_cast<std::uint32_t>(b.PageNo));
    }
    const int by_page = sign(a.PageNo, b.PageNo);
    if (by_page != 0) return by_page;
    return sign(a.PageItemNo, b.PageItemNo);
  }
  // Ascending by CompareItems; sets the sorted flag. Raises 11329 when the
  // partition fails to shrink.
  void Sort();
  // Sorts ids ascending by CompareItems (ids equal in the comparison in no
  // given order); the array itself is left as it is.
  void SortInItemOrder(std::vector<TQBXRecordID>& ids) const;
  // Index of an item equal to id, or -1; meaningful on a sorted array only.
  std::int32_t BinarySearch(const TQBXRecordID& id) const;
  // Binary search on a sorted array of more than 10 items, else a linear scan
  // for equal page and item numbers; -1 when absent.
  std::int32_t IndexOf(const TQBXRecordID& id) const;

  // REQUIRES: 0 <= n < Count().
  const TQBXRecordID& operator[](std::int32_t n) const { return items_[n]; }
  TQBXRecordID& operator[](std::int32_t n) { return items_[n]; }

  bool sorted = true;               // items ascending by CompareItems
  bool page_only_compare = false;   // compare page numbers only
  bool packed_compare = false;      // compare item numbers, then page numbers
  TQBXRecordID last_added;          // kept for the owner

 private:
  void QuickSort(std::int32_t lo, std::int32_t hi);

  TQBXRecordID* items_ = nullptr;  // engine block of Capacity() items, owned
  std::int32_t count_ = 0;
  StepGrowth growth_;
};

}  // namespace qbx
