// The statistics browser's choosers and the captions that differ from their
// field names.
#include "app/forms/column_chooser_items.h"

#include <map>

namespace app::forms {
namespace {

// "Week1" + stem .. "Week6" + stem, for each stem in turn.
std::vector<std::string> SixWeeksOf(const std::vector<std::string>& stems) {
  std::vector<std::string> items;
  // Stems form the outer loop, so the weeks of one stem stay together: {"Kills", "Deaths"} gives
  // "Week1Kills" to "Week6Kills", then "Week1Deaths" to "Week6Deaths".
  for (const std::string& stem : stems) {
    for (int week = 1; week <= 6; ++week) items.push_back("Week" + std::to_string(week) + stem);
  }
  return items;
}

// The item strings are captions and lookup keys at once: ColumnChooserField turns each into a
// field name. An item spelled differently from its field needs an entry in that function's map,
// and changing such a caption here means changing the key there too. The last two choosers are
// generated, 4 stems times 6 weeks giving 24 items and 6 times 6 giving 36.
std::vector<ColumnChooser> MakeChoosers() {
  return {
      {"Show Main Items",
       {"ID (Auto)", "PlayerName", "PlayerIP", "PlayerPing", "PlayerID", "PlayerAccountNumber", "Team",
        "TimesLoggedOn", "LastTimeLoggedOn", "CurrentSessionKills", "TotalKills", "CurrentSessionDeaths",
        "TotalDeaths", "CurrentSessionSuicides", "TotalSuicides", "CurrentSessionRevives", "TotalRevives",
        "CurrentMatchTeamKills", "TotalTeamKills", "WatchCounter", "CurrentMatchWarnings", "TotalWarnings",
        "TotalBans", "BanStatus", "BanReason"}},
      {"Show Admin Items",
       {"PlayerPassword", "AdminLoggedIn", "AdminWarn", "AdminKick", "AdminBan", "AdminEnd", "AdminRestart",
        "AdminExtend", "AdminShuffle", "AdminCaptain", "AdminSkip", "AdminWatch", "AdminSpecial",
        "AdminWarnCnt", "AdminKickCnt", "AdminBanCnt"}},
      {"Show Leader & Weekly Items",
       {"TotalMatchLeader_1", "TotalMatchLeader_2", "TotalMatchLeader_3", "TotalTeamLeader_1",
        "TotalTeamLeader_2", "TotalTeamLeader_3", "CurrentMatchLeader_1", "CurrentMatchLeader_2",
        "CurrentMatchLeader_3", "CurrentTeamLeader_1", "CurrentTeamLeader_2", "CurrentTeamLeader_3",
        "WeeklyKDRatio", "WeeklyTotalKills", "WeeklyTotalDeaths", "WeeklyTotalSuicides", "WeeklyRevives",
        "WeeklyMatchLeader_1", "WeeklyMatchLeader_2", "WeeklyMatchLeader_3", "WeeklyTeamLeader_1",
        "WeeklyTeamLeader_2", "WeeklyTeamLeader_3"}},
      {"Show Custom Items",
       {"CustomString_1", "CustomString_2", "CustomInteger_1", "CustomInteger_2", "CustomInteger_3",
        "CustomInteger_4", "CustomFloat_1", "CustomFloat_2", "CustomFloat_3", "CustomFloat_4"}},
      {"Show Weekly Main Items", SixWeeksOf({"Kills", "Deaths", "Suicides", "Revives"})},
      {"Show Weekly Leader Items",
       SixWeeksOf({"MatchLeader_1", "MatchLeader_2", "MatchLeader_3", "TeamLeader_1", "TeamLeader_2",
                   "TeamLeader_3"})},
  };
}

}  // namespace

const std::vector<ColumnChooser>& StatsBrowserColumnChoosers() {
  // Built on the first call and kept until the program ends, so callers may hold the returned
  // reference.
  static const std::vector<ColumnChooser> choosers = MakeChoosers();
  return choosers;
}

// Looks the caption up by exact, case-sensitive match. "AdminRestart" becomes "AdminReStart",
// while "AdminKick" has no entry and comes back unchanged. An unknown or misspelled item also
// comes back as it is, without an error, so the caller can't tell it from a real field here.
std::string ColumnChooserField(const std::string& item) {
  static const std::map<std::string, std::string> renamed = {
      {"ID (Auto)", "ID"},
      {"AdminRestart", "AdminReStart"},
      {"WeeklyRevives", "WeeklyTotalRevives"},
      {"WeeklyMatchLeader_1", "WeeklyTotalMatchLeader_1"},
      {"WeeklyMatchLeader_2", "WeeklyTotalMatchLeader_2"},
      {"WeeklyMatchLeader_3", "WeeklyTotalMatchLeader_3"},
      {"WeeklyTeamLeader_1", "WeeklyTotalTeamLeader_1"},
      {"WeeklyTeamLeader_2", "WeeklyTotalTeamLeader_2"},
      {"WeeklyTeamLeader_3", "WeeklyTotalTeamLeader_3"},
  };
  auto found = renamed.find(item);
  return found != renamed.end() ? found->second : item;
}

}  // namespace app::forms
