// Start-up and the main window's handlers: launch and stop, send, next map,
// the online-only switch and the close.
#include <fstream>

#include "tests/app/console/supervisor_fixture.h"

namespace app::testing {
namespace {

using Calls = std::vector<std::string>;

TEST_F(SupervisorFixture, InitializeCreatesTheDatabaseInAnEmptyFolder) {
  supervisor->Initialize(base_directory);
  EXPECT_EQ(stats.Calls(), (Calls{"CreatePlayerDatabase(Player)", "ClearOnlineList()", "ClearQueues()"}));
  EXPECT_TRUE(ui.show_only_online);
  EXPECT_EQ(tables.Calls(), Calls{"SetTable1FilterText(PlayerName = '')"});
  EXPECT_EQ(state().BaseDirectory, base_directory);
  EXPECT_EQ(state().ServerDown, 1);
  EXPECT_EQ(state().ParseIndex, 0);
}

TEST_F(SupervisorFixture, InitializeOpensAnExistingDatabase) {
  std::ofstream(base_directory + "/Player.qbd") << "x";
  supervisor->Initialize(base_directory);
  EXPECT_EQ(stats.Calls().front(), "OpenPlayerDatabase(Player)");
}

TEST_F(SupervisorFixture, LaunchThenStop) {
  log.AppendLine("old");
  state().ParseIndex = 1;
  state().MapQueryPending = 1;
  supervisor->LaunchButtonClick();
  EXPECT_EQ(log.LineCount(), 0u);
  EXPECT_EQ(state().ParseIndex, 0);
  EXPECT_EQ(state().ServerRunning, 1);
  EXPECT_EQ(state().ServerDown, 0);
  EXPECT_EQ(state().MapQueriesLeft, 2);
  EXPECT_TRUE(ui.timer2_enabled);
  EXPECT_EQ(ui.launch_button, "Running...");
  EXPECT_EQ(stats.Calls(), (Calls{"RecomputeWeeklyTotals()", "BuildRankLists()"}));
  EXPECT_EQ(process->starts.size(), 1u);

  supervisor->LaunchButtonClick();
  EXPECT_EQ(process->terminations, 1);
  EXPECT_EQ(state().ServerRunning, 0);
  EXPECT_EQ(state().ServerDown, 1);
  EXPECT_EQ(state().MapQueriesLeft, 0);
  EXPECT_FALSE(ui.timer2_enabled);
  EXPECT_EQ(ui.launch_button, "Launch Server");
  EXPECT_EQ(state().MapQueryPending, 1);  // neither branch touches it
}

TEST_F(SupervisorFixture, FailedLaunchStillReadsRunning) {
  process->fail_start = true;
  supervisor->LaunchButtonClick();
  EXPECT_EQ(ui.messages, Calls{"Error: TVN Server Failed to Start"});
  EXPECT_EQ(ui.launch_button, "Running...");
  EXPECT_TRUE(ui.timer2_enabled);
  supervisor->Timer1Timer();
  EXPECT_EQ(state().ServerDown, 1);
}

TEST_F(SupervisorFixture, SendAddsALineFeedAndNoPrefix) {
  Launch();
  supervisor->SendButtonClick("net_KickClient Alpha");
  supervisor->SendButtonClick("");
  EXPECT_EQ(process->commands, (Calls{"net_KickClient Alpha\n", "\n"}));
}

TEST_F(SupervisorFixture, NextMapAndOnlineSwitch) {
  supervisor->NextMapButtonClick();
  EXPECT_EQ(config.Calls(), Calls{"NextRandomMap()"});
  stats.online_filter_text = "PlayerName = 'Alpha'";
  supervisor->ShowOnlyOnlineChanged(false);
  EXPECT_EQ(tables.Table1FilterText(), "");
  supervisor->ShowOnlyOnlineChanged(true);
  EXPECT_EQ(tables.Table1FilterText(), "PlayerName = 'Alpha'");
}

TEST_F(SupervisorFixture, CloseSavesTheLogStopsTheServerAndClosesTheTables) {
  Launch();
  log.AppendLine("kept");
  process->Write("still in the pipe\n");
  clock.now = 1000000000;
  supervisor->FormClose();
  EXPECT_EQ(LogFiles(), Calls{"1000000000.log"});
  std::ifstream in(base_directory + "/logs/1000000000.log");
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("still in the pipe"), std::string::npos);
  EXPECT_EQ(log.LineCount(), 0u);
  EXPECT_EQ(process->terminations, 1);
  EXPECT_EQ(tables.Calls(), (Calls{"CloseTable(1)", "CloseTable(2)", "CloseTable(3)", "CloseDatabase(1)",
                                   "CloseDatabase(2)", "CloseDatabase(3)"}));
}

TEST_F(SupervisorFixture, CloseGoesOnWhenTheLogCannotBeSaved) {
  state().BaseDirectory = base_directory + "/missing/folder";
  Launch();
  supervisor->FormClose();
  EXPECT_EQ(process->terminations, 1);
  EXPECT_EQ(tables.CountNamed("CloseDatabase"), 3u);
  ASSERT_EQ(log.LineCount(), 1u);
  EXPECT_EQ(log.Line(0).rfind("Could not save the log file: ", 0), 0u);
}

}  // namespace
}  // namespace app::testing
