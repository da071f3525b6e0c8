// The names in the main window's column chooser, one per player-grid column
// it controls, and the items ticked when the window starts.
#pragma once

#include <array>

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

}  // namespace app::forms
