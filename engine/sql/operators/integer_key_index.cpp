// Adding rows to the integer key index and growing its table.
#include "engine/sql/operators/integer_key_index.h"

#include <bit>
#include <utility>

namespace qbx {

void TQBXIntegerKeyIndex::Add(std::int64_t key, std::int32_t row) {
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  std::size_t i = SlotOf(key);
  for (; slots_[i].first_row >= 0; i = (i + 1) & mask_) {
    Slot& slot = slots_[i];
    if (slot.key != key) continue;
    if (slot.list < 0) {
      slot.list = static_cast<std::int32_t>(lists_.size());
      lists_.push_back({slot.first_row});
    }
    lists_[static_cast<std::size_t>(slot.list)].push_back(row);
    return;
  }
  slots_[i] = Slot{key, row, -1};
  ++count_;
}

void TQBXIntegerKeyIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  const std::size_t size = old.empty() ? 16 : old.size() * 2;
  slots_.assign(size, Slot{});
  mask_ = size - 1;
  shift_ = 64u - static_cast<unsigned>(std::countr_zero(size));
  for (const Slot& slot : old) {
    if (slot.first_row < 0) continue;
    std::size_t i = SlotOf(slot.key);
    while (slots_[i].first_row >= 0) i = (i + 1) & mask_;
    slots_[i] = slot;
  }
}

}  // namespace qbx
