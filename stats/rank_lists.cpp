#include "stats/rank_lists.h"

#include "stats/player_database.h"
#include "stats/player_fields.h"
#include "stats/table_walk.h"

namespace stats {

void RankLists::BuildRankLists(PlayerDatabase& database) {
  qbx::TQBXTable& table = database.QBXTable3;
  entries_.fill(std::string());
  InIndexOrder(table, DescendingIndexName(player_fields::WeeklyTotalKills), [&] {
    host::TField* name = table.FieldByName(player_fields::PlayerName);
    // Only the name is read of each record: a player's other texts and
    // 130-odd numbers would cost more than the name itself.
    table.SetFieldsToRead({player_fields::PlayerName});
    // One shared table lock for the whole read instead of one per record.
    table.BeginRead();
    try {
      int k = 0;
      for (bool found = table.FindFirst(); found; found = table.FindNext()) {
        std::string player = name->AsString();
        if (player.empty()) continue;
        entries_[k++] = std::move(player);
        if (k == kRankedPlayers) break;  // no record read past the last place
      }
    } catch (...) {
      try {
        table.EndRead();
        table.SetFieldsToRead({});
      } catch (...) {
        // The build's own error is the one to report.
      }
      throw;
    }
    table.EndRead();
    table.SetFieldsToRead({});
  });
}

std::int32_t RankLists::WeeklyKillRank(std::string_view name) const {
  if (name.empty()) return 0;
  for (int k = 0; k < kRankedPlayers; ++k) {
    if (entries_[k] == name) return k + 1;
  }
  return 0;
}

}  // namespace stats
