#include "stats/rank_lists.h"

#include "stats/player_database.h"
#include "stats/player_fields.h"
#include "stats/table_walk.h"

namespace stats {

namespace {

// Calls end, keeping the error already on its way out.
template <typename End>
void EndQuietly(End end) {
  try {
    end();
  } catch (...) {
    // The build's own error is the one to report.
  }
}

}  // namespace

void RankLists::BuildRankLists(PlayerDatabase& database) {
  qbx::TQBXTable& table = database.QBXTable3;
  entries_.fill(std::string());
  // One shared table lock over the whole build: the walk, and also the
  // moves of the table as its order and filter are set and taken away
  // again, which would each lock and unlock the table on their own.
  table.BeginRead();
  try {
    InIndexOrder(table, DescendingIndexName(player_fields::WeeklyTotalKills), [&] {
      host::TField* name = table.FieldByName(player_fields::PlayerName);
      // Only the name is read of each record: a player's other texts and
      // 130-odd numbers would cost more than the name itself.
      table.SetFieldsToRead({player_fields::PlayerName});
      try {
        int k = 0;
        for (bool found = table.FindFirst(); found; found = table.FindNext()) {
          std::string player = name->AsString();
          if (player.empty()) continue;
          entries_[k++] = std::move(player);
          if (k == kRankedPlayers) break;  // no record read past the last place
        }
      } catch (...) {
        EndQuietly([&] { table.SetFieldsToRead({}); });
        throw;
      }
      table.SetFieldsToRead({});
    });
  } catch (...) {
    EndQuietly([&] { table.EndRead(); });
    throw;
  }
  table.EndRead();
}

std::int32_t RankLists::WeeklyKillRank(std::string_view name) const {
  if (name.empty()) return 0;
  for (int k = 0; k < kRankedPlayers; ++k) {
    if (entries_[k] == name) return k + 1;
  }
  return 0;
}

}  // namespace stats
