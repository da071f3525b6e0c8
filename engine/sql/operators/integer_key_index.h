// One 64-bit integer to the rows that carry it, in one flat table probed by
// the integer's hash. A join held in memory looks up every outer row's key
// here, and a join on a key column mostly finds a single row: that row is
// kept in the key's own slot, so a probe reads one slot and no list.
//
// Thread safety: none; used by the owner's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qbx {

class TQBXIntegerKeyIndex {
 public:
  // The rows added under key, in the order they were added; empty when none.
  // The span lives until the next Add.
  std::span<const std::int32_t> Find(std::int64_t key) const {
    if (slots_.empty()) return {};
    for (std::size_t i = SlotOf(key);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.first_row < 0) return {};
      if (slot.key == key) return RowsOf(slot);
    }
  }

  // Adds row (not negative) under key, after the rows already there.
  void Add(std::int64_t key, std::int32_t row);

 private:
  struct Slot {
    std::int64_t key = 0;
    std::int32_t first_row = -1;  // -1: a free slot
    std::int32_t list = -1;       // in lists_ every row of a key of several; -1 for one row
  };

  std::size_t SlotOf(std::int64_t key) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_) &
           mask_;
  }
  std::span<const std::int32_t> RowsOf(const Slot& slot) const {
    if (slot.list < 0) return {&slot.first_row, 1};
    return lists_[static_cast<std::size_t>(slot.list)];
  }
  void Grow();

  std::vector<Slot> slots_;  // a power of two of them, at most half used
  std::size_t mask_ = 0;
  unsigned shift_ = 64;      // 64 minus the bits of mask_: a hash's top bits choose the slot
  std::size_t count_ = 0;
  std::vector<std::vector<std::int32_t>> lists_;
};

}  // namespace qbx
