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

// The main grid's column each item of kColumnChooserItems shows or hides:
// the grid has one column per table field in field order, and the items
// past "TotalMatchLeader_1" skip the leader places 2 and 3.
inline constexpr std::array<int, kColumnChooserItems.size()> kColumnChooserColumns = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
    14, 15, 16, 17, 18, 19, 20, 26, 23, 29, 32, 33, 34,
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
