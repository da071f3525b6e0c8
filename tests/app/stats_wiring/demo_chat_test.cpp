// The demo from a fresh clone: the configuration tvn_make_demo writes, the
// simulator's demo match and the manager's statistics between them. What the
// manager says in chat must read as sentences.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/record/config_record.h"
#include "platform/child_process.h"
#include "tests/app/stats_wiring/statistics_console.h"
#include "tests/support/binary_folder.h"
#include "tests/support/temporary_folder.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;

// The "say" lines among the commands the simulator logged.
std::vector<std::string> SaidLines(const std::string& command_log) {
  std::vector<std::string> said;
  std::istringstream lines(ReadFile(command_log));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("say ", 0) == 0) said.push_back(line);
  }
  return said;
}

TEST(DemoChatTest, TheDemosChatLinesReadAsSentences) {
  tvn::test_support::TemporaryFolder folder("tvn-demo");
  platform::ChildProcess make_demo;
  std::string error;
  ASSERT_TRUE(make_demo.Start({tvn::test_support::BinaryPath("tvn_make_demo"), folder.Text(),
                               tvn::test_support::BinaryPath("tvn_server_sim")},
                              &error))
      << error;
  while (make_demo.IsRunning()) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(make_demo.ExitStatus(), 0);
  auto demo = std::make_unique<config::ConfigRecord>();
  ASSERT_EQ(config::LoadConfigFile(folder.File("Demo.scg"), *demo, &error), config::LoadResult::kLoaded) << error;

  const std::string command_log = folder.File("commands.txt");
  ::setenv("TVN_SIM_COMMAND_LOG", command_log.c_str(), 1);
  ::setenv("TVN_SIM_DEMO_PACE_MS", "2", 1);
  ::unsetenv("TVN_SIM_SCENARIO");
  std::vector<std::string> said;
  {
    StatisticsConsole manager(folder.Text(), GameServer::kSimulator);
    manager.Record() = *demo;  // the texts are read at each use
    // The welcomes come 17 seconds after the connects; a few matches pass meanwhile.
    for (int tick = 0; tick < 40; ++tick) {
      manager.SchedulerTick();
      std::this_thread::sleep_for(5ms);
    }
  }
  ::unsetenv("TVN_SIM_COMMAND_LOG");
  ::unsetenv("TVN_SIM_DEMO_PACE_MS");
  said = SaidLines(command_log);

  ASSERT_GE(said.size(), 4u) << "the demo's players were welcomed";
  // A name, a rank or the hours glued to the next word, or a word glued to
  // the hours or a reason, is what a text without its blanks makes.
  const std::regex glued(R"((Alice|Bob|Carol|Dave|Erin|Frank|Grace|Heidi)[A-Za-z0-9]|#[0-9]+[A-Za-z]|[A-Za-z][0-9]+ hours)");
  bool welcomed = false;
  for (const std::string& line : said) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(std::regex_search(line, glued));
    welcomed = welcomed || line.find(", welcome to the Torvane demo server!") != std::string::npos;
  }
  EXPECT_TRUE(welcomed);
}

}  // namespace
}  // namespace app::testing
