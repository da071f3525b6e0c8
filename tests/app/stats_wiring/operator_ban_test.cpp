// The operator's ban from the main window reaches the real ban queue: queued
// between ticks, it is announced and the player kicked in the third tick.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/stats_wiring/statistics_console.h"

namespace app::testing {
namespace {

TEST(OperatorBanTest, IsAnnouncedWithItsHoursAndKickedInTheThirdTickAfter) {
  StatisticsConsole console;
  console.TakeCommands();
  console.Statistics().QueueBan("Rook", "Local Misconduct", 8);
  for (int tick = 1; tick <= 2; ++tick) {
    console.Tick();
    EXPECT_TRUE(console.TakeCommands().empty()) << tick;
  }
  console.Tick();
  EXPECT_EQ(console.TakeCommands(),
            (std::vector<std::string>{"say Rook" + std::string(GameTexts::kBan1) + "Local Misconduct\n",
                                      "say " + std::string(GameTexts::kBan2) + "8" + GameTexts::kBan3 + "\n",
                                      "net_KickClient Rook\n"}));
}

}  // namespace
}  // namespace app::testing
