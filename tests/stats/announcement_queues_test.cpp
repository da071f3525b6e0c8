// The ban and welcome queues: countdowns, order, full queues and texts.
#include "stats/announcement_queues.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/stats/event_test_support.h"

namespace stats::testing {
namespace {

class AnnouncementQueuesTest : public ::testing::Test {
 protected:
  // One tick of the supervision: welcomes first, then bans.
  std::vector<std::string> Tick() {
    // The order matters to the tests: when a welcome and a ban fall due in the same tick, the
    // welcome's lines are recorded first.
    queues.ProcessWelcomeQueue();
    queues.ProcessBanQueue();
    return commands.Take();
  }

  // These three members are declared before the queues, which send to the first, are given the
  // second and look up ranks in the third through the captured this.
  RecordingCommands commands;
  FixedEventSettings settings;
  std::map<std::string, std::int32_t> ranks{{"Ace", 3}};
  // A rank of 0 stands for unranked and leaves out the rank line.
  AnnouncementQueues queues{commands, settings, [this](const std::string& name) {
                              auto found = ranks.find(name);
                              return found == ranks.end() ? 0 : found->second;
                            }};
};

TEST_F(AnnouncementQueuesTest, BanIsSaidAndKickedInTheSecondTickAfterTheQueuingOne) {
  // The wait starts at 2. Two ticks bring it to 0 in silence, and the third finds it at 0 and
  // sends the three lines.
  queues.QueueBan("Rex", "Team Killing", 8);
  EXPECT_EQ(Tick(), std::vector<std::string>{});  // the queuing tick: 2 -> 1
  EXPECT_EQ(Tick(), std::vector<std::string>{});  // 1 -> 0
  EXPECT_EQ(Tick(), (std::vector<std::string>{"say Rex banned for Team Killing\n",
                                              "say ban lasts 8 hours\n", "net_KickClient Rex\n"}));
  EXPECT_EQ(queues.PendingBans(), 0);
  EXPECT_EQ(Tick(), std::vector<std::string>{});
}

TEST_F(AnnouncementQueuesTest, WelcomeComesInTheSeventeenthTickAfterWithRankWhenRanked) {
  queues.QueueWelcome("Ace");
  queues.QueueWelcome("Newbie");
  // Seventeen silent ticks, 0 to 16, of which tick 0 is the queuing one; the eighteenth speaks.
  for (int tick = 0; tick <= 16; ++tick) EXPECT_EQ(Tick(), std::vector<std::string>{}) << tick;
  EXPECT_EQ(Tick(), (std::vector<std::string>{"say Ace welcome\n", "say Ace #3 this week\n",
                                              "say Newbie welcome\n"}));
  EXPECT_EQ(queues.PendingWelcomes(), 0);
}

TEST_F(AnnouncementQueuesTest, WelcomesOfATickAreSaidBeforeItsBans) {
  // Lines the two waits up. The welcome is queued before the first tick and falls due in the
  // eighteenth. The ban is queued after fifteen ticks and falls due in its third, which is the
  // eighteenth as well.
  for (int tick = 0; tick < 15; ++tick) {
    if (tick == 0) queues.QueueWelcome("Newbie");
    Tick();
  }
  queues.QueueBan("Rex", "Foul Langauge", 2);
  Tick();
  Tick();
  EXPECT_EQ(Tick(), (std::vector<std::string>{"say Newbie welcome\n", "say Rex banned for Foul Langauge\n",
                                              "say ban lasts 2 hours\n", "net_KickClient Rex\n"}));
}

TEST_F(AnnouncementQueuesTest, FullQueueDropsTheSeventeenthEntryAndAFreedSlotIsTakenAgain) {
  // The queue has 16 slots, so P16 is refused while P0 to P15 stay.
  for (int i = 0; i < 17; ++i) queues.QueueBan("P" + std::to_string(i), "r", 2);
  EXPECT_EQ(queues.PendingBans(), 16);
  Tick();
  Tick();
  std::vector<std::string> said = Tick();
  // Sixteen bans send three lines each, 16 * 3 = 48. The check is fatal because fixed positions
  // are read below.
  ASSERT_EQ(said.size(), 48u);
  EXPECT_EQ(said[2], "net_KickClient P0\n");  // slot 0 first
  EXPECT_EQ(said[47], "net_KickClient P15\n");
  // All slots were emptied by the announcements, so a new ban finds room where the seventeenth did
  // not.
  queues.QueueBan("Late", "r", 2);
  EXPECT_EQ(queues.PendingBans(), 1);
}

TEST_F(AnnouncementQueuesTest, LongBansAndLongNamesAreAnnouncedAsTheyAre) {
  // Forty characters, to show that the kick command carries the whole name and not a shortened
  // one.
  const std::string long_name(40, 'n');
  queues.QueueBan(long_name, "Team Killing", 200);
  Tick();
  Tick();
  std::vector<std::string> said = Tick();
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[1], "say ban lasts 200 hours\n");
  EXPECT_EQ(said[2], "net_KickClient " + long_name + "\n");
}

TEST_F(AnnouncementQueuesTest, ClearQueuesFreesBothQueues) {
  queues.QueueBan("Rex", "r", 2);
  queues.QueueWelcome("Ace");
  queues.ClearQueues();
  // Twenty ticks reach past both due times, the third for the ban and the eighteenth for the
  // welcome, so an entry left behind would speak.
  for (int tick = 0; tick < 20; ++tick) EXPECT_EQ(Tick(), std::vector<std::string>{});
}

}  // namespace
}  // namespace stats::testing
