// The hourly job and the weekly rollover over the real player statistics:
// started by the scheduler's tick as the running manager starts them, and
// each walk of the statistics doing its own job.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/stats_wiring/statistics_console.h"

namespace app::testing {
namespace {

using PlayerWalk = PlayerStatistics::PlayerWalk;

class StatisticsJobsTest : public ::testing::Test {
 protected:
  StatisticsJobsTest() {
    manager.Feed({ConnectedLine("Rex"), ConnectedLine("Ann")}, 5);
    manager.Store("Rex", {{"BanStatus", "2"}, {"Week1Kills", "4"}, {"Week3Kills", "1"}, {"WeeklyTotalKills", "0"}});
    manager.Store("Ann", {{"Week1Kills", "2"}, {"WeeklyTotalKills", "0"}});
  }
  std::string Field(const std::string& player, const std::string& field) {
    return manager.Records()[player][field];
  }

  StatisticsConsole manager;
};

TEST_F(StatisticsJobsTest, TheHourlyTickCountsBansDownAndRecomputesTheTotals) {
  manager.Supervision().State().HourlyTicks = 3601;
  manager.SchedulerTick();  // two players: the whole job fits in one tick
  EXPECT_EQ(Field("Rex", "BanStatus"), "1");
  EXPECT_EQ(Field("Rex", "WeeklyTotalKills"), "5");
  EXPECT_EQ(Field("Ann", "WeeklyTotalKills"), "2");
  EXPECT_EQ(Field("Rex", "Week1Kills"), "4") << "no rollover";
}

TEST_F(StatisticsJobsTest, TheLaunchLeavesTheTotalsToTheNextTick) {
  // The manager launched the server before the records were stored; its
  // recompute waits for the scheduler, so the launch itself returned at once.
  EXPECT_EQ(Field("Rex", "WeeklyTotalKills"), "0");
  manager.SchedulerTick();
  EXPECT_EQ(Field("Rex", "WeeklyTotalKills"), "5");
  EXPECT_EQ(Field("Ann", "WeeklyTotalKills"), "2");
  EXPECT_EQ(Field("Rex", "BanStatus"), "2") << "no hourly job";
}

TEST_F(StatisticsJobsTest, EachWalkDoesItsOwnJobOneRecordASlice) {
  const PlayerStatistics::OutOfTime one_record = [](auto) { return true; };
  DatabasePlayerStatistics& statistics = manager.Statistics();
  struct Case {
    PlayerWalk walk;
    const char* field;
    const char* rex;
    const char* ann;
  };
  const Case cases[] = {
      {PlayerWalk::kCountDownBans, "BanStatus", "1", "0"},
      {PlayerWalk::kRecomputeWeeklyTotals, "WeeklyTotalKills", "5", "2"},
      {PlayerWalk::kRollWeeklyStats, "Week2Kills", "4", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    statistics.StartWalk(c.walk);
    EXPECT_FALSE(statistics.ContinueWalk(c.walk, one_record));
    EXPECT_TRUE(statistics.ContinueWalk(c.walk, one_record));
    EXPECT_EQ(Field("Rex", c.field), c.rex);
    EXPECT_EQ(Field("Ann", c.field), c.ann);
  }
}

}  // namespace
}  // namespace app::testing
