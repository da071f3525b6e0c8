// Weekly totals and the weekly rollover: the arithmetic of one record, then
// the walks over the player table on the third connection, whole and in
// slices with other work between them.
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/commit_cost.h"
#include "stats/sliced_walk.h"
#include "stats/weekly_totals.h"
#include "tests/stats/player_database_test_support.h"

namespace stats::testing {
namespace {

namespace f = player_fields;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(WeeklyArithmetic, ARolloverMovesEveryWeekBackAndDropsTheOldest) {
  const WeekSlots rolled = RolledWeeks({3, 5, 0, 0, 0, 2});
  EXPECT_EQ(rolled, (WeekSlots{0, 3, 5, 0, 0, 0}));
  EXPECT_EQ(WeeklyTotalOf(rolled), 8);
}

TEST(WeeklyArithmetic, ATotalBeyondThirtyTwoBitsIsHeldAtItsEndNotWrapped) {
  EXPECT_EQ(WeeklyTotalOf({kMax, 1, 0, 0, 0, 0}), kMax);
  EXPECT_EQ(WeeklyTotalOf({kMax, kMax, kMax, kMax, kMax, kMax}), kMax);
  EXPECT_EQ(WeeklyTotalOf({kMin, -1, 0, 0, 0, 0}), kMin);
  EXPECT_EQ(WeeklyTotalOf({kMax, kMin, 1, 0, 0, 0}), 0);
}

TEST(WeeklyArithmetic, TheRatioIsRoundedToSinglePrecisionAndExactWithoutDeaths) {
  struct Case {
    std::int32_t kills, deaths;
    double ratio;
  };
  const Case cases[] = {
      {7, 2, 3.5},
      {1, 3, 0.3333333432674408},  // 1/3 as a single, not 0.3333333333333333
      {12, 0, 12.0},
      {0, 0, 0.0},
      {kMax, 0, static_cast<double>(kMax)},  // exact: no single-precision rounding
      {5, -1, 0.0},
      {0, 4, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WeeklyKDRatioOf(c.kills, c.deaths), c.ratio) << c.kills << "/" << c.deaths;
  }
  EXPECT_NE(WeeklyKDRatioOf(1, 3), 1.0 / 3.0);
}

class WeeklyJobsTest : public PlayerDatabaseTest {
 protected:
  void SetUp() override { CreateDatabase(); }
  // QBXTable3 ends as every job of the connection expects to find it.
  void ExpectWalkConnectionReset() {
    EXPECT_FALSE(Db().QBXTable3.Filtered());
    EXPECT_EQ(Db().QBXTable3.Filter(), "");
    EXPECT_EQ(Db().QBXTable3.IndexName(), "");
  }
};

TEST_F(WeeklyJobsTest, ARolloverShiftsEveryFamilyAndSetsTotalsAndRatio) {
  AddPlayer("Rex");
  SetWeeks("Rex", WeeklyFamily::Kills, {3, 5, 0, 0, 0, 2});
  SetWeeks("Rex", WeeklyFamily::Deaths, {1, 0, 1, 0, 0, 9});
  SetWeeks("Rex", WeeklyFamily::TeamLeader_3, {4, 0, 0, 0, 0, 0});

  RollWeeklyStats(Db());

  EXPECT_EQ(Weeks("Rex", WeeklyFamily::Kills), (std::vector<std::int32_t>{0, 3, 5, 0, 0, 0}));
  EXPECT_EQ(Integer("Rex", f::WeeklyTotalKills), 8);
  EXPECT_EQ(Weeks("Rex", WeeklyFamily::Deaths), (std::vector<std::int32_t>{0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(Integer("Rex", f::WeeklyTotalDeaths), 2);
  EXPECT_EQ(Weeks("Rex", WeeklyFamily::TeamLeader_3), (std::vector<std::int32_t>{0, 4, 0, 0, 0, 0}));
  EXPECT_EQ(Integer("Rex", f::WeeklyTotalTeamLeader_3), 4);
  EXPECT_EQ(Float("Rex", f::WeeklyKDRatio), 4.0);
  ExpectWalkConnectionReset();
}

TEST_F(WeeklyJobsTest, HistoryWithoutValuesBecomesZerosAfterARollover) {
  AddPlayer("Rex");
  std::map<std::string, host::Variant> cleared;
  for (const WeeklyFamily family : kWeeklyFamilies) {
    for (int slot = 1; slot <= kWeekSlotCount; ++slot) cleared[WeekFieldName(slot, family)] = {};
    cleared[WeeklyTotalFieldName(family)] = {};
  }
  SetFields("Rex", cleared);
  ASSERT_TRUE(IsNull("Rex", "Week3Kills"));

  RollWeeklyStats(Db());

  for (const WeeklyFamily family : kWeeklyFamilies) {
    SCOPED_TRACE(WeeklyFamilyName(family));
    for (int slot = 1; slot <= kWeekSlotCount; ++slot) {
      EXPECT_FALSE(IsNull("Rex", WeekFieldName(slot, family))) << slot;
    }
    EXPECT_EQ(Weeks("Rex", family), std::vector<std::int32_t>(kWeekSlotCount, 0));
    EXPECT_FALSE(IsNull("Rex", WeeklyTotalFieldName(family)));
    EXPECT_EQ(Integer("Rex", WeeklyTotalFieldName(family)), 0);
  }
}

TEST_F(WeeklyJobsTest, RecomputingTwiceGivesWhatOnceGaveAndChangesNoWeek) {
  AddPlayer("Rex");
  SetWeeks("Rex", WeeklyFamily::Kills, {1, 0, 0, 0, 0, 0});
  SetWeeks("Rex", WeeklyFamily::Deaths, {0, 1, 1, 0, 0, 1});
  AddPlayer("Ann");
  SetWeeks("Ann", WeeklyFamily::Kills, {6, 6, 0, 0, 0, 0});

  RecomputeWeeklyTotals(Db());
  EXPECT_EQ(Integer("Rex", f::WeeklyTotalKills), 1);
  EXPECT_EQ(Integer("Rex", f::WeeklyTotalDeaths), 3);
  EXPECT_EQ(Float("Rex", f::WeeklyKDRatio), 0.3333333432674408);
  EXPECT_EQ(Float("Ann", f::WeeklyKDRatio), 12.0);
  ExpectWalkConnectionReset();

  RecomputeWeeklyTotals(Db());
  EXPECT_EQ(Weeks("Rex", WeeklyFamily::Deaths), (std::vector<std::int32_t>{0, 1, 1, 0, 0, 1}));
  EXPECT_EQ(Integer("Rex", f::WeeklyTotalDeaths), 3);
  EXPECT_EQ(Float("Rex", f::WeeklyKDRatio), 0.3333333432674408);
  EXPECT_EQ(Integer("Ann", f::WeeklyTotalKills), 12);
}

TEST_F(WeeklyJobsTest, AWalkLeftOnTheRankingOrderStillShiftsEachRecordOnce) {
  const std::vector<std::string> names = {"Al", "Bo", "Cy", "Di"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    AddPlayer(names[i], {{f::WeeklyTotalKills, host::Variant(static_cast<int>(i))}});
    SetWeeks(names[i], WeeklyFamily::Kills, {static_cast<int>(10 - i), 0, 0, 0, 0, 0});
  }
  // As a ranking build that an error interrupted would leave it.
  Db().QBXTable3.SetIndexName(DescendingIndexName(f::WeeklyTotalKills));

  RollWeeklyStats(Db());

  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(Weeks(names[i], WeeklyFamily::Kills),
              (std::vector<std::int32_t>{0, static_cast<int>(10 - i), 0, 0, 0, 0}))
        << names[i];
  }
  ExpectWalkConnectionReset();
}

TEST_F(WeeklyJobsTest, ARolloverThatFailsHalfWayKeepsTheRecordsItPostedAndResumesAtTheFailure) {
  for (const char* name : {"Al", "Bo", "Cy"}) {
    AddPlayer(name);
    SetWeeks(name, WeeklyFamily::Kills, {1, 2, 3, 4, 5, 6});
  }
  // The event connection holds Bo's record, so the walk fails on it after
  // it shifted Al.
  qbx::TQBXTable& events = Db().QBXTable1;
  events.SetFiltered(false);
  ASSERT_TRUE(events.Locate(f::PlayerName, {host::Variant("Bo")}, 0));
  events.Edit();

  SlicedWalk walk;
  EXPECT_ANY_THROW(RollWeeklyStatsSlice(Db(), walk, [](auto) { return false; }));
  events.Cancel();
  EXPECT_FALSE(Db().QBXDatabase3.InTransaction()) << "the records before the failure are committed";
  EXPECT_EQ(Weeks("Al", WeeklyFamily::Kills), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Weeks("Bo", WeeklyFamily::Kills), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));

  // Continued once the lock is gone, the walk starts at the failed record.
  EXPECT_TRUE(RollWeeklyStatsSlice(Db(), walk, [](auto) { return false; }));
  for (const char* name : {"Al", "Bo", "Cy"}) {
    EXPECT_EQ(Weeks(name, WeeklyFamily::Kills), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}))
        << name;
    EXPECT_EQ(Integer(name, f::WeeklyTotalKills), 15) << name;
  }
}

// A rollover one record a slice, with the manager's other work on the same
// file between slices: events on the main connection, the match-end filter
// and the ranking order on the walk's own connection, a player leaving the
// table and a new one joining.
TEST_F(WeeklyJobsTest, ARolloverInSlicesShiftsEachRecordOnceWhateverRunsBetweenSlices) {
  for (const char* name : {"Al", "Bo", "Cy", "Di", "Ed"}) {
    AddPlayer(name);
    SetWeeks(name, WeeklyFamily::Kills, {5, 1, 0, 0, 0, 0});
  }
  SlicedWalk walk;
  const auto one_record = [](auto) { return true; };
  int slices = 0;
  const auto slice = [&] {
    ++slices;
    return RollWeeklyStatsSlice(Db(), walk, one_record);
  };

  ASSERT_FALSE(slice());  // Al
  // Kills of a player already shifted count in the new week; of one not yet
  // reached, in the week that is about to become the last one.
  SetWeeks("Al", WeeklyFamily::Kills, {1, 5, 1, 0, 0, 0});
  SetWeeks("Cy", WeeklyFamily::Kills, {7, 1, 0, 0, 0, 0});
  Db().QBXTable3.SetFilter("PlayerName='Bo'");
  Db().QBXTable3.SetFiltered(true);
  Db().QBXTable3.SetIndexName(DescendingIndexName(f::WeeklyTotalKills));
  ASSERT_FALSE(slice());  // Bo
  qbx::TQBXTable& events = Db().QBXTable1;
  events.SetFiltered(false);
  ASSERT_TRUE(events.Locate(f::PlayerName, {host::Variant("Di")}, 0));
  events.Delete();
  AddPlayer("Fay");
  SetWeeks("Fay", WeeklyFamily::Kills, {2, 0, 0, 0, 0, 0});
  while (!slice()) ASSERT_LT(slices, 10);

  EXPECT_EQ(slices, 5) << "Al, Bo, Cy, Ed and Fay, one a slice; the last one ends the walk";
  const std::map<std::string, std::vector<std::int32_t>> expected = {
      {"Al", {1, 5, 1, 0, 0, 0}}, {"Bo", {0, 5, 1, 0, 0, 0}}, {"Cy", {0, 7, 1, 0, 0, 0}},
      {"Ed", {0, 5, 1, 0, 0, 0}}, {"Fay", {0, 2, 0, 0, 0, 0}}};
  for (const auto& [name, weeks] : expected) {
    EXPECT_EQ(Weeks(name, WeeklyFamily::Kills), weeks) << name;
  }
  EXPECT_EQ(Integer("Cy", f::WeeklyTotalKills), 8);
  ExpectWalkConnectionReset();

  // Done, the walk starts again at the first record.
  EXPECT_TRUE(RecomputeWeeklyTotalsSlice(Db(), walk, [](auto) { return false; }));
  EXPECT_EQ(Integer("Al", f::WeeklyTotalKills), 7);
}

// A record as long as the slice's longest so far is not started when the
// slice's time cannot hold it.
TEST_F(WeeklyJobsTest, ASliceAsksWhetherARecordAsLongAsItsLongestStillFits) {
  for (const char* name : {"Al", "Bo", "Cy", "Di"}) AddPlayer(name);
  std::vector<std::chrono::steady_clock::duration> asked;
  SlicedWalk walk;
  const auto no_room_after_two = [&](std::chrono::steady_clock::duration next) {
    asked.push_back(next);
    return asked.size() == 2;
  };
  EXPECT_FALSE(RecomputeWeeklyTotalsSlice(Db(), walk, no_room_after_two));  // Al, Bo
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_GT(asked[0].count(), 0) << "a record takes time";
  EXPECT_GE(asked[1], asked[0]) << "the longest record so far";
  asked.clear();
  EXPECT_TRUE(RecomputeWeeklyTotalsSlice(Db(), walk, no_room_after_two));  // Cy, Di
  EXPECT_EQ(asked.size(), 1u) << "asked after Cy only: nothing follows Di";
}

// A slice stops before a record whose commit, with the posts already
// pending, its time could not hold, however short the records are; the next
// slice goes on from there and each record is shifted once.
TEST_F(WeeklyJobsTest, ASliceStopsBeforeARecordWhoseCommitWouldOverrunItsTime) {
  const std::vector<std::string> names = {"Al", "Bo", "Cy", "Di", "Ed"};
  for (const std::string& name : names) {
    AddPlayer(name);
    SetWeeks(name, WeeklyFamily::Kills, {1, 2, 3, 4, 5, 6});
  }
  // Commits so dear that the records' own time does not matter.
  constexpr std::chrono::hours kCommitPerRecord{1};
  CommitCost learnt;
  learnt.Committed(CommitCost::kFewestRecordsPerCommit, kCommitPerRecord * CommitCost::kFewestRecordsPerCommit);
  SlicedWalk walk(learnt);
  std::vector<std::chrono::steady_clock::duration> asked;
  const auto three_hours_left = [&](std::chrono::steady_clock::duration next) {
    asked.push_back(next);
    return next >= 3 * kCommitPerRecord;
  };

  EXPECT_FALSE(RollWeeklyStatsSlice(Db(), walk, three_hours_left));  // Al, Bo
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_GE(asked[0], 2 * kCommitPerRecord) << "after Al: committing Al and Bo";
  EXPECT_GE(asked[1], 3 * kCommitPerRecord) << "after Bo: committing Al, Bo and Cy";
  EXPECT_FALSE(Db().QBXDatabase3.InTransaction()) << "the slice committed what it did";
  EXPECT_EQ(Weeks("Cy", WeeklyFamily::Kills), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));

  int slices = 1;
  while (!RollWeeklyStatsSlice(Db(), walk, three_hours_left)) ASSERT_LT(++slices, 5);
  for (const std::string& name : names) {
    EXPECT_EQ(Weeks(name, WeeklyFamily::Kills), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5})) << name;
  }
}

// A slice's posts are committed together at its end. When that commit is
// refused (another connection holds the table), the slice's records keep
// their old weeks and the walk goes back to before them, so that each
// record is still shifted exactly once.
TEST_F(WeeklyJobsTest, ARefusedCommitRollsTheSliceBackAndTheWalkRedoesIt) {
  for (const char* name : {"Al", "Bo", "Cy", "Di"}) {
    AddPlayer(name);
    SetWeeks(name, WeeklyFamily::Kills, {1, 2, 3, 4, 5, 6});
  }
  SlicedWalk walk;
  ASSERT_FALSE(RollWeeklyStatsSlice(Db(), walk, [](auto) { return true; }));  // Al, committed

  qbx::TQBXCursor& other = *Db().QBXTable1.Cursor();
  int asked = 0;
  const auto hold_table_after_two = [&](auto) {
    if (++asked == 2) other.LockTableShared(1);
    return asked == 2;
  };
  EXPECT_ANY_THROW(RollWeeklyStatsSlice(Db(), walk, hold_table_after_two));  // Bo, Cy: refused
  other.UnlockTableShared(1);
  EXPECT_FALSE(Db().QBXDatabase3.InTransaction());
  EXPECT_EQ(Weeks("Al", WeeklyFamily::Kills), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
  for (const char* name : {"Bo", "Cy"}) {
    EXPECT_EQ(Weeks(name, WeeklyFamily::Kills), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6})) << name;
  }

  EXPECT_TRUE(RollWeeklyStatsSlice(Db(), walk, [](auto) { return false; }));  // Bo, Cy, Di
  for (const char* name : {"Al", "Bo", "Cy", "Di"}) {
    EXPECT_EQ(Weeks(name, WeeklyFamily::Kills), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5})) << name;
    EXPECT_EQ(Integer(name, f::WeeklyTotalKills), 15) << name;
  }
}

// A transaction its user opened on the walk's connection stays the user's:
// the walk commits nothing of it, and rolling it back undoes the walk.
TEST_F(WeeklyJobsTest, AWalkInsideTheConnectionsOwnTransactionLeavesItOpen) {
  AddPlayer("Al");
  SetWeeks("Al", WeeklyFamily::Kills, {1, 2, 3, 4, 5, 6});
  Db().QBXDatabase3.StartTransaction();
  RollWeeklyStats(Db());
  ASSERT_TRUE(Db().QBXDatabase3.InTransaction());
  Db().QBXDatabase3.Rollback();
  EXPECT_EQ(Weeks("Al", WeeklyFamily::Kills), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(WeeklyJobsTest, AnEmptyTableVisitsNothingAndLeavesTheConnectionUnfiltered) {
  Db().QBXTable3.SetFilter("PlayerName='Rex'");
  Db().QBXTable3.SetFiltered(true);
  RecomputeWeeklyTotals(Db());
  ExpectWalkConnectionReset();
  RollWeeklyStats(Db());
  ExpectWalkConnectionReset();
  EXPECT_EQ(Db().QBXTable3.RecordCount(), 0);
}

}  // namespace
}  // namespace stats::testing
