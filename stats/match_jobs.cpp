/*
 * Walks the player records to lower running bans by an hour or to zero the per-match counters. The
 * whole and the sliced countdown share one step, so both treat a record alike.
 */
#include "stats/match_jobs.h"

#include "stats/ban_rules.h"
#include "stats/player_database.h"
#include "stats/player_fields.h"
#include "stats/table_walk.h"

namespace stats {

namespace f = player_fields;

namespace {

RecordStep CountDownStep(qbx::TQBXTable& table) {
  // Looked up once for the returned step instead of at every record; the captured pointer must
  // stay valid for as long as the step is used.
  host::TField* ban_status = table.FieldByName(f::BanStatus);
  return [ban_status] { ban_status->SetAsInteger(BanStatusAfterHour(ban_status->AsInteger())); };
}

}  // namespace

void CountDownBans(PlayerDatabase& database) { SlicedWalk::RunWhole(database.QBXTable3, CountDownStep); }

bool CountDownBansSlice(PlayerDatabase& database, SlicedWalk& walk, const OutOfTime& out_of_time) {
  return walk.Continue(database.QBXTable3, CountDownStep, out_of_time);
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
