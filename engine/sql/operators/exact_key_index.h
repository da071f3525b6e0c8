// Byte strings to the entries they name, in one flat table probed by the
// bytes' hash. A join's inner input looks up every row's key here, and its
// keys are few and repeat: a node-based hash map paid a bucket chain and a
// comparison that mispredicts for each row, while here a probe mostly meets
// its own slot, whose stored hash settles the question before any bytes are
// compared. The keys' bytes are kept together in one buffer.
//
// Thread safety: none; used by the owner's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qbx {

template <typename Entry>
class TQBXExactKeyIndex {
 public:
  // The entry stored under bytes; null when none is.
  Entry* Find(std::string_view bytes) const {
    if (slots_.empty()) return nullptr;
    const std::size_t hash = std::hash<std::string_view>{}(bytes);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.entry == nullptr) return nullptr;
      if (slot.hash == hash && SameBytes(slot, bytes)) return slot.entry;
    }
  }

  // Stores entry under bytes. REQUIRES: Find(bytes) is null; entry not null.
  void Add(std::string_view bytes, Entry* entry) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const std::size_t hash = std::hash<std::string_view>{}(bytes);
    Place(Slot{hash, keys_.size(), bytes.size(), entry});
    keys_.append(bytes);
    ++count_;
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::size_t offset = 0;  // of the key's bytes in keys_
    std::size_t size = 0;
    Entry* entry = nullptr;  // null: a free slot
  };

  bool SameBytes(const Slot& slot, std::string_view bytes) const {
    return slot.size == bytes.size() &&
           (bytes.empty() || std::memcmp(keys_.data() + slot.offset, bytes.data(), bytes.size()) == 0);
  }

  void Place(const Slot& slot) {
    std::size_t i = slot.hash & mask_;
    while (slots_[i].entry != nullptr) i = (i + 1) & mask_;
    slots_[i] = slot;
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.entry != nullptr) Place(slot);
    }
  }

  std::vector<Slot> slots_;  // a power of two of them, at most half used
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
  std::string keys_;
};

}  // namespace qbx
