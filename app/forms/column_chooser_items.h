// The names in the column choosers of the player grids, one per grid column
// they control: the main window's single chooser, the statistics browser's
// six, and the field each item's caption stands for.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace app::forms {

inline constexpr std::array<const char*, 27> kColumnChooserItems = {
    "ID (Auto)",           "PlayerName",           "PlayerIP",
    "PlayerPing",          "PlayerID",             "PlayerAccountNumber",
    "Team",                "TimesLoggedOn",        "LastTimeLoggedOn",
    "CurrentSessionKills", "TotalKills",           "CurrentSessionDeaths",
    "TotalDeaths",         "CurrentSessionSuicides", "TotalSuicides",
    "CurrentSessionRevives", "TotalRevives",       "CurrentMatchTeamKills",
    "TotalTeamKills",      "WatchCounter",         "TotalMatchLeader_1",
    "CurrentMatchLeader_1", "TotalTeamLeader_1",   "CurrentTeamLeader_1",
    "CurrentMatchWarnings", "TotalWarnings",       "TotalBans",
};

// "PlayerName", "Team", "TimesLoggedOn", "CurrentSessionKills",
// "CurrentSessionDeaths", "CurrentMatchWarnings", "WatchCounter".
inline constexpr std::array<int, 7> kColumnChooserStartTicks = {1, 6, 7, 9, 11, 24, 19};

// One drop-down check list of the statistics browser: its caption and its
// items, in order.
struct ColumnChooser {
  std::string caption;
  std::vector<std::string> items;
};

// The statistics browser's six choosers; together they hold one item for
// each field of the player table.
const std::vector<ColumnChooser>& StatsBrowserColumnChoosers();

// The field a chooser item controls: the item itself, except for the few
// items whose caption is shorter than the field name ("ID (Auto)" is `ID`).
std::string ColumnChooserField(const std::string& item);

}  // namespace app::forms
