/*
 * Builds field and index names by joining fixed parts to a family or field name, so that the
 * schema and the code reading the table arrive at the same spelling.
 */
#include "stats/player_fields.h"

#include <cassert>

namespace stats {

const char* WeeklyFamilyName(WeeklyFamily family) {
  switch (family) {
    case WeeklyFamily::Kills: return "Kills";
    case WeeklyFamily::Deaths: return "Deaths";
    case WeeklyFamily::Suicides: return "Suicides";
    case WeeklyFamily::Revives: return "Revives";
    case WeeklyFamily::MatchLeader_1: return "MatchLeader_1";
    case WeeklyFamily::MatchLeader_2: return "MatchLeader_2";
    case WeeklyFamily::MatchLeader_3: return "MatchLeader_3";
    case WeeklyFamily::TeamLeader_1: return "TeamLeader_1";
    case WeeklyFamily::TeamLeader_2: return "TeamLeader_2";
    case WeeklyFamily::TeamLeader_3: return "TeamLeader_3";
  }
  // Reached only by a value outside the enumeration; WeekFieldName would then yield a bare
  // "Week3".
  return "";
}

std::string WeekFieldName(int slot, WeeklyFamily family) {
  // With NDEBUG the check is gone, and slot 7 would give "Week7Kills", a field the schema does not
  // define.
  assert(slot >= 1 && slot <= kWeekSlotCount);
  return "Week" + std::to_string(slot) + WeeklyFamilyName(family);
}

std::string WeeklyTotalFieldName(WeeklyFamily family) {
  return std::string("WeeklyTotal") + WeeklyFamilyName(family);
}

std::string AscendingIndexName(const std::string& field) { return "By" + field + "Asc"; }

std::string DescendingIndexName(const std::string& field) { return "By" + field + "Desc"; }

}  // namespace stats
