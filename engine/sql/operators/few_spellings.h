// The first few spellings of a key of one text column, compared as they
// stand before any key bytes are built: a join on a column of few values (a
// city, a region) keys every row among a handful of them, and DISTINCT over
// such a column meets the same few texts again and again. A row's text is
// mostly found by one comparison, against the spelling first placed in its
// slot, instead of a walk whose exit mispredicts. Equal bytes are equal
// values, whatever the collation: a known spelling names its key's entry.
// Past a handful of spellings the comparisons cost more than a hash, and
// the list is no longer asked.
//
// Thread safety: none; used by the owner's thread only.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/sql/operators/held_row.h"

namespace qbx {

template <typename Entry>
class TQBXFewSpellings {
 public:
  // A text as the list compares it.
  struct Text {
    const char* text;
    std::size_t length;
    std::uint64_t head;  // its first eight bytes, zero past its end
  };

  // Whether the list is still asked: not yet more spellings than it holds.
  bool Asked() const { return !many_; }

  // Into text, held's text as compared, when held is a narrow text (not
  // NULL); false otherwise. available: the bytes readable at held's data.
  static bool Measure(const TQBXHeldValue& held, std::size_t available, Text& text) {
    std::size_t length = 0;
    if (!held_row::NarrowTextLength(held, length)) return false;
    const char* bytes = reinterpret_cast<const char*>(held.data);
    text = {bytes, length, Head(bytes, length, available)};
    return true;
  }

  // The entry of the known spelling equal to text; null when none is.
  Entry* Find(const Text& text) const {
    const std::uint8_t placed = slots_[SlotOf(text)];
    if (placed != 0 && Same(known_[placed - 1u], text)) return known_[placed - 1u].entry;
    // Another spelling holds the slot, or none does: the list decides.
    for (const Known& known : known_) {
      if (Same(known, text)) return known.entry;
    }
    return nullptr;
  }

  // Makes text, which Find did not know, a known spelling of entry; past
  // the few the list is no longer asked. kept: the same bytes where they
  // stay as long as this object.
  void Add(const Text& text, const char* kept, Entry* entry) {
    if (known_.size() >= kFew) {
      many_ = true;
      return;
    }
    known_.push_back({{kept, text.length, text.head}, entry});
    std::uint8_t& slot = slots_[SlotOf(text)];
    if (slot == 0) slot = static_cast<std::uint8_t>(known_.size());
  }

 private:
  struct Known {
    Text text;
    Entry* entry;
  };

  static std::uint64_t Head(const char* text, std::size_t length, std::size_t available) {
    std::uint64_t head = 0;
    if (std::endian::native == std::endian::little && length < sizeof head && available >= sizeof head) {
      // One whole load, the bytes past the text masked off: a copy of a
      // length only known now is slower, and its bytes reach the load late.
      std::memcpy(&head, text, sizeof head);
      return head & ((std::uint64_t{1} << (8 * length)) - 1);
    }
    std::memcpy(&head, text, std::min(length, sizeof head));
    return head;
  }

  static std::size_t SlotOf(const Text& text) {
    const std::uint64_t mixed =
        (text.head ^ (static_cast<std::uint64_t>(text.length) << 56)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> 58) % kSlots;
  }

  static bool Same(const Known& known, const Text& text) {
    constexpr std::size_t kHead = sizeof text.head;
    return known.text.head == text.head && known.text.length == text.length &&
           (text.length <= kHead ||
            std::memcmp(known.text.text + kHead, text.text + kHead, text.length - kHead) == 0);
  }

  static constexpr std::size_t kFew = 8;
  static constexpr std::size_t kSlots = 64;
  std::vector<Known> known_;  // in the order met, at most kFew
  // Per slot (SlotOf) the spelling first placed there, as its place in
  // known_ plus one; 0 when none.
  std::array<std::uint8_t, kSlots> slots_{};
  bool many_ = false;  // more spellings came
};

}  // namespace qbx
