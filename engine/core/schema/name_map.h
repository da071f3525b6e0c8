// The name map of a definition list: a hash of each definition's name, as
// SameName compares names, to its position, so a lookup by name in a table's
// hundreds of fields or indexes probes a few slots instead of walking the
// list. The list builds it on the first lookup after a change and drops it
// on every change, a rename of a definition included. A copy of the list
// (same names, same order) takes the map along instead of building its own.
//
// Invariants while the map is ready:
//   1. Every position 0..count-1 of the list has exactly one slot, holding
//      NameHash of the name the definition has now.
//   2. Slots are filled in list order by linear probing and never removed,
//      so names that SameName calls equal (hence of equal hash) stand along
//      one probe run in list order: the first that matches is the list's
//      first match.
//   3. At least half of the slots are empty, so every probe run ends.
//
// Thread safety: several threads may look names up at once; the first that
// finds the map dropped rebuilds it under build_mutex_ and publishes it
// through ready_. Dropping it is a change of the list, which no lookup may
// run beside, as for every other change of the list.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/core/base/name_case.h"

namespace qbx {

class TQBXNameMap {
 public:
  TQBXNameMap() = default;
  TQBXNameMap(const TQBXNameMap&) = delete;
  TQBXNameMap& operator=(const TQBXNameMap&) = delete;

  // Drops the map: the next lookup builds it again.
  void Invalidate() { ready_.store(false, std::memory_order_release); }

  // Position of the first of count names (name_of(i) for i in 0..count-1)
  // that SameName calls equal to name; -1 when none.
  // REQUIRES: count and the names are the same as at the last Invalidate or
  // later build.
  template <typename NameOf>
  std::int32_t Find(std::string_view name, std::int32_t count, const NameOf& name_of) const {
    if (!ready_.load(std::memory_order_acquire)) Build(count, name_of);
    const std::uint32_t hash = NameHash(name);
    for (std::size_t i = hash & mask_; slots_[i].position >= 0; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.hash == hash && SameName(name_of(slot.position), name)) return slot.position;
    }
    return -1;
  }

  // Builds the map now when it is dropped, as the next Find would.
  // REQUIRES: as for Find.
  template <typename NameOf>
  void Prepare(std::int32_t count, const NameOf& name_of) const {
    if (!ready_.load(std::memory_order_acquire)) Build(count, name_of);
  }

  // Takes other's slots when other is ready, else drops this map.
  // REQUIRES: this map's list holds other's names in other's order.
  void CopyFrom(const TQBXNameMap& other);

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t position = -1;  // -1: empty
  };

  template <typename NameOf>
  void Build(std::int32_t count, const NameOf& name_of) const {
    std::lock_guard<std::mutex> guard(build_mutex_);
    if (ready_.load(std::memory_order_relaxed)) return;
    Reset(count);
    for (std::int32_t position = 0; position < count; ++position) {
      Place(NameHash(name_of(position)), position);
    }
    ready_.store(true, std::memory_order_release);
  }
  // Empties the slots, sized for count names (invariant 3).
  void Reset(std::int32_t count) const;
  void Place(std::uint32_t hash, std::int32_t position) const;

  mutable std::vector<Slot> slots_;     // a power of two of them
  mutable std::size_t mask_ = 0;        // slots_.size() - 1
  mutable std::atomic<bool> ready_{false};
  mutable std::mutex build_mutex_;      // guards building slots_ and mask_
};

}  // namespace qbx
