// The names of the player table's fields and indexes, as the statistics
// code writes and orders them. The weekly history fields follow one naming
// rule ("Week" + slot + family), so they are reached through WeekFieldName.
#pragma once

#include <array>
#include <string>

namespace stats {

inline constexpr char kPlayerTableName[] = "TVNPlayers";

namespace player_fields {

// The schema creates the columns from these strings and FieldByName looks them up, so a changed
// value no longer matches a table created earlier. ID is the AutoInc key: SlicedWalk remembers the
// last one it handled and seeks that value plus one to resume.
inline constexpr char ID[] = "ID";
// LocatePlayer compares this exactly, so it must be given the name as cut by PlayerNameOf.
inline constexpr char PlayerName[] = "PlayerName";
inline constexpr char PlayerIP[] = "PlayerIP";
inline constexpr char PlayerPing[] = "PlayerPing";
// An ordinary integer that starts at zero, not the record key; seeks and resumed walks use ID.
inline constexpr char PlayerID[] = "PlayerID";
// Text of up to 24 characters in the schema, in spite of its name.
inline constexpr char PlayerAccountNumber[] = "PlayerAccountNumber";
// Text of up to 12 characters, since it holds either a faction tag or, in Death Match, the
// player's record number. It is cleared on disconnect.
inline constexpr char Team[] = "Team";
// Starts at 1 because the connect that creates the record counts; the next counted connect makes
// it 2.
inline constexpr char TimesLoggedOn[] = "TimesLoggedOn";
// A 64-bit field of seconds since 1970; IntegerOf returns 32 bits and could not hold a time past
// 2147483647.
inline constexpr char LastTimeLoggedOn[] = "LastTimeLoggedOn";
// The session counters are cleared when the player disconnects, while the Total field paired with
// each one is kept.
inline constexpr char CurrentSessionKills[] = "CurrentSessionKills";
inline constexpr char TotalKills[] = "TotalKills";
inline constexpr char CurrentSessionDeaths[] = "CurrentSessionDeaths";
inline constexpr char TotalDeaths[] = "TotalDeaths";
inline constexpr char CurrentSessionSuicides[] = "CurrentSessionSuicides";
inline constexpr char TotalSuicides[] = "TotalSuicides";
inline constexpr char CurrentSessionRevives[] = "CurrentSessionRevives";
inline constexpr char TotalRevives[] = "TotalRevives";
// Decides when a team-kill warning turns into a ban; being a match counter, it is cleared on
// disconnect.
inline constexpr char CurrentMatchTeamKills[] = "CurrentMatchTeamKills";
inline constexpr char TotalTeamKills[] = "TotalTeamKills";
inline constexpr char WatchCounter[] = "WatchCounter";
// The suffixes _1 to _3 recur in the Current and WeeklyTotal fields and in the WeeklyFamily names,
// so a renamed one must change in all of them.
inline constexpr char TotalMatchLeader_1[] = "TotalMatchLeader_1";
inline constexpr char TotalMatchLeader_2[] = "TotalMatchLeader_2";
inline constexpr char TotalMatchLeader_3[] = "TotalMatchLeader_3";
inline constexpr char TotalTeamLeader_1[] = "TotalTeamLeader_1";
inline constexpr char TotalTeamLeader_2[] = "TotalTeamLeader_2";
inline constexpr char TotalTeamLeader_3[] = "TotalTeamLeader_3";
inline constexpr char CurrentMatchLeader_1[] = "CurrentMatchLeader_1";
inline constexpr char CurrentMatchLeader_2[] = "CurrentMatchLeader_2";
inline constexpr char CurrentMatchLeader_3[] = "CurrentMatchLeader_3";
inline constexpr char CurrentTeamLeader_1[] = "CurrentTeamLeader_1";
inline constexpr char CurrentTeamLeader_2[] = "CurrentTeamLeader_2";
inline constexpr char CurrentTeamLeader_3[] = "CurrentTeamLeader_3";
// The banned-word check bans on the fifth warning of a match, so clearing this gives the speaker a
// fresh count; TotalWarnings is a separate field.
inline constexpr char CurrentMatchWarnings[] = "CurrentMatchWarnings";
inline constexpr char TotalWarnings[] = "TotalWarnings";
inline constexpr char TotalBans[] = "TotalBans";
// Holds a number of hours, not a flag: RecordBan writes the ban's length here, raises TotalBans
// and sets BanReason within the same edit.
inline constexpr char BanStatus[] = "BanStatus";
inline constexpr char BanReason[] = "BanReason";
inline constexpr char PlayerPassword[] = "PlayerPassword";
// Login state, cleared on disconnect. The flags from AdminWarn to AdminSpecial also start false,
// so a new record carries none of them.
inline constexpr char AdminLoggedIn[] = "AdminLoggedIn";
inline constexpr char AdminWarn[] = "AdminWarn";
inline constexpr char AdminKick[] = "AdminKick";
inline constexpr char AdminBan[] = "AdminBan";
inline constexpr char AdminEnd[] = "AdminEnd";
inline constexpr char AdminReStart[] = "AdminReStart";
inline constexpr char AdminExtend[] = "AdminExtend";
inline constexpr char AdminShuffle[] = "AdminShuffle";
inline constexpr char AdminCaptain[] = "AdminCaptain";
inline constexpr char AdminSkip[] = "AdminSkip";
inline constexpr char AdminWatch[] = "AdminWatch";
inline constexpr char AdminSpecial[] = "AdminSpecial";
// The three Cnt fields are integers, unlike the boolean flags whose names they extend.
inline constexpr char AdminWarnCnt[] = "AdminWarnCnt";
inline constexpr char AdminKickCnt[] = "AdminKickCnt";
inline constexpr char AdminBanCnt[] = "AdminBanCnt";
// A float, and not a WeeklyFamily, so it has no Week1 to Week6 fields behind it.
inline constexpr char WeeklyKDRatio[] = "WeeklyKDRatio";
// The ten WeeklyTotal constants must equal what WeeklyTotalFieldName builds, as both spellings
// name the same column. BuildRankLists orders players by this field's descending index.
inline constexpr char WeeklyTotalKills[] = "WeeklyTotalKills";
inline constexpr char WeeklyTotalDeaths[] = "WeeklyTotalDeaths";
inline constexpr char WeeklyTotalSuicides[] = "WeeklyTotalSuicides";
inline constexpr char WeeklyTotalRevives[] = "WeeklyTotalRevives";
inline constexpr char WeeklyTotalMatchLeader_1[] = "WeeklyTotalMatchLeader_1";
inline constexpr char WeeklyTotalMatchLeader_2[] = "WeeklyTotalMatchLeader_2";
inline constexpr char WeeklyTotalMatchLeader_3[] = "WeeklyTotalMatchLeader_3";
inline constexpr char WeeklyTotalTeamLeader_1[] = "WeeklyTotalTeamLeader_1";
inline constexpr char WeeklyTotalTeamLeader_2[] = "WeeklyTotalTeamLeader_2";
inline constexpr char WeeklyTotalTeamLeader_3[] = "WeeklyTotalTeamLeader_3";
inline constexpr char CustomString_1[] = "CustomString_1";
inline constexpr char CustomString_2[] = "CustomString_2";
inline constexpr char CustomInteger_1[] = "CustomInteger_1";
inline constexpr char CustomInteger_2[] = "CustomInteger_2";
inline constexpr char CustomInteger_3[] = "CustomInteger_3";
inline constexpr char CustomInteger_4[] = "CustomInteger_4";
inline constexpr char CustomFloat_1[] = "CustomFloat_1";
inline constexpr char CustomFloat_2[] = "CustomFloat_2";
inline constexpr char CustomFloat_3[] = "CustomFloat_3";
inline constexpr char CustomFloat_4[] = "CustomFloat_4";

}  // namespace player_fields

// The statistics kept week by week, in field order. Each has six weekly
// slots and one WeeklyTotal field.
enum class WeeklyFamily {
  // A new family needs an enumerator, a case in WeeklyFamilyName, an entry in kWeeklyFamilies and
  // a WeeklyTotal field with its row in the schema.
  Kills,
  Deaths,
  Suicides,
  Revives,
  MatchLeader_1,
  MatchLeader_2,
  MatchLeader_3,
  TeamLeader_1,
  TeamLeader_2,
  TeamLeader_3,
};
// Ten families of six slots make the 60 weekly fields, which follow the 74 written out in the
// schema: 134 in all.
inline constexpr int kWeeklyFamilyCount = 10;
// This order, not the enumerators' values, sets the order of the weekly columns. If the count is
// raised without an entry here, the spare element becomes Kills and the schema gets Week1Kills to
// Week6Kills twice.
inline constexpr std::array<WeeklyFamily, kWeeklyFamilyCount> kWeeklyFamilies = {
    WeeklyFamily::Kills,         WeeklyFamily::Deaths,        WeeklyFamily::Suicides,
    WeeklyFamily::Revives,       WeeklyFamily::MatchLeader_1, WeeklyFamily::MatchLeader_2,
    WeeklyFamily::MatchLeader_3, WeeklyFamily::TeamLeader_1,  WeeklyFamily::TeamLeader_2,
    WeeklyFamily::TeamLeader_3,
};
// Slot 1 is the running week, slots 2 .. 6 the weeks before it, older the higher.
inline constexpr int kWeekSlotCount = 6;

// "Kills", "MatchLeader_1" and so on.
const char* WeeklyFamilyName(WeeklyFamily family);
// "Week3Deaths" for slot 3 of Deaths. REQUIRES: 1 <= slot <= kWeekSlotCount.
std::string WeekFieldName(int slot, WeeklyFamily family);
// "WeeklyTotalDeaths" for Deaths.
std::string WeeklyTotalFieldName(WeeklyFamily family);

// Index names. Every field but ID has an ascending (case-insensitive) and a
// descending index named after it.
inline constexpr char kByPrimaryKeyAsc[] = "ByPrimaryKeyAsc";
// The indexes on ID do not follow the "By" + field rule: DescendingIndexName("ID") would give
// "ByIDDesc", which the schema does not define.
inline constexpr char kByPrimaryKeyDesc[] = "ByPrimaryKeyDesc";
// Stands beside ByPlayerNameAsc and ByPlayerNameDesc, so PlayerName has three indexes. This one is
// not case-insensitive, in line with the case-sensitive look-up of players.
inline constexpr char kByPlayerNameUnique[] = "ByPlayerNameUnique";
// "By" + field + "Asc".
std::string AscendingIndexName(const std::string& field);
// "By" + field + "Desc".
std::string DescendingIndexName(const std::string& field);

}  // namespace stats
