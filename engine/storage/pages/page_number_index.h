// PageNumberIndex: the positions of a page list's pages by page number, a
// number possibly held twice. Every page taken from or handed back to the
// cache looks its number up here, several times, so the table is open
// addressing with linear probing over a power-of-two array: one multiply
// and a short probe, no division and no allocation per lookup. A slot holds
// the page's address beside its list position: a lookup that only needs the
// page does not go through the list node, a load that mostly misses the
// processor's cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/pages/page.h"

namespace qbx {

class PageNumberIndex {
 public:
  // Where a page stands in its list, as the page itself keeps it.
  using Position = TQBXPage::ListPosition;

  bool Empty() const { return size_ == 0; }
  void Insert(std::int32_t page_no, Position position);
  // Calls visit(page) for each entry of the number until it answers true;
  // answers the entry it accepted, or null when none.
  struct Entry {
    Position position{};
    TQBXPage* page = nullptr;  // the page at position
  };
  template <typename Visit>
  const Entry* FindIf(std::int32_t page_no, Visit visit) const {
    if (size_ == 0) return nullptr;
    for (std::size_t at = Home(page_no); slots_[at].used; at = (at + 1) & mask_) {
      if (slots_[at].page_no == page_no && visit(*slots_[at].entry.page)) return &slots_[at].entry;
    }
    return nullptr;
  }
  // Removes the entry of the number that points at page; false when none does.
  bool Erase(std::int32_t page_no, const TQBXPage* page);
  void Clear();

 private:
  struct Slot {
    std::int32_t page_no = 0;
    bool used = false;
    Entry entry{};
  };

  std::size_t Home(std::int32_t page_no) const {
    // Fibonacci hashing: neighbouring numbers spread over the whole table.
    return static_cast<std::size_t>((static_cast<std::uint32_t>(page_no) * 2654435769u) >> shift_) &
           mask_;
  }
  void Grow();

  std::vector<Slot> slots_;  // empty until the first insert
  std::size_t mask_ = 0;     // slots_.size() - 1
  std::uint32_t shift_ = 32; // 32 - log2(slots_.size())
  std::size_t size_ = 0;     // entries in use
};

}  // namespace qbx
