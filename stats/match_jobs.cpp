#include "stats/match_jobs.h"

#include "stats/ban_rules.h"
#include "stats/player_database.h"
#include "stats/player_fields.h"
#include "stats/table_walk.h"

namespace stats {

namespace f = player_fields;

void CountDownBans(PlayerDatabase& database) {
  qbx::TQBXTable& table = database.QBXTable3;
  table.SetFiltered(false);
  table.SetFilter("");
  host::TField* ban_status = table.FieldByName(f::BanStatus);
  EditEveryRecord(table, [ban_status](qbx::TQBXTable&) {
    ban_status->SetAsInteger(BanStatusAfterHour(ban_status->AsInteger()));
  });
  table.SetFiltered(false);
  table.SetFilter("");
}

void ResetMatchCounters(PlayerDatabase& database, const std::string& online_filter_text) {
  qbx::TQBXTable& table = database.QBXTable3;
  table.SetFiltered(true);
  table.SetFilter(online_filter_text);
  host::TField* team_kills = table.FieldByName(f::CurrentMatchTeamKills);
  host::TField* warnings = table.FieldByName(f::CurrentMatchWarnings);
  EditEveryRecord(table, [team_kills, warnings](qbx::TQBXTable&) {
    team_kills->SetAsInteger(0);
    warnings->SetAsInteger(0);
  });
}

}  // namespace stats
