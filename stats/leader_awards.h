// The end-of-match score listing and the leader awards made from it: three
// places over the whole match and three within each faction, each place
// adding one to its player's leader counters (total, current and running
// week).
//
// The places of a group are its three highest scores; equal scores keep
// the order of the listing, and a group of fewer than three entries fills
// only as many places as it has entries. Nothing is awarded for a listing
// of fewer than six players.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {
class TDataSet;
}

namespace stats {

// Faction 0 is the one tagged "APR"; every other tag is faction 1.
inline constexpr char kFirstFactionTag[] = "APR";
inline constexpr int kFactionCount = 2;
inline constexpr int kLeaderPlaces = 3;
// Listings shorter than this award nothing.
inline constexpr int kMinimumScoreEntries = 6;

struct ScoreEntry {
  std::string name;  // the player's name, cut by the name rule
  std::int32_t score = 0;
  int faction = 0;  // 0: "APR", 1: any other tag
};

class ScoreList {
 public:
  static constexpr int kCapacity = 16;

  // Empties every entry.
  void Clear();
  // Fills the next entry: the name cut by the name rule, the faction from
  // the tag, the score read from the leading integer of score_text (0 when
  // there is none). A line beyond the sixteenth is dropped.
  void Add(std::string_view printed_name, std::string_view faction_tag, std::string_view score_text);

  int Count() const { return count_; }
  // REQUIRES: 0 <= index < Count().
  const ScoreEntry& Entry(int index) const { return entries_[static_cast<std::size_t>(index)]; }

 private:
  std::array<ScoreEntry, kCapacity> entries_;
  int count_ = 0;  // entries filled since Clear
};

// The entries (indexes into the list) that hold places 1, 2, 3 of a group.
using LeaderPlaces = std::vector<int>;

struct Leaders {
  LeaderPlaces match;                               // the whole list
  std::array<LeaderPlaces, kFactionCount> faction;  // each faction's own
};

// The places of every group; all empty for a list shorter than
// kMinimumScoreEntries.
Leaders ChooseLeaders(const ScoreList& list);

// Raises the place counters of every placed player on table (the main
// player table, QBXTable1), in the order whole list, faction 0, faction 1;
// a name without a record is skipped. The filter is off while it runs and
// on again afterwards, also when a record step fails (which is raised).
void AwardLeaders(host::TDataSet& table, const ScoreList& list);

}  // namespace stats
