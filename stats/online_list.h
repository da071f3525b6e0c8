// The players online as the console reports them, and the filter text that
// selects exactly them on the player table.
//
// Sixteen slots hold names; a removal leaves a hole that the next addition
// fills, so the order of the filter follows the slots, not the connects.
// The count follows every connect and disconnect, listed or not, so it may
// exceed the slots or drop below zero; the team-kill threshold reads it.
//
// Names go into the filter only as quoted literals, so a name holding a
// quote or filter syntax selects that one player and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace stats {

class OnlineList {
 public:
  static constexpr int kSlotCount = 16;
  // A name no player has: the list's filter when nobody is listed.
  static constexpr char kNoPlayerClause[] = "PlayerName='XYMN22GHQIYUSTGERD'";

  OnlineList() { Clear(); }

  // Frees every slot, counts nobody and rebuilds the filter.
  void Clear();
  // Lists the name in the first free slot (none left: only counted); an
  // empty name takes no slot.
  void Add(const std::string& player_name);
  // Frees the first slot holding exactly the name, if any; always counts one down.
  void Remove(const std::string& player_name);

  // The filter that selects the listed players (none when nobody is listed).
  const std::string& FilterText() const { return filter_text_; }
  // Connects minus disconnects since the last Clear.
  std::int32_t Count() const { return count_; }
  // The name in a slot; empty when free. REQUIRES: 0 <= slot < kSlotCount.
  const std::string& Slot(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }

 private:
  void BuildFilter();

  std::array<std::string, kSlotCount> slots_;  // empty: free
  std::int32_t count_ = 0;                     // connects minus disconnects
  std::string filter_text_;                    // built from slots_
};

}  // namespace stats
