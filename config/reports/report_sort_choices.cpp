// The sort choices' index names.
#include "config/reports/report_sort_choices.h"

#include <array>

namespace config {
namespace {

// A name's position is the choice stored in the record, so reordering would change what saved
// records mean. Even positions ascend and the odd one after each descends on the same field: 6 is
// ByTotalKillsAsc, 7 ByTotalKillsDesc. A list shorter than kReportSortChoices would still compile,
// with null pointers at its end.
constexpr std::array<const char*, kReportSortChoices> kIndexNames = {
    "ByPlayerNameAsc",
    "ByPlayerNameDesc",
    "ByTimesLoggedOnAsc",
    "ByTimesLoggedOnDesc",
    "ByLastTimeLoggedOnAsc",
    "ByLastTimeLoggedOnDesc",
    "ByTotalKillsAsc",
    "ByTotalKillsDesc",
    "ByTotalDeathsAsc",
    "ByTotalDeathsDesc",
    "ByTotalSuicidesAsc",
    "ByTotalSuicidesDesc",
    "ByTotalTeamKillsAsc",
    "ByTotalTeamKillsDesc",
    "ByTotalWarningsAsc",
    "ByTotalWarningsDesc",
    "ByTotalBansAsc",
    "ByTotalBansDesc",
    "ByBanStatusAsc",
    "ByBanStatusDesc",
    "ByAdminWarnAsc",
    "ByAdminWarnDesc",
    "ByWeeklyKDRatioAsc",
    "ByWeeklyKDRatioDesc",
    "ByWeeklyTotalKillsAsc",
    "ByWeeklyTotalKillsDesc",
    "ByWeeklyTotalDeathsAsc",
    "ByWeeklyTotalDeathsDesc",
    "ByWeeklyTotalSuicidesAsc",
    "ByWeeklyTotalSuicidesDesc",
    "ByWeeklyTotalMatchLeader_1Asc",
    "ByWeeklyTotalMatchLeader_1Desc",
    "ByWeeklyTotalTeamLeader_1Asc",
    "ByWeeklyTotalTeamLeader_1Desc",
};

}  // namespace

std::string SortChoiceIndexName(int choice) {
  // The choice is signed and comes from the record, so both ends are tested before the cast: -1
  // and 34 both give an empty name.
  if (choice < 0 || choice >= kReportSortChoices) return {};
  return kIndexNames[static_cast<std::size_t>(choice)];
}

std::string ReportSortIndexName(const ConfigRecord& record, int slot) {
  return SortChoiceIndexName(record.ReportSortChoice[slot]);
}

}  // namespace config
