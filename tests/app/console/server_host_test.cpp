// The server host over a scripted process: command line, line reading, kill
// and command writes.
#include "app/console/server_host.h"

#include "tests/app/console/supervisor_fixture.h"

namespace app::testing {
namespace {

// Calls the host directly, past the timers, so each test decides when a poll happens. PollServer()
// returns 0 while the process runs and 1 when it is down or was not started.
class ServerHostTest : public SupervisorFixture {
 protected:
  ServerHost& host() { return supervisor->Host(); }
};

TEST_F(ServerHostTest, BeforeTheFirstLaunchPollsReportDownAndNothingIsSent) {
  EXPECT_EQ(host().PollServer(), 1);
  host().SendServerCommand("net_GetCurrentMapName\n");
  EXPECT_TRUE(process->commands.empty());
  EXPECT_EQ(log.LineCount(), 0u);
}

TEST_F(ServerHostTest, StartsTheServerWithItsArgumentVector) {
  config::WriteFixedText(record.ServerPath, "/opt/tvn/server");
  ui.selected_config = "/srv/mgr/duel.scg";
  host().LaunchServer();
  ASSERT_EQ(process->starts.size(), 1u);
  // The ending is added to the selected name as it stands, so duel.scg becomes duel.scg.cfg.
  EXPECT_EQ(process->starts[0], (std::vector<std::string>{"/opt/tvn/server", "-dedicated",
                                                          "/srv/mgr/duel.scg.cfg", "-noredirectstdin"}));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ServerHostTest, FailedStartShowsThePathAndTheReason) {
  config::WriteFixedText(record.ServerPath, "/opt/tvn/server");
  process->fail_start = true;
  EXPECT_FALSE(host().LaunchServer());
  EXPECT_EQ(ui.messages,
            std::vector<std::string>{"Error: TVN Server Failed to Start\n\"/opt/tvn/server\": cannot start"});
  EXPECT_EQ(host().PollServer(), 1);
}

// Control bytes are dropped from the text and one line feed closes it. A line feed kept before
// "quit" would make that word a command of its own. An empty string writes nothing, but a lone
// line feed goes out as an empty line.
TEST_F(ServerHostTest, SendWritesOneLineWithoutControlBytesAndNothingWhenEmpty) {
  host().LaunchServer();
  host().SendServerCommand("say hi\n");
  host().SendServerCommand("");
  host().SendServerCommand("\n");
  host().SendServerCommand("say Evil\rquit\x1B[2J\x7F\tx\n");
  host().SendServerCommand("net_KickClient a\nquit\n");
  EXPECT_EQ(process->commands,
            (std::vector<std::string>{"say hi\n", "\n", "say Evilquit[2Jx\n", "net_KickClient aquit\n"}));
}

// Four polls yield three lines: the fourth finds "third" without a line feed and holds it back
// until the rest comes. The carriage return stays in its line, and an empty line counts as a line.
TEST_F(ServerHostTest, MovesOneCompleteLinePerPoll) {
  host().LaunchServer();
  process->Write("first\nsecond\r\n\nthird");
  EXPECT_EQ(host().PollServer(), 0);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"first"});
  host().PollServer();
  host().PollServer();
  host().PollServer();
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"first", "second\r", ""}));
  process->Write(" line\n");
  host().PollServer();
  EXPECT_EQ(log.Line(3), "third line");
}

TEST_F(ServerHostTest, KeepsAPartialLineUntilItsLineFeedComes) {
  host().LaunchServer();
  process->Write("Game mess");
  EXPECT_EQ(host().PollServer(), 0);
  EXPECT_EQ(host().PollServer(), 0);
  EXPECT_EQ(log.LineCount(), 0u);
  process->Write("age: Match started!\n");
  host().PollServer();
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Game message: Match started!"});
}

TEST_F(ServerHostTest, LineLengthLimit) {
  host().LaunchServer();
  std::string exact(ServerHost::kMaxLineLength, 'a');
  process->Write(exact + "\n");
  host().PollServer();
  EXPECT_EQ(log.Line(0), exact);

  // Over-long: the first 1,022 bytes stay one line; the rest is dropped and
  // never shows up as a line of its own.
  process->Write(std::string(1500, 'b') + " Game message: Match ended!\nnext\n");
  host().PollServer();
  host().PollServer();
  EXPECT_EQ(LogLines(), (std::vector<std::string>{exact, std::string(1022, 'b'), "next"}));

  // A character that would straddle the limit is left out whole.
  process->Write(std::string(1021, 'c') + "\xC3\xA9" + "tail\n");
  host().PollServer();
  EXPECT_EQ(log.Line(3), std::string(1021, 'c'));
}

// The end of the process is reported from the first poll on, even while output is left to read.
// The last text has no line feed and is logged anyway, since nothing can complete it.
TEST_F(ServerHostTest, AfterTheProcessEndsItsRemainingOutputStillReachesTheLog) {
  host().LaunchServer();
  process->Write("last words\nno line feed");
  process->running = false;
  EXPECT_EQ(host().PollServer(), 1);
  EXPECT_EQ(host().PollServer(), 1);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"last words", "no line feed"}));
  EXPECT_EQ(host().PollServer(), 1);
  EXPECT_EQ(log.LineCount(), 2u);
}

TEST_F(ServerHostTest, AfterKillPollsReportDown) {
  host().LaunchServer();
  EXPECT_EQ(host().PollServer(), 0);
  host().KillServer();
  EXPECT_EQ(process->terminations, 1);
  EXPECT_EQ(host().PollServer(), 1);
}

// The label counter keeps its 5 while the server is down and goes to 0 once a poll finds it
// running, so it measures down time.
TEST_F(ServerHostTest, Timer1TracksTheProcessAndResetsTheRestartLabelCounter) {
  state().RestartLabelTicks = 5;
  supervisor->Timer1Timer();
  EXPECT_EQ(state().ServerDown, 1);
  EXPECT_EQ(state().RestartLabelTicks, 5);
  host().LaunchServer();
  supervisor->Timer1Timer();
  EXPECT_EQ(state().ServerDown, 0);
  EXPECT_EQ(state().RestartLabelTicks, 0);
}

}  // namespace
}  // namespace app::testing
