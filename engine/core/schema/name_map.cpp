// The name map's slots: sizing and linear-probing placement.
#include "engine/core/schema/name_map.h"

namespace qbx {

// Sizes, fills and copies the open-addressed slots behind name lookups. Reset must come before
// Place, whose probe loop stops only at an empty slot.
void TQBXNameMap::Reset(std::int32_t count) const {
  // Doubling from 8 keeps at least half the slots empty: 5 names get 16.
  std::size_t size = 8;
  while (size < 2 * static_cast<std::size_t>(count)) size *= 2;
  slots_.assign(size, Slot{});
  mask_ = size - 1;
}

void TQBXNameMap::Place(std::uint32_t hash, std::int32_t position) const {
  std::size_t i = hash & mask_;
  while (slots_[i].position >= 0) i = (i + 1) & mask_;
  slots_[i] = Slot{hash, position};
}

void TQBXNameMap::CopyFrom(const TQBXNameMap& other) {
  if (&other == this) return;
  if (!other.ready_.load(std::memory_order_acquire)) {
    Invalidate();
    return;
  }
  slots_ = other.slots_;
  mask_ = other.mask_;
  ready_.store(true, std::memory_order_release);
}

}  // namespace qbx
