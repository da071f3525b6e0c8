// Start-up and the main window's handlers: launch and stop, send, next map,
// the online-only switch and the close.
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/app/console/supervisor_fixture.h"

namespace app::testing {
namespace {

using Calls = std::vector<std::string>;

// $TMPDIR names folder while the object lives.
class TmpdirOverride {
 public:
  // Keeps a copy of the old value, since the text getenv points to may change once setenv runs.
  // The flag tells a variable that was unset from one set to empty text.
  explicit TmpdirOverride(const std::string& folder) {
    const char* old = getenv("TMPDIR");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  // Puts the environment back when the test's scope ends, also after a failed ASSERT. A variable
  // that did not exist before is removed rather than left empty.
  ~TmpdirOverride() {
    if (had_old_) {
      setenv("TMPDIR", old_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  // A copy would restore the variable a second time, at the end of its own life, so copying is
  // ruled out.
  TmpdirOverride(const TmpdirOverride&) = delete;
  TmpdirOverride& operator=(const TmpdirOverride&) = delete;

 private:
  bool had_old_ = false;
  std::string old_;
};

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
  // The unnamed stream closes at the end of this statement, so the file is on disk before
  // Initialize looks for it. Its content doesn't matter, because the recording double opens
  // nothing.
  std::ofstream(base_directory + "/Player.qbd") << "x";
  supervisor->Initialize(base_directory);
  EXPECT_EQ(stats.Calls().front(), "OpenPlayerDatabase(Player)");
}

TEST_F(SupervisorFixture, LaunchThenStop) {
  // The log line and the two state values start out nonzero so that the checks below can tell a
  // reset from a value that was never touched.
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
  EXPECT_TRUE(stats.Calls().empty()) << "the weekly totals wait for the scheduler's ticks";
  EXPECT_EQ(process->starts.size(), 1u);

  // The same button stops a running server, so this second click takes the other branch and undoes
  // the launch state checked above.
  supervisor->LaunchButtonClick();
  EXPECT_EQ(process->terminations, 1);
  EXPECT_EQ(state().ServerRunning, 0);
  EXPECT_EQ(state().ServerDown, 1);
  EXPECT_EQ(state().MapQueriesLeft, 0);
  EXPECT_FALSE(ui.timer2_enabled);
  EXPECT_EQ(ui.launch_button, "Launch Server");
  EXPECT_EQ(state().MapQueryPending, 1);  // neither branch touches it
}

TEST_F(SupervisorFixture, FailedLaunchSaysWhichPathAndWhyOnceAndOffersTheLaunchAgain) {
  process->fail_start = true;
  supervisor->LaunchButtonClick();
  // RecordingUi joins caption and text with ": ", so "Error" is the caption here. No ServerPath
  // has been written to the record yet, so the cause is the missing path and not the "cannot
  // start" of ScriptedProcess.
  EXPECT_EQ(ui.messages, Calls{"Error: TVN Server Failed to Start\nno server path is set"});
  EXPECT_EQ(LogLines(), Calls{"TVN Server Failed to Start: no server path is set"});
  EXPECT_EQ(ui.launch_button, "Launch Server");
  EXPECT_EQ(state().ServerRunning, 0);
  EXPECT_TRUE(ui.timer2_enabled);  // automatic restarts go on trying
  supervisor->Timer1Timer();
  EXPECT_EQ(state().ServerDown, 1);

  // Restarts that keep failing add log lines, not boxes.
  config::WriteFixedText(record.ServerPath, "/opt/tvn/server");
  // With a path set, the start reaches ScriptedProcess, where fail_start still holds, so the
  // logged cause changes to its "cannot start".
  supervisor->RelaunchServer("TVNServerLauncher Crashed.  ");
  supervisor->RelaunchServer("TVNServerLauncher Crashed.  ");
  EXPECT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(LogLines().back(), "TVN Server Failed to Start: \"/opt/tvn/server\": cannot start");
  EXPECT_EQ(ui.launch_button, "Launch Server");

  // The button launches again; a failure after a start is shown anew.
  process->fail_start = false;
  supervisor->LaunchButtonClick();
  EXPECT_EQ(ui.launch_button, "Running...");
  EXPECT_EQ(state().ServerRunning, 1);
  // The successful launch in between ends the silence: the next failed restart brings the count of
  // boxes from one to two.
  process->fail_start = true;
  supervisor->RelaunchServer("TVNServerLauncher Crashed.  ");
  EXPECT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.launch_button, "Launch Server");
}

TEST_F(SupervisorFixture, SendAddsALineFeedAndNoPrefix) {
  // The launch has to come first, because ScriptedProcess answers kNoPipe and records no command
  // until it has been started once.
  Launch();
  supervisor->SendButtonClick("net_KickClient Alpha");
  // Empty text is still sent, as a lone line feed.
  supervisor->SendButtonClick("");
  EXPECT_EQ(process->commands, (Calls{"net_KickClient Alpha\n", "\n"}));
}

TEST_F(SupervisorFixture, NextMapAndOnlineSwitch) {
  supervisor->NextMapButtonClick();
  EXPECT_EQ(config.Calls(), Calls{"NextRandomMap()"});
  // Stands for the answer of OnlineFilterText. Switching on must put this text on table 1, and
  // switching off must leave an empty filter.
  stats.online_filter_text = "PlayerName = 'Alpha'";
  supervisor->ShowOnlyOnlineChanged(false);
  EXPECT_EQ(tables.Table1FilterText(), "");
  supervisor->ShowOnlyOnlineChanged(true);
  EXPECT_EQ(tables.Table1FilterText(), "PlayerName = 'Alpha'");
}

TEST_F(SupervisorFixture, CloseSavesTheLogStopsTheServerAndClosesTheTables) {
  Launch();
  log.AppendLine("kept");
  // The chunk waits in the scripted process until something reads it. It can reach the saved file
  // only if the close reads the remaining output before it writes the log.
  process->Write("still in the pipe\n");
  // The log file is named after the clock's seconds, so a fixed time gives the known name
  // 1000000000.log.
  clock.now = 1000000000;
  supervisor->FormClose();
  EXPECT_EQ(LogFiles(), Calls{"1000000000.log"});
  std::ifstream in(base_directory + "/logs/1000000000.log");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("still in the pipe"), std::string::npos);
  EXPECT_EQ(log.LineCount(), 0u);
  EXPECT_EQ(process->terminations, 1);
  EXPECT_EQ(tables.Calls(), (Calls{"CloseTable(1)", "CloseTable(2)", "CloseTable(3)", "CloseDatabase(1)",
                                   "CloseDatabase(2)", "CloseDatabase(3)"}));
}

TEST_F(SupervisorFixture, CloseGoesOnWhenTheLogCannotBeSavedAndKeepsItElsewhere) {
  // The logs folder cannot be made: a file stands in its place.
  std::ofstream(base_directory + "/logs") << "not a folder";
  const std::string temporary = base_directory + "/tmp";
  // The fallback folder is made beforehand, so here only the logs folder is in the way.
  std::filesystem::create_directory(temporary);
  // Must stay alive until FormClose has run; a nameless temporary would restore TMPDIR at the end
  // of its own statement.
  TmpdirOverride tmpdir(temporary);
  Launch();
  log.AppendLine("last words");
  clock.now = 1000000000;
  ::testing::internal::CaptureStderr();
  supervisor->FormClose();
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(process->terminations, 1);
  EXPECT_EQ(tables.CountNamed("CloseDatabase"), 3u);
  const std::string kept = temporary + "/1000000000.log";
  std::ifstream in(kept);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("last words"), std::string::npos);
  // An ASSERT and not an EXPECT, because the next statement reads the first message and must not
  // run when there is none.
  ASSERT_EQ(ui.messages.size(), 1u);
  const std::string& message = ui.messages[0];
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // message begins with this text.
  EXPECT_EQ(message.rfind("Log Not Saved: Could not save the log file: " + base_directory + "/logs", 0), 0u)
      << message;
  EXPECT_NE(message.find("The log was kept in " + kept), std::string::npos) << message;
  EXPECT_NE(stderr_text.find("The log was kept in " + kept), std::string::npos) << stderr_text;
}

TEST_F(SupervisorFixture, CloseSaysSoWhenTheLogCannotBeKeptAnywhere) {
  // Both the base directory and TMPDIR point below folders that were never made, so the normal
  // save and the fallback both fail. The close must still end the server and close the databases.
  state().BaseDirectory = base_directory + "/missing/folder";
  TmpdirOverride tmpdir(base_directory + "/no/such/tmp");
  Launch();
  ::testing::internal::CaptureStderr();
  supervisor->FormClose();
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(process->terminations, 1);
  EXPECT_EQ(tables.CountNamed("CloseDatabase"), 3u);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].find("It could not be kept elsewhere either: " + base_directory + "/no/such/tmp"),
            std::string::npos)
      << ui.messages[0];
  EXPECT_NE(stderr_text.find("Could not save the log file: "), std::string::npos);
}

}  // namespace
}  // namespace app::testing
