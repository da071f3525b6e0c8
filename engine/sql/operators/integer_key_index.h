// One 64-bit integer to the rows that carry it, in one flat table probed by
// the integer's hash. A join held in memory looks up every outer row's key
// here, and a join on a key column mostly finds a single row: that row is
// kept in the key's own slot, so a probe reads one slot and no list. Once
// every row is in, keys that lie close together (a key column numbered
// from 1) are also laid out by value, so that a probe reads one entry of a
// small array, without a hash or a probe sequence.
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
    if (!by_value_.empty()) {
      const std::uint64_t at = static_cast<std::uint64_t>(key) - static_cast<std::uint64_t>(lowest_);
      return at < by_value_.size() ? RowsOf(by_value_[at]) : std::span<const std::int32_t>{};
    }
    if (slots_.empty()) return {};
    for (std::size_t i = SlotOf(key);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.rows.first_row < 0) return {};
      if (slot.key == key) return RowsOf(slot.rows);
    }
  }

  // Adds row (not negative) under key, after the rows already there.
  void Add(std::int64_t key, std::int32_t row);
  // Every row is in: keys close enough together are laid out by value.
  void Seal();

 private:
  struct Rows {
    std::int32_t first_row = -1;  // -1: none
    std::int32_t list = -1;       // in lists_ every row of a key of several; -1 for one row
  };
  struct Slot {
    std::int64_t key = 0;
    Rows rows;  // none: a free slot
  };

  std::size_t SlotOf(std::int64_t key) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_) &
           mask_;
  }
  std::span<const std::int32_t> RowsOf(const Rows& rows) const {
    if (rows.first_row < 0) return {};
    if (rows.list < 0) return {&rows.first_row, 1};
    return lists_[static_cast<std::size_t>(rows.list)];
  }
  void Grow();

  std::vector<Slot> slots_;  // a power of two of them, at most half used
  std::size_t mask_ = 0;
  unsigned shift_ = 64;      // 64 minus the bits of mask_: a hash's top bits choose the slot
  std::size_t count_ = 0;
  std::int64_t lowest_ = 0;   // of the keys added
  std::int64_t highest_ = 0;
  std::vector<Rows> by_value_;  // after Seal, when used: the rows of key lowest_ + i at i
  std::vector<std::vector<std::int32_t>> lists_;
};

}  // namespace qbx
