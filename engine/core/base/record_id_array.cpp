// Growable record-ID array with its comparison modes, sort and searches.
#include "engine/core/base/record_id_array.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"

namespace qbx {

TQBXRecordIDArray::TQBXRecordIDArray(std::int32_t count, std::int32_t maximum_step, std::int32_t step) {
  growth_.grow_step = step;
  growth_.shrink_step = step;
  growth_.maximum_step = maximum_step;
  SetCount(count);
}

TQBXRecordIDArray::~TQBXRecordIDArray() { QBXMemDeleter()(items_); }

void TQBXRecordIDArray::SetCount(std::int32_t n) {
  if (n < 0) n = 0;
  if (growth_.Plan(count_, n)) {
    if (growth_.capacity == 0) {
      MemoryManager().FreeAndNilMem(items_);
    } else {
      MemoryManager().ReallocMemZeroed(items_, static_cast<std::size_t>(growth_.capacity) * kRecordIDSize);
    }
  }
  if (n > count_) std::memset(static_cast<void*>(items_ + count_), 0, static_cast<std::size_t>(n - count_) * kRecordIDSize);
  count_ = n;
}

void TQBXRecordIDArray::Add(const TQBXRecordID& id) {
  SetCount(count_ + 1);
  items_[count_ - 1] = id;
}

void TQBXRecordIDArray::Delete(std::int32_t n) {
  MoveBuffer(items_ + n + 1, items_ + n, static_cast<std::size_t>(count_ - n - 1) * kRecordIDSize);
  // The count drops first, so a delete never releases memory; only an
  // explicit SetCount to a smaller count does.
  --count_;
  SetCount(count_);
}

void TQBXRecordIDArray::Insert(std::int32_t n, const TQBXRecordID& id) {
  SetCount(count_ + 1);
  if (n >= 0 && n < count_ - 1) {
    MoveBuffer(items_ + n, items_ + n + 1, static_cast<std::size_t>(count_ - 1 - n) * kRecordIDSize);
    items_[n] = id;
  } else {
    items_[count_ - 1] = id;
  }
}

void TQBXRecordIDArray::SortInItemOrder(std::vector<TQBXRecordID>& ids) const {
  if (ids.size() < 2) return;
  if (page_only_compare || packed_compare) {
    std::sort(ids.begin(), ids.end(),
              [&](const TQBXRecordID& a, const TQBXRecordID& b) { return CompareItems(a, b) < 0; });
    return;
  }
  // Page, then item, is the order of one integer per id (the sign bit
  // flipped, signed page numbers order as unsigned ones). Sorting those is
  // cheaper than comparing and moving the packed ids, and as the integer
  // holds the whole id the ids come back from it.
  constexpr std::uint32_t kSignBit = 0x8000'0000u;
  std::vector<std::uint64_t> keys(ids.size());
  for (std::size_t n = 0; n < ids.size(); ++n) {
    const std::uint32_t page = static_cast<std::uint32_t>(ids[n].PageNo) ^ kSignBit;
    keys[n] = (static_cast<std::uint64_t>(page) << 16) | ids[n].PageItemNo;
  }
  std::sort(keys.begin(), keys.end());
  for (std::size_t n = 0; n < ids.size(); ++n) {
    ids[n].PageNo = static_cast<std::int32_t>(static_cast<std::uint32_t>(keys[n] >> 16) ^ kSignBit);
    ids[n].PageItemNo = static_cast<std::uint16_t>(keys[n] & 0xFFFFu);
  }
}

void TQBXRecordIDArray::QuickSort(std::int32_t lo, std::int32_t hi) {
  // Recurses into the smaller part and loops over the larger, so the depth
  // stays logarithmic whatever the input.
  while (lo < hi) {
    const TQBXRecordID pivot = items_[lo + (hi - lo) / 2];
    std::int32_t i = lo;
    std::int32_t j = hi;
    do {
      while (CompareItems(items_[i], pivot) < 0 && i < hi) ++i;
      while (CompareItems(items_[j], pivot) > 0 && j > 0) --j;
      if (i <= j) {
        std::swap(items_[i], items_[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j && j == hi) {
      throw EQBXException::CreateFmt(
          11329, "Sorting error in TQBXRecordIDArray: Hi = %d, Lo = %d, iHi = %d, iLo = %d, ItemCount = %d",
          {j, i, hi, lo, count_});
    }
    if (j - lo < hi - i) {
      if (lo < j) QuickSort(lo, j);
      lo = i;
    } else {
      if (i < hi) QuickSort(i, hi);
      hi = j;
    }
  }
}

void TQBXRecordIDArray::Sort() {
  if (count_ >= 2) QuickSort(0, count_ - 1);
  sorted = true;
}

std::int32_t TQBXRecordIDArray::BinarySearch(const TQBXRecordID& id) const {
  std::int32_t lo = 0;
  std::int32_t hi = count_ - 1;
  while (lo <= hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const int c = CompareItems(items_[mid], id);
    if (c == 0) return mid;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

std::int32_t TQBXRecordIDArray::IndexOf(const TQBXRecordID& id) const {
  if (sorted && count_ > 10) return BinarySearch(id);
  for (std::int32_t i = 0; i < count_; ++i) {
    if (items_[i] == id) return i;
  }
  return -1;
}

}  // namespace qbx
