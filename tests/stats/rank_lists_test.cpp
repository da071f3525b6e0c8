// The weekly kill ranking: built from the table in descending weekly kills,
// emptied at every build, and asked for a name's place.
#include <string>

#include <gtest/gtest.h>

#include "stats/rank_lists.h"
#include "tests/stats/player_database_test_support.h"

namespace stats::testing {
namespace {

namespace f = player_fields;

// The test framework builds a new fixture for each test, so ranks_ starts without any build behind
// it and no places carry over from one test to the next.
class RankListsTest : public PlayerDatabaseTest {
 protected:
  void SetUp() override { CreateDatabase(); }
  void AddRanked(const std::string& name, int weekly_kills) {
    AddPlayer(name, {{f::WeeklyTotalKills, host::Variant(weekly_kills)}});
  }
  // Al 5, Bo 9, Cy 1 weekly kills.
  void AddThreeRanked() {
    // Added in name order, while the kills rank them Bo, Al, Cy, so neither the order of adding
    // nor that of the names can pass for the ranking.
    AddRanked("Al", 5);
    AddRanked("Bo", 9);
    AddRanked("Cy", 1);
  }
  RankLists ranks_;
};

TEST_F(RankListsTest, PlacesFollowDescendingWeeklyKillsAndTheConnectionIsLeftInKeyOrder) {
  AddThreeRanked();

  ranks_.BuildRankLists(Db());

  EXPECT_EQ(ranks_.WeeklyKillRank("Bo"), 1);
  EXPECT_EQ(ranks_.WeeklyKillRank("Al"), 2);
  EXPECT_EQ(ranks_.WeeklyKillRank("Cy"), 3);
  // Places count from 1. Three players fill places 1 to 3, and a place beyond the last one gives
  // an empty name, not an error.
  EXPECT_EQ(ranks_.NameAt(4), "");
  // A filter or index left behind would change which records the connection's next job walks over,
  // and in which order.
  EXPECT_FALSE(Db().QBXTable3.Filtered());
  EXPECT_EQ(Db().QBXTable3.Filter(), "");
  EXPECT_EQ(Db().QBXTable3.IndexName(), "");
}

TEST_F(RankListsTest, AJobAfterABuildReadsAndKeepsWholeRecords) {
  AddThreeRanked();
  ranks_.BuildRankLists(Db());

  // The build reads only names; the connection's next job sees and posts
  // every field of the record it stands on.
  qbx::TQBXTable& jobs = Db().QBXTable3;
  jobs.First();
  // The name is read, not assumed, so the checks below hold whichever of the three records comes
  // first.
  const std::string name = jobs.FieldByName(f::PlayerName)->AsString();
  EXPECT_EQ(jobs.FieldByName(f::PlayerIP)->AsString(), "10.1.2.3");
  EXPECT_EQ(jobs.FieldByName(f::WeeklyTotalKills)->AsInteger(), Integer(name, f::WeeklyTotalKills));
  jobs.Edit();
  // Only one field is changed. The address and the kills checked after the post must come through
  // it untouched.
  jobs.FieldByName(f::BanStatus)->SetAsInteger(4);
  jobs.Post();

  EXPECT_EQ(Integer(name, f::BanStatus), 4);
  EXPECT_EQ(Text(name, f::PlayerIP), "10.1.2.3");
  // None of the three has 0 kills, so a 0 here would mean that the post lost the value.
  EXPECT_NE(Integer(name, f::WeeklyTotalKills), 0);
  ranks_.BuildRankLists(Db());
  // The second build must give the same places, as the ban status plays no part in them: 9 kills
  // first, 5 second, 1 third.
  EXPECT_EQ(ranks_.WeeklyKillRank(name), name == "Bo" ? 1 : name == "Al" ? 2 : 3);
}

TEST_F(RankListsTest, ABuildForgetsPlayersThatAreGone) {
  AddThreeRanked();
  ranks_.BuildRankLists(Db());
  ASSERT_EQ(ranks_.WeeklyKillRank("Cy"), 3);

  qbx::TQBXTable& browser = Db().QBXTable2;
  browser.SetFiltered(false);
  // Delete removes the record the table stands on, so the test must stop here if Cy was not found.
  ASSERT_TRUE(browser.Locate(f::PlayerName, {host::Variant("Cy")}, 0));
  browser.Delete();
  ranks_.BuildRankLists(Db());

  EXPECT_EQ(ranks_.WeeklyKillRank("Cy"), 0);
  // Two players remain. A build that only wrote over the first two places would still have Cy at
  // the third.
  EXPECT_EQ(ranks_.NameAt(3), "");
}

TEST_F(RankListsTest, NamesCompareExactlyAndAnEmptyNameRanksNowhere) {
  AddRanked("Rex", 3);
  EXPECT_EQ(ranks_.WeeklyKillRank("Rex"), 0) << "nothing before the first build";
  ranks_.BuildRankLists(Db());

  EXPECT_EQ(ranks_.WeeklyKillRank("Rex"), 1);
  EXPECT_EQ(ranks_.WeeklyKillRank("rex"), 0);
  EXPECT_EQ(ranks_.WeeklyKillRank("Re"), 0);
  EXPECT_EQ(ranks_.WeeklyKillRank(""), 0);
}

TEST_F(RankListsTest, ARecordWithoutANameTakesNoPlace) {
  AddRanked("Al", 5);
  AddRanked("Bo", 2);
  AddPlayer("Nameless", {{f::WeeklyTotalKills, host::Variant(50)}});
  // Its 50 kills would put this record first and push Al and Bo down to 2 and 3 if it were
  // counted.
  SetFields("Nameless", {{f::PlayerName, host::Variant()}});

  ranks_.BuildRankLists(Db());

  EXPECT_EQ(ranks_.NameAt(1), "Al");
  EXPECT_EQ(ranks_.NameAt(2), "Bo");
  EXPECT_EQ(ranks_.WeeklyKillRank(""), 0);
}

TEST_F(RankListsTest, OnlyTheFirstTwoHundredArePlaced) {
  // This adds 201 players with 1000 down to 800 kills, all different, so no tie blurs the limit:
  // P199 with 801 takes the last place and P200 with 800 gets none.
  for (int i = 0; i < RankLists::kRankedPlayers + 1; ++i) {
    AddRanked("P" + std::to_string(i), 1000 - i);
  }

  ranks_.BuildRankLists(Db());

  EXPECT_EQ(ranks_.WeeklyKillRank("P0"), 1);
  EXPECT_EQ(ranks_.WeeklyKillRank("P199"), 200);
  EXPECT_EQ(ranks_.WeeklyKillRank("P200"), 0);
}

}  // namespace
}  // namespace stats::testing
