#include "stats/rank_lists.h"

#include "stats/player_database.h"
#include "stats/player_fields.h"

namespace stats {

namespace {

// The weekly walks run in whatever order this connection is left in, so the
// ranking order must not outlive the build.
void LeaveUnfilteredInKeyOrder(qbx::TQBXTable& table) {
  table.SetFiltered(false);
  table.SetFilter("");
  table.SetIndexName("");
}

}  // namespace

void RankLists::BuildRankLists(PlayerDatabase& database) {
  qbx::TQBXTable& table = database.QBXTable3;
  entries_.fill(std::string());
  bool reading = false;
  try {
    table.SetFiltered(true);
    table.SetFilter("");
    table.SetIndexName(DescendingIndexName(player_fields::WeeklyTotalKills));
    host::TField* name = table.FieldByName(player_fields::PlayerName);
    // One shared table lock for the whole read instead of one per record.
    table.BeginRead();
    reading = true;
    int k = 0;
    for (bool found = table.FindFirst(); found && k < kRankedPlayers; found = table.FindNext()) {
      std::string player = name->AsString();
      if (player.empty()) continue;
      entries_[k++] = std::move(player);
    }
    reading = false;
    table.EndRead();
  } catch (...) {
    try {
      if (reading) table.EndRead();
      LeaveUnfilteredInKeyOrder(table);
    } catch (...) {
      // The build's own error is the one to report.
    }
    throw;
  }
  LeaveUnfilteredInKeyOrder(table);
}

std::int32_t RankLists::WeeklyKillRank(std::string_view name) const {
  if (name.empty()) return 0;
  for (int k = 0; k < kRankedPlayers; ++k) {
    if (entries_[k] == name) return k + 1;
  }
  return 0;
}

}  // namespace stats
