/*
 * Holds the player table's layout as rows and turns them into host definitions. The field rows
 * come first: 74 are written out and 60 are generated from the weekly families. The index rows are
 * then derived from the field rows, so a new field gets its two indexes without further work. Both
 * lists are built once, on first use, and shared by reference; the two Define functions copy them
 * into whatever definitions a table component hands in.
 */
#include "stats/player_schema.h"

#include "stats/player_fields.h"

namespace stats {

namespace {

namespace f = player_fields;
using Initial = InitialValue;

// Fields 1 .. 74, written out; the weekly slots after them are generated.
std::vector<PlayerFieldRow> LeadingFieldRows() {
  // Row order is column order. ID has to stay first, because BuildIndexRows skips the first row as
  // the one that already has its indexes. The 32 of PlayerName must agree with
  // kPlayerNameMaxBytes, or the field would no longer hold each cut name whole. A row added or
  // removed here also changes kPlayerFieldCount by one and kPlayerIndexCount by two.
  return {
      {f::ID, host::ftAutoInc, 0, Initial::kAssignedByEngine},
      {f::PlayerName, host::ftString, 32, Initial::kPlayerName},
      {f::PlayerIP, host::ftString, 24, Initial::kLastPlayerIp},
      {f::PlayerPing, host::ftInteger, 0, Initial::kZero},
      {f::PlayerID, host::ftInteger, 0, Initial::kZero},
      {f::PlayerAccountNumber, host::ftString, 24, Initial::kLastAccountNumber},
      {f::Team, host::ftString, 12, Initial::kEmpty},
      {f::TimesLoggedOn, host::ftInteger, 0, Initial::kOne},
      {f::LastTimeLoggedOn, host::ftLargeint, 0, Initial::kCurrentTime},
      {f::CurrentSessionKills, host::ftInteger, 0, Initial::kZero},
      {f::TotalKills, host::ftInteger, 0, Initial::kZero},
      {f::CurrentSessionDeaths, host::ftInteger, 0, Initial::kZero},
      {f::TotalDeaths, host::ftInteger, 0, Initial::kZero},
      {f::CurrentSessionSuicides, host::ftInteger, 0, Initial::kZero},
      {f::TotalSuicides, host::ftInteger, 0, Initial::kZero},
      {f::CurrentSessionRevives, host::ftInteger, 0, Initial::kZero},
      {f::TotalRevives, host::ftInteger, 0, Initial::kZero},
      {f::CurrentMatchTeamKills, host::ftInteger, 0, Initial::kZero},
      {f::TotalTeamKills, host::ftInteger, 0, Initial::kZero},
      {f::WatchCounter, host::ftInteger, 0, Initial::kZero},
      {f::TotalMatchLeader_1, host::ftInteger, 0, Initial::kZero},
      {f::TotalMatchLeader_2, host::ftInteger, 0, Initial::kZero},
      {f::TotalMatchLeader_3, host::ftInteger, 0, Initial::kZero},
      {f::TotalTeamLeader_1, host::ftInteger, 0, Initial::kZero},
      {f::TotalTeamLeader_2, host::ftInteger, 0, Initial::kZero},
      {f::TotalTeamLeader_3, host::ftInteger, 0, Initial::kZero},
      {f::CurrentMatchLeader_1, host::ftInteger, 0, Initial::kZero},
      {f::CurrentMatchLeader_2, host::ftInteger, 0, Initial::kZero},
      {f::CurrentMatchLeader_3, host::ftInteger, 0, Initial::kZero},
      {f::CurrentTeamLeader_1, host::ftInteger, 0, Initial::kZero},
      {f::CurrentTeamLeader_2, host::ftInteger, 0, Initial::kZero},
      {f::CurrentTeamLeader_3, host::ftInteger, 0, Initial::kZero},
      {f::CurrentMatchWarnings, host::ftInteger, 0, Initial::kZero},
      {f::TotalWarnings, host::ftInteger, 0, Initial::kZero},
      {f::TotalBans, host::ftInteger, 0, Initial::kZero},
      {f::BanStatus, host::ftInteger, 0, Initial::kZero},
      {f::BanReason, host::ftString, 32, Initial::kEmpty},
      {f::PlayerPassword, host::ftString, 16, Initial::kEmpty},
      {f::AdminLoggedIn, host::ftBoolean, 0, Initial::kFalse},
      {f::AdminWarn, host::ftBoolean, 0, Initial::kFalse},
      {f::AdminKick, host::ftBoolean, 0, Initial::kFalse},
      {f::AdminBan, host::ftBoolean, 0, Initial::kFalse},
      {f::AdminEnd, host::ftBoolean, 0, Initial::kFalse},
      {f::AdminReStart, host::ftBoolean, 0, Initial::kFalse},
      {f::AdminExtend, host::ftBoolean, 0, Initial::kFalse},
      {f::AdminShuffle, host::ftBoolean, 0, Initial::kFalse},
      {f::AdminCaptain, host::ftBoolean, 0, Initial::kFalse},
      {f::AdminSkip, host::ftBoolean, 0, Initial::kFalse},
      {f::AdminWatch, host::ftBoolean, 0, Initial::kFalse},
      {f::AdminSpecial, host::ftBoolean, 0, Initial::kFalse},
      {f::AdminWarnCnt, host::ftInteger, 0, Initial::kZero},
      {f::AdminKickCnt, host::ftInteger, 0, Initial::kZero},
      {f::AdminBanCnt, host::ftInteger, 0, Initial::kZero},
      {f::WeeklyKDRatio, host::ftFloat, 0, Initial::kZero},
      {f::WeeklyTotalKills, host::ftInteger, 0, Initial::kZero},
      {f::WeeklyTotalDeaths, host::ftInteger, 0, Initial::kZero},
      {f::WeeklyTotalSuicides, host::ftInteger, 0, Initial::kZero},
      {f::WeeklyTotalRevives, host::ftInteger, 0, Initial::kZero},
      {f::WeeklyTotalMatchLeader_1, host::ftInteger, 0, Initial::kZero},
      {f::WeeklyTotalMatchLeader_2, host::ftInteger, 0, Initial::kZero},
      {f::WeeklyTotalMatchLeader_3, host::ftInteger, 0, Initial::kZero},
      {f::WeeklyTotalTeamLeader_1, host::ftInteger, 0, Initial::kZero},
      {f::WeeklyTotalTeamLeader_2, host::ftInteger, 0, Initial::kZero},
      {f::WeeklyTotalTeamLeader_3, host::ftInteger, 0, Initial::kZero},
      {f::CustomString_1, host::ftString, 32, Initial::kEmpty},
      {f::CustomString_2, host::ftString, 32, Initial::kEmpty},
      {f::CustomInteger_1, host::ftInteger, 0, Initial::kZero},
      {f::CustomInteger_2, host::ftInteger, 0, Initial::kZero},
      {f::CustomInteger_3, host::ftInteger, 0, Initial::kZero},
      {f::CustomInteger_4, host::ftInteger, 0, Initial::kZero},
      {f::CustomFloat_1, host::ftFloat, 0, Initial::kZero},
      {f::CustomFloat_2, host::ftFloat, 0, Initial::kZero},
      {f::CustomFloat_3, host::ftFloat, 0, Initial::kZero},
      {f::CustomFloat_4, host::ftFloat, 0, Initial::kZero},
  };
}

std::vector<PlayerFieldRow> BuildFieldRows() {
  std::vector<PlayerFieldRow> rows = LeadingFieldRows();
  // Fields 75 .. 134: family by family, slots 1 to 6 within each.
  for (const WeeklyFamily family : kWeeklyFamilies) {
    // The position follows from family and slot: Deaths is the second family, so Week3Deaths is
    // field 75 + 6 + 2 = 83. The last one, Week6TeamLeader_3, is 75 + 54 + 5 = 134.
    for (int slot = 1; slot <= kWeekSlotCount; ++slot) {
      // Zero in each slot means a new player starts with an empty history rather than NULLs.
      rows.push_back({WeekFieldName(slot, family), host::ftInteger, 0, Initial::kZero});
    }
  }
  return rows;
}

// Calls PlayerFieldRows, so the field rows are complete before the first index is named.
std::vector<PlayerIndexRow> BuildIndexRows() {
  std::vector<PlayerIndexRow> rows = {
      {kByPrimaryKeyAsc, f::ID, host::ixPrimary},
      {kByPrimaryKeyDesc, f::ID, host::ixDescending},
      {kByPlayerNameUnique, f::PlayerName, host::ixUnique},
  };
  // Every ascending index is case-insensitive, whatever its field's type;
  // no descending one is.
  const std::vector<PlayerFieldRow>& fields = PlayerFieldRows();
  // Starts at the second row because ID has its two indexes above. The other 133 fields add two
  // each, which with the first three makes 269.
  for (auto field = fields.begin() + 1; field != fields.end(); ++field) {
    // Team, for example, yields ByTeamAsc here and ByTeamDesc on the next line. Other code asks
    // for these indexes by name, as BuildRankLists does, so both must come from the naming
    // functions.
    rows.push_back({AscendingIndexName(field->Name), field->Name, host::ixCaseInsensitive});
    rows.push_back({DescendingIndexName(field->Name), field->Name, host::ixDescending});
  }
  return rows;
}

}  // namespace

const std::vector<PlayerFieldRow>& PlayerFieldRows() {
  // The language runs this initialization once, even when threads arrive together, and the
  // reference stays valid until the program's statics are destroyed. If the build throws, the next
  // call tries again.
  static const std::vector<PlayerFieldRow> rows = BuildFieldRows();
  return rows;
}

const std::vector<PlayerIndexRow>& PlayerIndexRows() {
  // Building these rows uses PlayerFieldRows, so the field rows must not in turn depend on this
  // function: re-entering a static's initialization is undefined behaviour.
  static const std::vector<PlayerIndexRow> rows = BuildIndexRows();
  return rows;
}

void DefinePlayerFields(host::TFieldDefs& defs) {
  // Without the Clear, a second call on the same definitions would add all 134 names again.
  defs.Clear();
  // The row's Initial value is not passed on, so the definitions tell a table nothing about
  // starting values; those have to be set when a record is inserted.
  for (const PlayerFieldRow& row : PlayerFieldRows()) defs.Add(row.Name, row.Type, row.Size, false);
}

// The indexes name their columns as text, so these definitions belong with the ones from
// DefinePlayerFields.
void DefinePlayerIndexes(host::TIndexDefs& defs) {
  // Cleared for the same reason as the fields: index names may not appear twice.
  defs.Clear();
  for (const PlayerIndexRow& row : PlayerIndexRows()) defs.Add(row.Name, row.Field, row.Options);
}

}  // namespace stats
