// Growable int32 array.
#include "engine/core/base/integer_array.h"

#include <cstring>

#include "engine/core/base/memory_manager.h"

namespace qbx {

TQBXIntegerArray::TQBXIntegerArray(std::int32_t count, std::int32_t maximum_step, std::int32_t step) {
  growth_.grow_step = step;
  growth_.shrink_step = step;
  growth_.maximum_step = maximum_step;
  SetCount(count);
}

TQBXIntegerArray::~TQBXIntegerArray() { QBXMemDeleter()(items_); }

void TQBXIntegerArray::SetCount(std::int32_t n) {
  if (n < 0) n = 0;
  if (growth_.Plan(count_, n)) {
    if (growth_.capacity == 0) {
      MemoryManager().FreeAndNilMem(items_);
    } else {
      MemoryManager().ReallocMemZeroed(items_, static_cast<std::size_t>(growth_.capacity) * sizeof(std::int32_t));
    }
  }
  // Items between the old and the new count may hold values of deleted items.
  if (n > count_) std::memset(items_ + count_, 0, static_cast<std::size_t>(n - count_) * sizeof(std::int32_t));
  count_ = n;
}

void TQBXIntegerArray::Add(std::int32_t value) {
  SetCount(count_ + 1);
  items_[count_ - 1] = value;
}

void TQBXIntegerArray::Delete(std::int32_t n) {
  MoveBuffer(items_ + n + 1, items_ + n, static_cast<std::size_t>(count_ - n - 1) * sizeof(std::int32_t));
  // The count drops first, so a delete never releases memory; only an
  // explicit SetCount to a smaller count does.
  --count_;
  SetCount(count_);
}

bool TQBXIntegerArray::Contains(std::int32_t value) const {
  for (std::int32_t i = 0; i < count_; ++i) {
    if (items_[i] == value) return true;
  }
  return false;
}

bool TQBXIntegerArray::AddUnique(std::int32_t value) {
  if (Contains(value)) return false;
  Add(value);
  return true;
}

}  // namespace qbx
