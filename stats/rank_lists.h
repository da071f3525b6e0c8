// The weekly kill ranking kept in memory: the names of the first 200 players
// by descending WeeklyTotalKills, so that a welcome can tell a player's
// place without asking the database.
//
// A build starts from an empty list, so a player who left the table (or the
// top 200) since the last build holds no place. A record without a name is
// no player: it takes no place, and an empty name ranks nowhere.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace stats {

class PlayerDatabase;

class RankLists {
 public:
  static constexpr int kRankedPlayers = 200;

  // Empties the list and fills it from QBXTable3 in the order of
  // "ByWeeklyTotalKillsDesc" (equal totals in the index's order). QBXTable3
  // ends unfiltered in primary-key order, also when the build fails; the
  // entries written before a failure hold the new names, the rest none.
  void BuildRankLists(PlayerDatabase& database);

  // 1 .. 200 for the name's first place in the list (names compared as
  // bytes, case-sensitive), 0 for none and for an empty name.
  std::int32_t WeeklyKillRank(std::string_view name) const;

  // The name in place rank (1-based); empty when none.
  const std::string& NameAt(int rank) const { return entries_[rank - 1]; }

 private:
  std::array<std::string, kRankedPlayers> entries_;  // entry k: place k + 1
};

}  // namespace stats
