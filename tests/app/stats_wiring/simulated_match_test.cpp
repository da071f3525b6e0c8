// One whole life of the manager's statistics against the game-server
// simulator: an empty folder gets "Player.qbd", a scripted match plays
// (connects, kills, a team killer, a foul speaker, the match end,
// disconnects), the manager closes, and the records are there when the
// folder is opened again; a second run goes on from them. And the chat
// commands: an administrator logs in from the chat and bans a player, who
// is kicked and stays out for the ban's hours, while a player's request is
// answered.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/app/stats_wiring/statistics_console.h"
#include "tests/support/binary_folder.h"
#include "tests/support/required_tool.h"
#include "tests/support/temporary_folder.h"

namespace app::testing {
namespace {

// The console lines of a connection as the server prints them.
std::string Arrives(const std::string& name, const std::string& ip, const std::string& account, int peer) {
  const std::string id = std::to_string(peer);
  return "event SessionManager accepting new connection from " + ip + ":27005\n"
         "event Client joined account " + account + ", with PeerId: " + id + " Seq: " + id + ", name " + name + "\n"
         "event Game message: " + name + " connected to the server.\n";
}

// The log window's lines, for a failure message.
std::string LogText(StatisticsConsole& console) {
  std::string text;
  for (std::size_t i = 0; i < console.Log().LineCount(); ++i) text += console.Log().Line(i) + "\n";
  return text;
}

class SimulatedMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string simulator = tvn::test_support::BinaryPath("tvn_server_sim");
    TVN_REQUIRE_TOOL(std::filesystem::exists(simulator), simulator);
    command_log = folder.Text() + "/commands.txt";
    ::setenv("TVN_SIM_COMMAND_LOG", command_log.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TVN_SIM_SCENARIO");
    ::unsetenv("TVN_SIM_COMMAND_LOG");
  }

  void UseScenario(const std::string& script) {
    const std::string path = folder.Text() + "/scenario.txt";
    std::ofstream(path) << script;
    ::setenv("TVN_SIM_SCENARIO", path.c_str(), 1);
  }
  // Runs scheduler ticks until done() holds; false after max_ticks.
  static bool TickUntil(StatisticsConsole& console, const std::function<bool()>& done, int max_ticks = 400) {
    for (int tick = 0; tick < max_ticks; ++tick) {
      if (done()) return true;
      console.SchedulerTick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  bool ServerGot(const std::string& command) const {
    return ReadFile(command_log).find(command) != std::string::npos;
  }

  tvn::test_support::TemporaryFolder folder{"tvn-match"};
  std::string command_log;
};

TEST_F(SimulatedMatchTest, MatchIsKeptAcrossRunsOfTheManager) {
  ASSERT_TRUE(std::filesystem::is_empty(folder.Text()) ||
              !std::filesystem::exists(folder.Text() + "/Player.qbd"));
  UseScenario("players APR Alice,Bob UFLL Carol,Dave\n" +
              Arrives("Alice", "10.0.0.5", "111", 5) + Arrives("Bob", "10.0.0.6", "222", 6) +
              Arrives("Carol", "10.0.0.7", "333", 7) + Arrives("Dave", "10.0.0.8", "444", 8) +
              "event Game message: Match started!\n"
              "wait-command net_GetPlayerListByTeam\n"
              "sleep 200\n"
              "event Game message: Alice killed Carol.\n"
              "event Game message: Bob killed Alice.\n"
              "event Game message: Bob killed Alice.\n"
              "event Game message: Bob killed Alice.\n"
              "event Game message: Dave (All): you darn noob\n"
              "scores APR Alice=1,Bob=0 UFLL Carol=0,Dave=0\n"
              "event Game message: Match ended!\n"
              "wait-command net_KickClient Bob\n"
              "event Game message: Bob disconnected\n"
              "event Game message: Alice disconnected\n"
              "event Game message: Carol disconnected\n"
              "event Game message: Dave disconnected\n"
              "event match over\n"
              "end\n");
  {
    StatisticsConsole manager(folder.Text(), GameServer::kSimulator);
    manager.BannedWords() = {"darn"};
    ASSERT_TRUE(std::filesystem::exists(folder.Text() + "/Player.qbd"));
    ASSERT_TRUE(TickUntil(manager, [&] { return manager.LogHas("match over"); })) << LogText(manager);
    manager.SchedulerTick();
    EXPECT_TRUE(ServerGot("say Bob watch your fire\n"));
    EXPECT_TRUE(ServerGot("say Dave mind your language\n"));
    EXPECT_TRUE(ServerGot("say Bob is banned for Team Killing\n"));
    EXPECT_TRUE(manager.Supervision().State().ParseIndex > 0);
  }  // the manager closes: log saved, server stopped, tables and connections closed

  {
    UseScenario("end\n");
    StatisticsConsole reopened(folder.Text(), GameServer::kSimulator);
    PlayerRecords records = reopened.Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records["Alice"]["PlayerIP"], "10.0.0.5");
    EXPECT_EQ(records["Alice"]["PlayerAccountNumber"], "111");
    EXPECT_EQ(records["Alice"]["TotalKills"], "1");
    EXPECT_EQ(records["Alice"]["TotalDeaths"], "3");
    EXPECT_EQ(records["Alice"]["Team"], "");  // cleared at the disconnect
    EXPECT_EQ(records["Carol"]["TotalDeaths"], "1");
    EXPECT_EQ(records["Bob"]["TotalTeamKills"], "3");
    EXPECT_EQ(records["Bob"]["TotalWarnings"], "3");
    EXPECT_EQ(records["Bob"]["BanStatus"], "2");
    EXPECT_EQ(records["Bob"]["TotalBans"], "1");
    EXPECT_EQ(records["Bob"]["BanReason"], "Team Killing");
    EXPECT_EQ(records["Bob"]["CurrentMatchTeamKills"], "0");
    EXPECT_EQ(records["Dave"]["TotalWarnings"], "1");
    EXPECT_EQ(records["Dave"]["BanReason"], "Foul Langauge");
    EXPECT_EQ(reopened.GridNames(), std::vector<std::string>{});  // nobody online yet
  }

  // A second run goes on from the kept records: Alice is counted again,
  // Bob's ban still holds.
  std::filesystem::remove(command_log);
  UseScenario("players APR Alice UFLL Carol\n" + Arrives("Alice", "10.0.0.9", "111", 9) +
              Arrives("Carol", "10.0.0.7", "333", 10) +
              "event Game message: Match started!\n"
              "wait-command net_GetPlayerListByTeam\n"
              "sleep 200\n"
              "event Game message: Alice killed Carol.\n" +
              Arrives("Bob", "10.0.0.6", "222", 11) +
              "wait-command net_KickClient Bob\n"
              "event Game message: Bob disconnected\n"
              "event second run over\n"
              "end\n");
  StatisticsConsole second(folder.Text(), GameServer::kSimulator);
  ASSERT_TRUE(TickUntil(second, [&] { return second.LogHas("second run over"); })) << LogText(second);
  second.SchedulerTick();
  PlayerRecords records = second.Records();
  EXPECT_EQ(records["Alice"]["TimesLoggedOn"], "2");
  EXPECT_EQ(records["Alice"]["PlayerIP"], "10.0.0.9");
  EXPECT_EQ(records["Alice"]["TotalKills"], "2");
  EXPECT_EQ(records["Carol"]["TotalDeaths"], "2");
  EXPECT_EQ(records["Bob"]["TimesLoggedOn"], "1");  // a banned connect is not counted
  EXPECT_TRUE(ServerGot("net_KickClient Bob\n"));
  EXPECT_EQ(second.GridNames(), (std::vector<std::string>{"Alice", "Carol"}));
}

// How often part stands in text.
std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Every saved log file of the folder, one after the other.
std::string SavedLogs(const std::string& base_directory) {
  std::string text;
  const std::filesystem::path logs = std::filesystem::path(base_directory) / "logs";
  if (!std::filesystem::exists(logs)) return text;
  for (const auto& entry : std::filesystem::directory_iterator(logs)) text += ReadFile(entry.path().string());
  return text;
}

TEST_F(SimulatedMatchTest, AdministratorBansFromTheChatAndThePlayerStaysOutForTheHours) {
  const std::string bob_arrives = Arrives("Bob", "10.0.0.6", "222", 6);
  // First run: the players get their records.
  UseScenario(Arrives("Admin", "10.0.0.5", "111", 5) + bob_arrives + Arrives("Carol", "10.0.0.7", "333", 7) +
              "event Game message: Admin disconnected\n"
              "event Game message: Bob disconnected\n"
              "event Game message: Carol disconnected\n"
              "event records made\n"
              "end\n");
  {
    StatisticsConsole manager(folder.Text(), GameServer::kSimulator);
    ASSERT_TRUE(TickUntil(manager, [&] { return manager.LogHas("records made"); })) << LogText(manager);
  }

  // Second run: the operator has made Admin an administrator who may ban.
  std::filesystem::remove(command_log);
  UseScenario(Arrives("Admin", "10.0.0.5", "111", 8) + bob_arrives + Arrives("Carol", "10.0.0.7", "333", 9) +
              "event Game message: Admin (All): sa-ban Bob 3\n"  // not logged in yet: not heard
              "event Game message: Admin (All): sa-pass s3cret\n"
              "wait-command say admin_ok\n"
              "event Game message: Admin (All): sa-ban Bob 3\n"
              "wait-command net_KickClient Bob\n"
              "event Game message: Bob disconnected\n" +
              bob_arrives +
              "wait-command net_KickClient Bob\n"
              "event Game message: Bob disconnected\n"
              "event Game message: Carol (All): pc-tkill\n"
              "wait-command tell Carol*\n"
              "event ban given\n"
              "end\n");
  {
    StatisticsConsole manager(folder.Text(), GameServer::kSimulator);
    manager.Store("Admin", {{"AdminWarn", "True"}, {"AdminBan", "True"}, {"PlayerPassword", "s3cret"}});
    manager.Store("Carol", {{"TotalKills", "7"}});
    ASSERT_TRUE(TickUntil(manager, [&] { return manager.LogHas("ban given"); })) << LogText(manager);
    const std::string received = ReadFile(command_log);
    EXPECT_EQ(CountOf(received, "say admin_ok\n"), 2u);  // the login and the ban
    EXPECT_EQ(CountOf(received, "net_KickClient Bob\n"), 2u);  // the ban, then the banned connect
    EXPECT_EQ(CountOf(received, "say Bob is banned for MisConduct\n"), 2u);
    EXPECT_TRUE(ServerGot("say Ban: 3 hours\n"));
    EXPECT_TRUE(ServerGot("tell Carol Total Kills= 7\n"));
    PlayerRecords records = manager.Records();
    EXPECT_EQ(records["Bob"]["BanStatus"], "3");
    EXPECT_EQ(records["Bob"]["TotalBans"], "1");
    EXPECT_EQ(records["Bob"]["BanReason"], "MisConduct");
    EXPECT_EQ(records["Bob"]["TimesLoggedOn"], "2");  // the banned connect is not counted
    EXPECT_EQ(records["Admin"]["AdminBanCnt"], "1");
    // Two of the three hours pass.
    manager.Statistics().CountDownBans();
    manager.Statistics().CountDownBans();
  }  // the manager closes and saves its log
  EXPECT_EQ(SavedLogs(folder.Text()).find("s3cret"), std::string::npos);
  EXPECT_NE(SavedLogs(folder.Text()).find("sa-pass ********"), std::string::npos);

  // Third run: in the ban's last hour Bob is still kicked; after it he stays.
  std::filesystem::remove(command_log);
  UseScenario(bob_arrives +
              "wait-command net_KickClient Bob\n"
              "event Game message: Bob disconnected\n"
              "wait-command say an hour later\n" +
              bob_arrives +
              "event Game message: Bob (All): pc-tkill\n"
              "wait-command tell Bob*\n"
              "event ban over\n"
              "end\n");
  StatisticsConsole manager(folder.Text(), GameServer::kSimulator);
  ASSERT_TRUE(TickUntil(manager, [&] { return ServerGot("net_KickClient Bob\n"); })) << LogText(manager);
  manager.Statistics().CountDownBans();
  manager.Supervision().SendServerCommand("say an hour later\n");
  ASSERT_TRUE(TickUntil(manager, [&] { return manager.LogHas("ban over"); })) << LogText(manager);
  manager.SchedulerTick();
  EXPECT_EQ(CountOf(ReadFile(command_log), "net_KickClient Bob\n"), 1u);
  EXPECT_TRUE(ServerGot("tell Bob Total Kills= 0\n"));
  PlayerRecords records = manager.Records();
  EXPECT_EQ(records["Bob"]["BanStatus"], "0");
  EXPECT_EQ(records["Bob"]["TimesLoggedOn"], "3");
}

}  // namespace
}  // namespace app::testing
