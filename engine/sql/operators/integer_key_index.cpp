// Adding rows to the integer key index, growing its table, and laying its
// keys out by value.
#include "engine/sql/operators/integer_key_index.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace qbx {

namespace {

// Keys are laid out by value when the array needs at most this many
// entries per key: about the memory the hashed slots take.
constexpr std::uint64_t kEntriesPerKey = 4;

}  // namespace

void TQBXIntegerKeyIndex::Add(std::int64_t key, std::int32_t row) {
  by_value_.clear();
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  std::size_t i = SlotOf(key);
  for (; slots_[i].rows.first_row >= 0; i = (i + 1) & mask_) {
    Rows& rows = slots_[i].rows;
    if (slots_[i].key != key) continue;
    if (rows.list < 0) {
      rows.list = static_cast<std::int32_t>(lists_.size());
      lists_.push_back({rows.first_row});
    }
    lists_[static_cast<std::size_t>(rows.list)].push_back(row);
    return;
  }
  slots_[i] = Slot{key, Rows{row, -1}};
  lowest_ = count_ == 0 ? key : std::min(lowest_, key);
  highest_ = count_ == 0 ? key : std::max(highest_, key);
  ++count_;
}

void TQBXIntegerKeyIndex::Seal() {
  by_value_.clear();
  if (count_ == 0) return;
  // Unsigned: the span of two far keys does not overflow.
  const std::uint64_t span = static_cast<std::uint64_t>(highest_) - static_cast<std::uint64_t>(lowest_);
  if (span >= count_ * kEntriesPerKey) return;
  by_value_.assign(static_cast<std::size_t>(span) + 1, Rows{});
  for (const Slot& slot : slots_) {
    if (slot.rows.first_row < 0) continue;
    by_value_[static_cast<std::uint64_t>(slot.key) - static_cast<std::uint64_t>(lowest_)] = slot.rows;
  }
}

void TQBXIntegerKeyIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  const std::size_t size = old.empty() ? 16 : old.size() * 2;
  slots_.assign(size, Slot{});
  mask_ = size - 1;
  shift_ = 64u - static_cast<unsigned>(std::countr_zero(size));
  for (const Slot& slot : old) {
    if (slot.rows.first_row < 0) continue;
    std::size_t i = SlotOf(slot.key);
    while (slots_[i].rows.first_row >= 0) i = (i + 1) & mask_;
    slots_[i] = slot;
  }
}

}  // namespace qbx
