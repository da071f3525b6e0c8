// Supervision of the game-server simulator as a real child process: the line
// reading over real pipes, command delivery, and one whole run through a
// launch, console lines, a listing, a freeze, a relaunch and a crash.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "app/console/log_document.h"
#include "app/console/supervisor.h"
#include "config/record/config_record.h"
#include "tests/app/console/support/recording_configuration_services.h"
#include "tests/app/console/support/recording_player_statistics.h"
#include "tests/app/console/support/recording_player_tables.h"
#include "tests/app/console/test_support.h"
#include "tests/support/binary_folder.h"
#include "tests/support/required_tool.h"
#include "tests/support/temporary_folder.h"

namespace app::testing {
namespace {

// Searching on from at + 1 counts overlapping matches too: "aa" is found twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The scheduler's clock is a fake one moved by Tick(), while the pipes, sleeps and time-outs run
// in real time. Tests therefore wait for output with PollUntil() and use Tick() for scheduled
// work.
class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simulator_path = tvn::test_support::BinaryPath("tvn_server_sim");
    TVN_REQUIRE_TOOL(std::filesystem::exists(simulator_path), simulator_path);
    config::WriteFixedText(record.ServerPath, simulator_path);
    folder.emplace("tvn-sim");
    base_directory = folder->Text();
    command_log = base_directory + "/commands.txt";
    ui.selected_config = base_directory + "/duel.scg";
    ::setenv("TVN_SIM_COMMAND_LOG", command_log.c_str(), 1);
    supervisor = std::make_unique<Supervisor>(ui, log, stats, config, tables, clock);
    supervisor->State().BaseDirectory = base_directory;
    // The wait for the rest of a listing has to outlast the 100 ms pauses in the scenarios.
    supervisor->SetListingIdleLimit(std::chrono::seconds(5));
  }
  void TearDown() override {
    // The supervisor goes first because a running child keeps its command log in the folder, which
    // is removed last.
    supervisor.reset();  // kills a simulator still running
    ::unsetenv("TVN_SIM_SCENARIO");
    ::unsetenv("TVN_SIM_COMMAND_LOG");
    folder.reset();
  }

  void UseScenario(const std::string& script) {
    std::string path = base_directory + "/scenario.txt";
    // The unnamed stream closes at the end of this statement, so the script is whole on disk
    // before a launch. The child inherits the variable when it starts, so the scenario has to be
    // set before LaunchButtonClick().
    std::ofstream(path) << script;
    ::setenv("TVN_SIM_SCENARIO", path.c_str(), 1);
  }
  // Runs the 10 ms poll until done() holds; false after the time-out.
  bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the first poll, so one that already holds moves no line. A
    // poll moves at most one line, so a wait for a later line goes through the earlier ones.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      supervisor->Timer1Timer();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool LogHas(const std::string& part) const {
    for (std::size_t i = 0; i < log.LineCount(); ++i) {
      if (log.Line(i).find(part) != std::string::npos) return true;
    }
    return false;
  }
  // One second passes in the scheduler's eyes; the poll runs a little first.
  void Tick() {
    // Three polls move up to three lines, so output already in the pipe can be parsed in the same
    // tick.
    for (int i = 0; i < 3; ++i) supervisor->Timer1Timer();
    ++clock.now;
    supervisor->Timer2Timer();
  }

  std::optional<tvn::test_support::TemporaryFolder> folder;
  std::string simulator_path, base_directory, command_log;
  RecordingUi ui;
  LogDocument log;
  RecordingPlayerStatistics stats;
  config::ConfigRecord record{};  // the settings config reads
  RecordingConfigurationServices config{record};
  RecordingPlayerTables tables;
  FakeClock clock;
  std::unique_ptr<Supervisor> supervisor;
};

TEST_F(SimulatorTest, LinesArriveWholeOverRealPipes) {
  UseScenario(
      "long 1022\n"
      "burst first of two | second of two\n"
      "split 80 Game message: Alpha killed Beta.\n"
      "crlf with carriage return\n"
      "long 1500\n"
      "line next line\n"
      "end\n");
  supervisor->LaunchButtonClick();
  ASSERT_TRUE(PollUntil([&] { return LogHas("next line"); })) << log.LineCount();
  // The line of 1,500 is cut to 1,022 and its other 478 bytes are dropped; as a line of their own
  // they would make eight.
  ASSERT_EQ(log.LineCount(), 7u);
  EXPECT_EQ(log.Line(0).size(), 1022u);
  EXPECT_EQ(log.Line(1), "first of two");
  EXPECT_EQ(log.Line(2), "second of two");
  EXPECT_EQ(log.Line(3), "Game message: Alpha killed Beta.");
  EXPECT_EQ(log.Line(4), "with carriage return\r");
  EXPECT_EQ(log.Line(5).size(), 1022u);
  EXPECT_EQ(log.Line(6), "next line");

  supervisor->SendServerCommand("say hello there\n");
  // The child writes its command log in its own time, so the file is read again until the text
  // appears.
  ASSERT_TRUE(PollUntil([&] { return ReadFile(command_log).find("say hello there\n") != std::string::npos; }));
}

TEST_F(SimulatorTest, ListingWrittenSlowlyIsReadInOneParse) {
  UseScenario(
      "event TEAM APR:\n"
      "sleep 100\n"
      "event Alpha ping: 30\n"
      "sleep 100\n"
      "split 100 [01/01/01 00:00:00] TEAM UFLL:\n"
      "event Beta ping: 40\n"
      "sleep 100\n"
      "event OTHERS:\n"
      "end\n");
  supervisor->LaunchButtonClick();
  // The parse starts as soon as the heading is in the log. No timer runs after that, so
  // ParseStep() itself has to wait for the other lines; an index of 5 means that it took all five.
  ASSERT_TRUE(PollUntil([&] { return log.LineCount() >= 1; }));
  stats.ClearCalls();
  supervisor->ParseStep();
  EXPECT_EQ(stats.Calls(), (std::vector<std::string>{"SetPlayerTeam(Alpha, APR)", "SetPlayerTeam(Beta, UFLL)"}));
  EXPECT_EQ(supervisor->State().ParseIndex, 5);
}

TEST_F(SimulatorTest, ListingWaitEndsWhenTheServerCrashesMidway) {
  UseScenario(
      "event TEAM APR:\n"
      "event Alpha ping: 30\n"
      "crash 3\n");
  supervisor->LaunchButtonClick();
  ASSERT_TRUE(PollUntil([&] { return log.LineCount() >= 1; }));
  supervisor->ParseStep();
  EXPECT_EQ(stats.CountOf("SetPlayerTeam(Alpha, APR)"), 1u);
  // Both lines are taken although no closing OTHERS: line came: the end of the process ends the
  // wait.
  EXPECT_EQ(supervisor->State().ParseIndex, 2);
}

// The scenario holds the kill line back until the teams have been asked for, so the first tick has
// to parse the match start before that line can arrive.
TEST_F(SimulatorTest, SupervisionThroughLaunchEventsFreezeAndRelaunch) {
  UseScenario(
      "map Forest Outpost\n"
      "players APR Alpha UFLL Beta\n"
      "event Game message: Match started!\n"
      "wait-command net_GetPlayerListByTeam\n"
      "event Game message: Alpha killed Beta.\n"
      "freeze\n");
  supervisor->Initialize(base_directory);
  supervisor->LaunchButtonClick();
  ASSERT_TRUE(PollUntil([&] { return LogHas("Match started!"); }));
  Tick();  // the parser asks for the map name and the teams
  ASSERT_TRUE(PollUntil([&] { return LogHas("Alpha killed Beta."); })) << log.LineCount();
  Tick();
  EXPECT_EQ(ui.current_map, "Current Map: Forest Outpost    ");
  EXPECT_EQ(stats.CountOf("SetPlayerTeam(Alpha, APR)"), 1u);
  EXPECT_EQ(stats.CountOf("SetPlayerTeam(Beta, UFLL)"), 1u);
  EXPECT_EQ(stats.CountOf("OnPlayerKilled(Alpha, Beta)"), 1u);

  // The frozen server never answers the probe: relaunched at tick 124.
  for (int tick = 3; tick < 124; ++tick) Tick();
  // 2 + 121 = 123 ticks have run. The first probe is outstanding, and the next tick is the one
  // that acts on it.
  EXPECT_EQ(supervisor->State().MapQueryPending, 1);
  EXPECT_TRUE(LogHas("Alpha killed Beta."));
  Tick();
  const std::string saved_name = base_directory + "/logs/" + std::to_string(clock.now) + ".log";
  ASSERT_TRUE(std::filesystem::exists(saved_name));
  std::string saved = ReadFile(saved_name);
  EXPECT_NE(saved.find("TVNServerLauncher Froze.  "), std::string::npos);
  EXPECT_NE(saved.find("Alpha killed Beta."), std::string::npos);
  EXPECT_FALSE(LogHas("Alpha killed Beta."));

  // The new server starts over: its lines and answers arrive again.
  ASSERT_TRUE(PollUntil([&] { return LogHas("Match started!"); }));
  Tick();
  ASSERT_TRUE(PollUntil([&] { return LogHas("Alpha killed Beta."); })) << log.LineCount();
  // The command log is kept across the relaunch, so 2 means one request from each run.
  EXPECT_EQ(CountOf(ReadFile(command_log), "net_GetPlayerListByTeam\n"), 2u);
  EXPECT_EQ(supervisor->State().ServerDown, 0);
}

TEST_F(SimulatorTest, CommandsToAFrozenServerGiveUpWithinTheWriteBudget) {
  UseScenario(
      "event frozen now\n"
      "freeze\n");
  supervisor->LaunchButtonClick();
  ASSERT_TRUE(PollUntil([&] { return LogHas("frozen now"); }));
  supervisor->Host().SetWriteBudget(std::chrono::milliseconds(50));
  const std::string big(256 * 1024, 'x');  // more than the pipe holds
  auto start = std::chrono::steady_clock::now();
  // The child no longer reads, so the pipe fills and this write cannot finish; without a budget it
  // would block the timers. Two sends of about 50 ms stay far below the two seconds.
  supervisor->SendServerCommand(big + "\n");
  supervisor->SendServerCommand("say still here\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Giving up on a command does not make the server count as down.
  EXPECT_EQ(supervisor->Host().PollServer(), 0);
}

TEST_F(SimulatorTest, CrashedServerIsRelaunchedWhenServerCrashIsTicked) {
  UseScenario(
      "event last words before the crash\n"
      "crash 7\n");
  ui.restart_event_ticked = true;
  ui.restart_time = 2;
  supervisor->LaunchButtonClick();
  ASSERT_TRUE(PollUntil([&] { return supervisor->State().ServerDown == 1; }));
  int ticks = 0;
  // The folder appears with the first save and the loop stops in that tick, so clock.now still
  // gives the file's name. The cap of 20 ends the loop if no relaunch comes.
  while (!std::filesystem::exists(base_directory + "/logs") && ticks < 20) {
    Tick();
    ++ticks;
  }
  // A limit of 2 gives a period of 2 + 2 = 4 ticks, so the second check comes by tick 8.
  ASSERT_LE(ticks, 8);
  std::string saved = ReadFile(base_directory + "/logs/" + std::to_string(clock.now) + ".log");
  EXPECT_NE(saved.find("last words before the crash"), std::string::npos);
  EXPECT_NE(saved.find("TVNServerLauncher Crashed.  "), std::string::npos);
  ASSERT_TRUE(PollUntil([&] { return LogHas("last words before the crash"); }));
}

}  // namespace
}  // namespace app::testing
