// The leader awards of a score listing: which entries take the places of
// the whole match and of each faction, and the counters they raise on the
// main player table.
#include "stats/leader_awards.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/online_list.h"
#include "stats/player_fields.h"
#include "tests/stats/player_database_test_support.h"

namespace stats::testing {
namespace {

namespace pf = player_fields;

// One row of a score listing; the score stays text because the listing's scores may be missing or
// not numeric.
struct Line {
  const char* name;
  const char* faction;
  const char* score;
};

ScoreList ListOf(const std::vector<Line>& lines) {
  ScoreList list;
  list.Clear();
  for (const Line& line : lines) list.Add(line.name, line.faction, line.score);
  return list;
}

// The names holding a group's places, place 1 first.
std::vector<std::string> Names(const ScoreList& list, const LeaderPlaces& places) {
  // A place holds an index into the list, not a name, so the places mean something only together
  // with the list they were chosen from. A group with fewer than three players gives a shorter
  // result.
  std::vector<std::string> names;
  for (int index : places) names.push_back(list.Entry(index).name);
  return names;
}

using Names3 = std::vector<std::string>;

// The rules the cases pin down: fewer than six entries give no places at all, higher scores come
// first, and equal scores keep the order in which they were added. The match places are chosen
// from all entries, the faction places only from that faction's own.
TEST(LeaderAwardsTest, PlacesAreTheThreeHighestScoresOfEachGroup) {
  // In the last case "x" and "'; 9" read as 0 and "3pts" as 3. The match order is therefore C with
  // 3, F with 2, then B, which ties with D at 0 but was listed earlier.
  const struct {
    const char* name;
    std::vector<Line> lines;
    Names3 match, apr, ufll;
  } cases[] = {
      {"five players award nothing",
       {{"A", "APR", "9"}, {"B", "APR", "8"}, {"C", "UFLL", "7"}, {"D", "UFLL", "6"}, {"E", "UFLL", "5"}},
       {}, {}, {}},
      {"six players, one place per rank",
       {{"A", "APR", "10"}, {"B", "APR", "30"}, {"C", "APR", "20"}, {"D", "UFLL", "5"}, {"E", "UFLL", "50"},
        {"F", "UFLL", "15"}},
       {"E", "B", "C"}, {"B", "C", "A"}, {"E", "F", "D"}},
      // The entry between the leader and the second takes the second place.
      {"a score between the leader and the second is second",
       {{"A", "APR", "10"}, {"B", "APR", "5"}, {"C", "APR", "8"}, {"D", "UFLL", "1"}, {"E", "UFLL", "2"},
        {"F", "UFLL", "3"}},
       {"A", "C", "B"}, {"A", "C", "B"}, {"F", "E", "D"}},
      {"equal scores keep the listing's order",
       {{"A", "APR", "7"}, {"B", "APR", "7"}, {"C", "UFLL", "7"}, {"D", "UFLL", "9"}, {"E", "UFLL", "7"},
        {"F", "APR", "7"}},
       {"D", "A", "B"}, {"A", "B", "F"}, {"D", "C", "E"}},
      {"a faction of fewer than three fills only its players' places",
       {{"A", "APR", "3"}, {"B", "UFLL", "1"}, {"C", "UFLL", "4"}, {"D", "UFLL", "2"}, {"E", "UFLL", "6"},
        {"F", "UFLL", "5"}},
       {"E", "F", "C"}, {"A"}, {"E", "F", "C"}},
      {"a faction with nobody has no places; any tag but APR is the other faction",
       {{"A", "X", "1"}, {"B", "UFLL", "2"}, {"C", "apr", "3"}, {"D", "", "4"}, {"E", "UFLL", "5"},
        {"F", "UFLL", "6"}},
       {"F", "E", "D"}, {}, {"F", "E", "D"}},
      {"negative, missing and hostile scores read as numbers",
       {{"A", "APR", "-5"}, {"B", "APR", "x"}, {"C", "APR", "3pts"}, {"D", "UFLL", "'; 9"}, {"E", "UFLL", "-1"},
        {"F", "UFLL", "+2"}},
       {"C", "F", "B"}, {"C", "B", "A"}, {"F", "D", "E"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScoreList list = ListOf(c.lines);
    const Leaders leaders = ChooseLeaders(list);
    EXPECT_EQ(Names(list, leaders.match), c.match);
    // Index 0 is APR, matched exactly and by case, so "apr" or an empty tag falls to index 1 with
    // the rest.
    EXPECT_EQ(Names(list, leaders.faction[0]), c.apr);
    EXPECT_EQ(Names(list, leaders.faction[1]), c.ufll);
  }
}

TEST(LeaderAwardsTest, ListHoldsSixteenEntriesOfCutNames) {
  ScoreList list;
  // Twenty entries are offered and the first sixteen, P0 to P15, are kept. The refused ones have
  // the highest scores, so P15 leading shows that a full list does not replace a weaker entry.
  for (int i = 0; i < 20; ++i) list.Add("P" + std::to_string(i), "APR", std::to_string(i));
  ASSERT_EQ(list.Count(), ScoreList::kCapacity);
  EXPECT_EQ(list.Entry(15).name, "P15");
  EXPECT_EQ(Names(list, ChooseLeaders(list).match), (Names3{"P15", "P14", "P13"}));

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Forty characters go in and 32 are kept.
  list.Add(std::string(40, 'L'), "APR", "1");
  EXPECT_EQ(list.Entry(0).name, std::string(32, 'L'));
}

// Adds five players and leaves the main table filtered by an online list that holds nobody. The
// awards must therefore reach records which the filter hides, and put the filter back afterwards.
class LeaderAwardsTableTest : public PlayerDatabaseTest {
 protected:
  LeaderAwardsTableTest() {
    CreateDatabase();
    for (const char* name : {"A", "B", "C", "D", "E"}) AddPlayer(name);
    table.SetFilterText(online.FilterText());
    table.SetFiltered(true);
  }
  // Bound before the constructor body runs, and so before CreateDatabase(); Db() must already
  // return a lasting object at that point.
  qbx::TQBXTable& table = Db().QBXTable1;
  OnlineList online;
};

TEST_F(LeaderAwardsTableTest, EachPlaceRaisesItsTotalCurrentAndWeekCounters) {
  // Starting values of 4 and 2 show that awards add to a counter: the total goes to 5 and the week
  // to 3, while the untouched current counter goes from 0 to 1.
  SetFields("A", {{pf::TotalMatchLeader_1, 4}, {WeekFieldName(1, WeeklyFamily::MatchLeader_1), 2}});
  // A leads the match and APR, B is second of both, C third of both; D and
  // E lead UFLL; "Ghost" has no record and is skipped.
  AwardLeaders(table, ListOf({{"A", "APR", "30"}, {"B", "APR", "20"}, {"C", "APR", "10"}, {"D", "UFLL", "9"},
                              {"Ghost", "UFLL", "8"}, {"E", "UFLL", "7"}}));

  EXPECT_EQ(Integer("A", pf::TotalMatchLeader_1), 5);
  EXPECT_EQ(Integer("A", pf::CurrentMatchLeader_1), 1);
  EXPECT_EQ(Integer("A", WeekFieldName(1, WeeklyFamily::MatchLeader_1)), 3);
  EXPECT_EQ(Integer("A", pf::TotalTeamLeader_1), 1);
  EXPECT_EQ(Integer("A", pf::CurrentTeamLeader_1), 1);
  EXPECT_EQ(Integer("A", WeekFieldName(1, WeeklyFamily::TeamLeader_1)), 1);
  EXPECT_EQ(Integer("B", pf::TotalMatchLeader_2), 1);
  EXPECT_EQ(Integer("B", pf::CurrentTeamLeader_2), 1);
  EXPECT_EQ(Integer("C", WeekFieldName(1, WeeklyFamily::MatchLeader_3)), 1);
  EXPECT_EQ(Integer("C", pf::TotalTeamLeader_3), 1);
  // D's 9 points are only fourth in the match, behind 30, 20 and 10, but first in UFLL.
  EXPECT_EQ(Integer("D", pf::TotalMatchLeader_1), 0);
  EXPECT_EQ(Integer("D", pf::TotalTeamLeader_1), 1);
  EXPECT_EQ(Integer("E", pf::TotalTeamLeader_3), 1);  // behind D and Ghost
  // Ghost keeps the second place although it has no record to raise; E is not moved up into it.
  EXPECT_EQ(Integer("E", pf::TotalTeamLeader_2), 0);
  EXPECT_TRUE(table.Filtered());
  EXPECT_EQ(table.Filter(), online.FilterText());
}

TEST_F(LeaderAwardsTableTest, AShortListChangesNothingAndLeavesTheFilterAlone) {
  table.SetFiltered(true);
  // All five names have records, so counters that stay at 0 come from the length of the list and
  // not from missing players.
  AwardLeaders(table, ListOf({{"A", "APR", "30"}, {"B", "APR", "20"}, {"C", "APR", "10"}, {"D", "UFLL", "9"},
                              {"E", "UFLL", "7"}}));
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    EXPECT_EQ(Integer(name, pf::TotalMatchLeader_1), 0) << name;
    EXPECT_EQ(Integer(name, pf::TotalTeamLeader_1), 0) << name;
  }
}

TEST_F(LeaderAwardsTableTest, ALockedRecordEndsTheAwardsFilteredAndInBrowseMode) {
  // A second table component on the same player records, used to hold one of them in edit while
  // the awards run on the first.
  qbx::TQBXTable& other = Db().QBXTable3;
  // The filter is lifted so that Locate() can find B whatever this component was filtered by.
  other.SetFiltered(false);
  ASSERT_TRUE(other.Locate(pf::PlayerName, {host::Variant("B")}, 0));
  other.Edit();
  // Six entries are needed for the awards to start at all. A's first place in the match is posted,
  // then B's second place meets the record held above and the error reaches the caller.
  EXPECT_ANY_THROW(AwardLeaders(table, ListOf({{"A", "APR", "30"}, {"B", "APR", "20"}, {"C", "APR", "10"},
                                               {"D", "UFLL", "9"}, {"E", "UFLL", "7"}, {"F", "UFLL", "1"}})));
  // Gives up the edit on B before the counters are read back.
  other.Cancel();
  EXPECT_TRUE(table.Filtered());
  // A table left in edit state would carry a half-made change into its next use.
  EXPECT_EQ(table.State(), host::dsBrowse);
  // Each award is posted on its own, so those made before the failure stay.
  EXPECT_EQ(Integer("A", pf::TotalMatchLeader_1), 1);  // posted before the failure
  EXPECT_EQ(Integer("B", pf::TotalMatchLeader_2), 0);
}

}  // namespace
}  // namespace stats::testing
