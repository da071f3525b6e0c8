// Open-addressing index of a page list's positions by page number.
#include "engine/storage/pages/page_number_index.h"

#include <utility>

namespace qbx {

void PageNumberIndex::Insert(std::int32_t page_no, Position position) {
  // At most half full, so probes stay short and always meet a free slot.
  if ((size_ + 1) * 2 > slots_.size()) Grow();
  std::size_t at = Home(page_no);
  while (slots_[at].used) at = (at + 1) & mask_;
  slots_[at] = Slot{page_no, true, Entry{position, position->get()}};
  ++size_;
}

bool PageNumberIndex::Erase(std::int32_t page_no, const TQBXPage* page) {
  if (size_ == 0) return false;
  std::size_t hole = Home(page_no);
  for (; slots_[hole].used; hole = (hole + 1) & mask_) {
    if (slots_[hole].page_no == page_no && slots_[hole].entry.page == page) break;
  }
  if (!slots_[hole].used) return false;
  // Backward shift: entries after the hole that probed past it move into
  // it, so that no probe sequence is cut short by the removal.
  for (std::size_t next = (hole + 1) & mask_; slots_[next].used; next = (next + 1) & mask_) {
    const std::size_t home = Home(slots_[next].page_no);
    const bool reachable_past_hole =
        hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
    if (reachable_past_hole) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = Slot{};
  --size_;
  return true;
}

void PageNumberIndex::Clear() {
  slots_.clear();
  mask_ = 0;
  shift_ = 32;
  size_ = 0;
}

void PageNumberIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  const std::size_t capacity = old.empty() ? 16 : old.size() * 2;
  slots_.assign(capacity, Slot{});
  mask_ = capacity - 1;
  shift_ = 32;
  for (std::size_t n = capacity; n > 1; n >>= 1) --shift_;
  size_ = 0;
  for (const Slot& slot : old) {
    if (slot.used) Insert(slot.page_no, slot.entry.position);
  }
}

}  // namespace qbx
