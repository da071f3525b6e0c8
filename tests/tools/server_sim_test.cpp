// The game-server simulator, started as the manager starts the game server.
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "platform/files.h"
#include "tool_runner.h"

namespace tools_test {
namespace {

using std::chrono::milliseconds;
using platform::WriteStatus;

// The phrase a console line is recognised as by the manager's phrase table
// (14 stands for both listing headers), or 0.
int PhraseOf(const std::string& line) {
  // Tokens pads its result to at least 16 entries, so the indexes up to 9 used here exist even for
  // an empty line. Entries 0 and 1 are the stamp and the phrase begins at 2: "[a] [b] Game
  // message: Alice killed Bob." has "Alice" at 4 and "killed" at 5, which gives 6. A name with a
  // blank in it would shift the later entries.
  std::vector<std::string> t = Tokens(line);
  const bool game = t[2] == "Game" && t[3] == "message:";
  if (t[2] == "SessionManager" && t[3] == "accepting" && t[4] == "new" && t[5] == "connection") return 1;
  if (t[2] == "Client" && t[3] == "joined" && t[7] == "PeerId:" && t[9] == "Seq:") return 2;
  // The name sits at 4, so a line about a player called Anonymous falls through to 0 here and in
  // the disconnect check.
  if (game && t[5] == "connected" && t[8] == "server." && t[4] != "Anonymous") return 3;
  if (game && t[5] == "joined" && t[6] == "the" && t[7] == "match.") return 4;
  if (game && t[5] == "disconnected" && t[4] != "Anonymous") return 5;
  if (game && t[5] == "killed") return 6;
  if (game && t[4] == "Match" && t[5] == "started!") return 7;
  if (game && t[5] == "committed" && t[6] == "suicide.") return 8;
  if (game && t[5] == "(All):") return 9;
  if (game && t[4] == "Match" && t[5] == "ended!") return 10;
  if (game && t[4] == "Entering" && t[5] == "lobby!") return 11;
  // Entries 5 to 9 are distinctive enough that the "Game message:" prefix is not tested.
  if (t[5] == "wants" && t[6] == "to" && t[7] == "skip" && t[8] == "map." && t[9] == "Yes:") return 12;
  if (t[2] == "Current" && t[3] == "map" && t[4] == "name") return 13;
  // The header of the other team, "TEAM UFLL:", matches nothing and gives 0.
  if (t[2] == "TEAM" && t[3] == "APR:") return 14;
  if (t[2] == "Type" && t[4] == "E_SESSION_TYPE_ONLINE") return 16;
  return 0;
}

// Runs one simulator process per test in a folder of its own. Start sets the environment and
// launches the child, Send writes commands to it, and Line and Phrase take its output in order
// through the shared reader_.
class ServerSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    log_path_ = platform::JoinPath(dir_.path(), "commands.log");
  }

  // Starts the simulator on the scenario text (or the demo when empty).
  void Start(const std::string& scenario, const char* demo_pace = nullptr) {
    std::string error;
    if (!scenario.empty()) {
      const std::string path = platform::JoinPath(dir_.path(), "scenario.txt");
      // A fatal assertion in a helper leaves that helper alone; the test body goes on after the
      // call.
      ASSERT_TRUE(platform::WriteWholeFile(path, scenario, &error)) << error;
      setenv("TVN_SIM_SCENARIO", path.c_str(), 1);
    } else {
      // The environment belongs to the whole test process, so a path set by an earlier test would
      // still be there and the demo would not be chosen.
      unsetenv("TVN_SIM_SCENARIO");
    }
    if (demo_pace != nullptr) setenv("TVN_SIM_DEMO_PACE_MS", demo_pace, 1);
    // Set before the launch, because the child gets its environment at that moment. The path lies
    // in this test's folder, so commands of other tests cannot show up in it.
    setenv("TVN_SIM_COMMAND_LOG", log_path_.c_str(), 1);
    ASSERT_TRUE(child_.Start({platform::JoinPath(BinDir(), "tvn_server_sim"), "-dedicated",
                              "/srv/Demo.scg.cfg", "-noredirectstdin"},
                             &error))
        << error;
  }

  // Adds the line feed that ends a command, so an empty string sends a bare line feed, which
  // counts as an empty command.
  void Send(const std::string& command) {
    ASSERT_EQ(child_.WriteStdin(command + "\n"), WriteStatus::kWritten) << command;
  }

  // Waits up to the reader's default of five seconds. A missing line turns into a placeholder
  // text, so the caller's comparison fails with something readable instead of touching an empty
  // optional.
  std::string Line() {
    std::optional<std::string> line = reader_.Next();
    return line.value_or("<no line>");
  }

  // The line without its two-token stamp; checks that the stamp is there.
  std::string Phrase() {
    // A line that lacks the stamp comes back with a marker in front, so it fails the comparison
    // and still shows what arrived. "[01/02/30 10:20:30] TEAM APR:" gives "TEAM APR:".
    std::string line = Line();
    static const std::regex stamped(R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\] (.*))");
    std::smatch match;
    if (!std::regex_match(line, match, stamped)) return "<unstamped> " + line;
    return match[1];
  }

  // The result of the read is not checked; callers compare the text, which starts out empty.
  std::string CommandLog() {
    std::string contents, error;
    platform::ReadWholeFile(log_path_, &contents, &error);
    return contents;
  }

  // Call this before asking for the exit status. It polls every 5 ms for about five seconds on a
  // clock that wall-time changes do not move, and it takes no output, so reader_ can still be
  // asked for lines afterwards.
  bool WaitForExit() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (child_.IsRunning()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
  }

  TempDir dir_;
  std::string log_path_;
  platform::ChildProcess child_;
  // Holds a reference to child_, so child_ has to be declared first. The reader also keeps bytes
  // it has read beyond the current line; a second reader on the same child would miss them.
  LineReader reader_{child_};
};

// Reads raw bytes because Line would drop the line feeds. One blank after the directive is the
// separator, so "line  two" prints a leading blank; "long 12" prints the digits 0 to 9 over and
// over up to 12 characters; "burst" makes a line of each part between the bars.
TEST_F(ServerSimTest, PrintsScenarioLinesByteForByte) {
  Start(
      "# comments and blank lines are skipped\n"
      "\n"
      "line [a] [b] SessionManager accepting new connection from 10.0.0.5:1234\n"
      "line  two  blanks \n"
      "crlf [a] [b] Game message: Match started!\n"
      "long 12\n"
      "burst first | second | third\n"
      "split 150 [a] [b] Game message: Alice killed Bob.\n"
      "line last\n");
  const std::string expected =
      "[a] [b] SessionManager accepting new connection from 10.0.0.5:1234\n"
      " two  blanks \n"
      "[a] [b] Game message: Match started!\r\n"
      "012345678901\n"
      "first\nsecond\nthird\n"
      "[a] [b] Game message: Alice killed Bob.\n"
      "last\n";
  // Asks for as many bytes as are expected, so the read ends as soon as they are in and does not
  // wait out the time limit.
  EXPECT_EQ(reader_.Raw(expected.size()), expected);
}

TEST_F(ServerSimTest, SplitLineArrivesInTwoPiecesWithTheLineFeedLast) {
  Start("split 400 abcdefgh\n");
  // The eight letters are split in the middle. This read returns once four bytes are there, which
  // leaves most of the 400 ms pause for the next check.
  EXPECT_EQ(reader_.Raw(4, milliseconds(300)), "abcd");
  EXPECT_EQ(reader_.Raw(1, milliseconds(100)), "");  // the rest is still held back
  EXPECT_EQ(reader_.Raw(5), "efgh\n");
}

TEST_F(ServerSimTest, LongLineHasExactlyTheGivenLength) {
  Start("long 1500\nline next\n");
  std::string line = Line();
  // Fatal, because substr below throws when its start lies beyond the end of the string.
  ASSERT_EQ(line.size(), 1500u);
  // The character at position i is the digit i mod 10, so position 1020 holds 0. The five
  // characters reach across position 1024 and would be shifted if a byte were lost or added before
  // them.
  EXPECT_EQ(line.substr(1020, 5), "01234");
  EXPECT_EQ(Line(), "next");
}

TEST_F(ServerSimTest, EventLinesCarryATwoTokenStampBeforeThePhrase) {
  Start(
      "event SessionManager accepting new connection from 10.0.0.5:1234\n"
      "event Client joined account 7656119, with PeerId: 7 Seq: 7, name Alice\n"
      "event Game message: Alice connected to the server.\n"
      "event Game message: Alice joined the match.\n"
      "event Game message: Alice disconnected from the server.\n"
      "event Game message: Alice killed Bob.\n"
      "event Game message: Match started!\n"
      "event Game message: Alice committed suicide.\n"
      "event Game message: Alice (All): pc-wkill\n"
      "event Game message: Match ended!\n"
      "event Game message: Entering lobby!\n"
      "event Game message: Alice wants to skip map. Yes: 3 No: 1\n"
      "event Current map name is Snow Pass\n"
      "event TEAM APR:\n"
      "event Type = E_SESSION_TYPE_ONLINE\n");
  // In the order of the events above. There is no 15, since PhraseOf has no such result.
  for (int phrase : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16}) {
    std::string line = Line();
    EXPECT_EQ(PhraseOf(line), phrase) << line;
    EXPECT_EQ(Tokens(line)[0].size(), 9u) << line;  // "[MM/DD/YY"
    EXPECT_EQ(Tokens(line)[1].size(), 9u) << line;  // "HH:MM:SS]"
  }
}

TEST_F(ServerSimTest, AnswersTheMapNameQuery) {
  // "end" finishes the script but not the process, which goes on answering commands.
  Start("end\n");
  Send("net_GetCurrentMapName");
  std::string line = Line();
  EXPECT_EQ(PhraseOf(line), 13) << line;
  // The map reported when the scenario names none. In "Current map name is Forest Outpost" the
  // name starts at entry 6, after the two stamp entries and four words.
  EXPECT_EQ(Tokens(line)[6], "Forest");
  EXPECT_EQ(Tokens(line)[7], "Outpost");
}

TEST_F(ServerSimTest, MapDirectiveChangesTheAnswer) {
  Start("map Harbor Ruins\n");
  Send("net_GetCurrentMapName");
  EXPECT_EQ(Phrase(), "Current map name is Harbor Ruins");
}

TEST_F(ServerSimTest, AnswersTheTeamListing) {
  Start("players APR Alice,Bob UFLL Carol\nend\n");
  Send("net_GetPlayerListByTeam");
  std::vector<std::string> t2;
  // Entry 2 is the first word after the stamp: "TEAM" for both headers, the name on a player's
  // line, and "OTHERS:" on the closing line.
  for (int i = 0; i < 6; ++i) t2.push_back(Tokens(Line())[2]);
  EXPECT_EQ(t2, (std::vector<std::string>{"TEAM", "Alice", "Bob", "TEAM", "Carol", "OTHERS:"}));
}

TEST_F(ServerSimTest, TeamListingMayHaveAnEmptyFaction) {
  // A dash stands for a faction without players; its header is still printed, with no names under
  // it.
  Start("players APR - UFLL Carol,Dave\n");
  Send("net_GetPlayerListByTeam");
  EXPECT_EQ(Phrase(), "TEAM APR:");
  EXPECT_EQ(Phrase(), "TEAM UFLL:");
  EXPECT_EQ(Tokens(Line())[2], "Carol");
  EXPECT_EQ(Tokens(Line())[2], "Dave");
  EXPECT_EQ(Phrase(), "OTHERS:");
}

TEST_F(ServerSimTest, AnswersTheScoreListingWithTheScoreInToken4) {
  Start("scores APR Alice=10,Bob=3 UFLL Carol=7\n");
  Send("net_GetGameScoreStats");
  std::string header = Line();
  EXPECT_EQ(PhraseOf(header), 14) << header;
  // Declarators in one declaration are initialised from left to right, so a gets the first line
  // and b the second.
  std::vector<std::string> a = Tokens(Line()), b = Tokens(Line());
  EXPECT_EQ(a[2], "Alice");
  EXPECT_EQ(a[4], "10");
  EXPECT_EQ(b[2], "Bob");
  EXPECT_EQ(b[4], "3");
  EXPECT_EQ(Tokens(Line())[2], "TEAM");
  std::vector<std::string> c = Tokens(Line());
  EXPECT_EQ(c[2], "Carol");
  EXPECT_EQ(c[4], "7");
  EXPECT_EQ(Tokens(Line())[2], "OTHERS:");
}

TEST_F(ServerSimTest, TakesOtherCommandsSilentlyAndLogsEveryCommand) {
  Start("end\n");
  Send("say Welcome Alice");
  Send("tell Alice your rank is 3");
  Send("SetSetting map_cycle \"Snow Pass\"");
  Send("net_KickClient Bob");
  Send("");
  Send("net_GetCurrentMapName");
  // Waiting for this answer also lets the simulator work through the commands before it, so the
  // log can be compared straight away.
  EXPECT_EQ(PhraseOf(Line()), 13);  // the first line out is the map answer
  EXPECT_EQ(CommandLog(),
            "say Welcome Alice\n"
            "tell Alice your rank is 3\n"
            "SetSetting map_cycle \"Snow Pass\"\n"
            "net_KickClient Bob\n"
            "\n"
            "net_GetCurrentMapName\n");
}

TEST_F(ServerSimTest, AnswersCommandsWhileTheScriptSleeps) {
  Start("sleep 3000\nline woke\n");
  Send("net_GetCurrentMapName");
  // The limit is half of the script's sleep, so an answer held back until the script wakes would
  // come too late.
  std::optional<std::string> line = reader_.Next(milliseconds(1500));
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(PhraseOf(*line), 13);
}

TEST_F(ServerSimTest, SilentMapStopsOnlyTheMapAnswer) {
  Start("silent-map\nplayers APR Alice UFLL -\n");
  Send("net_GetCurrentMapName");
  // Sent second on purpose: a map answer would have to come ahead of the listing, so the first
  // line read shows its absence without waiting for a time limit.
  Send("net_GetPlayerListByTeam");
  EXPECT_EQ(Phrase(), "TEAM APR:");  // no map line before the listing
  EXPECT_EQ(Tokens(Line())[2], "Alice");
  EXPECT_EQ(CommandLog(), "net_GetCurrentMapName\nnet_GetPlayerListByTeam\n");
}

TEST_F(ServerSimTest, WaitCommandHoldsTheScriptUntilTheCommandArrives) {
  // The star matches the rest of the command, so "net_KickClient Bob" releases the script and "say
  // not yet" does not.
  Start("line before\nwait-command net_KickClient *\nline after\n");
  EXPECT_EQ(Line(), "before");
  Send("say not yet");
  EXPECT_FALSE(reader_.Next(milliseconds(300)).has_value());
  Send("net_KickClient Bob");
  EXPECT_EQ(Line(), "after");
}

TEST_F(ServerSimTest, CrashExitsWithTheGivenCode) {
  Start("line going down\ncrash 3\nline never\n");
  EXPECT_EQ(Line(), "going down");
  // Fatal, since the exit status means something only once the process has ended.
  ASSERT_TRUE(WaitForExit());
  EXPECT_EQ(child_.ExitStatus(), 3);
  EXPECT_FALSE(reader_.Next(milliseconds(100)).has_value());
}

TEST_F(ServerSimTest, FreezeStopsReadingAndAnsweringButKeepsRunning) {
  Start("line frozen\nfreeze\nline never\n");
  EXPECT_EQ(Line(), "frozen");
  // The write succeeds although the frozen simulator does not read it, so kWritten is no sign that
  // a command was taken. The empty log at the end shows that it was not.
  EXPECT_EQ(child_.WriteStdin("net_GetCurrentMapName\n"), WriteStatus::kWritten);
  EXPECT_FALSE(reader_.Next(milliseconds(300)).has_value());
  // Nothing reads the input any more: it fills up and a write gives up.
  EXPECT_EQ(child_.WriteStdin(std::string(1 << 20, 'x'), milliseconds(200)), WriteStatus::kTimedOut);
  // Tells a freeze from a crash, which would be just as silent.
  EXPECT_TRUE(child_.IsRunning());
  EXPECT_EQ(CommandLog(), "");
}

TEST(ServerSimInputTest, EndsWhenItsInputCloses) {
  // The input is a shell pipe that closes after one command; without a
  // scenario the demo would run forever if the end of input were missed.
  unsetenv("TVN_SIM_SCENARIO");
  platform::ChildProcess shell;
  std::string error;
  // The word after the script becomes $0, so the simulator's path needs no quoting inside the
  // script text. $? is the status of the last command in the pipe, which is the simulator and not
  // printf.
  ASSERT_TRUE(shell.Start({"/bin/sh", "-c",
                           "printf 'net_GetCurrentMapName\\n' | TVN_SIM_DEMO_PACE_MS=100 \"$0\" "
                           "-dedicated x.cfg -noredirectstdin; echo rc=$?",
                           platform::JoinPath(BinDir(), "tvn_server_sim")},
                          &error))
      << error;
  LineReader reader(shell);
  std::optional<std::string> line;
  bool answered = false;
  // rfind with position 0 tests for a prefix. The loop ends at the shell's "rc=" line, or with an
  // empty optional when no line came in time, which the assertion below reports.
  while ((line = reader.Next()) && line->rfind("rc=", 0) != 0) {
    if (PhraseOf(*line) == 13) answered = true;
  }
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "rc=0");
  EXPECT_TRUE(answered);
}

TEST_F(ServerSimTest, RejectsABadScript) {
  // The first directive is valid. That its text is not printed shows the whole script is checked
  // before any of it runs.
  Start("line fine\nbogus directive\n");
  ASSERT_TRUE(WaitForExit());
  EXPECT_EQ(child_.ExitStatus(), 2);
  EXPECT_FALSE(reader_.Next(milliseconds(100)).has_value());  // nothing ran
}

TEST_F(ServerSimTest, DemoSpeaksEveryPhraseAndAnswers) {
  // An empty scenario selects the demo, and the small pace keeps the run short.
  Start("", "2");
  std::set<int> seen;
  const std::set<int> wanted = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16};
  bool asked = false;
  std::string config_line;
  // Checked between lines; a single read can add its own five seconds to it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (seen != wanted && std::chrono::steady_clock::now() < deadline) {
    std::optional<std::string> line = reader_.Next();
    ASSERT_TRUE(line.has_value());
    if (line->find("Reading configuration") != std::string::npos) config_line = *line;
    seen.insert(PhraseOf(*line));
    // PhraseOf gives 0 for lines it does not recognise; left in, it would keep seen from ever
    // equalling wanted.
    seen.erase(0);
    // The queries go out once, after the match has started, and their replies are read by this
    // same loop among the demo's own lines.
    if (!asked && seen.count(7) != 0) {
      Send("net_GetCurrentMapName");
      Send("net_GetPlayerListByTeam");
      asked = true;
    }
  }
  EXPECT_EQ(seen, wanted);
  EXPECT_NE(config_line.find("/srv/Demo.scg.cfg"), std::string::npos) << config_line;
}

// The configuration copy a test reads back, waiting up to five seconds for it.
std::optional<std::string> WaitForFile(const std::string& path) {
  // Returns the contents of the first read that succeeds, so the comparison relies on the copy
  // appearing whole under its name.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string contents, error;
    if (platform::ReadWholeFile(path, &contents, &error)) return contents;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return std::nullopt;
}

TEST(ServerSimConfigTest, CopiesTheConfigurationItWasStartedWithByteForByte) {
  TempDir dir;
  // The blank in the name checks that the path reaches the simulator as one argument.
  const std::string cfg = platform::JoinPath(dir.path(), "My Config.scg.cfg");
  const std::string copy = platform::JoinPath(dir.path(), "copy.cfg");
  // A control byte and carriage returns, which text handling could change. The hex escape stops at
  // "V" because that is not a hex digit; a following letter from a to f would become part of it.
  const std::string bytes = "SetSetting server_name \x01Velvet\r\nSetSetting waitready 51\r\n";
  std::string error;
  ASSERT_TRUE(platform::WriteWholeFile(cfg, bytes, &error)) << error;
  ASSERT_TRUE(platform::WriteWholeFile(platform::JoinPath(dir.path(), "s.txt"), "end\n", &error)) << error;
  setenv("TVN_SIM_SCENARIO", platform::JoinPath(dir.path(), "s.txt").c_str(), 1);
  setenv("TVN_SIM_CONFIG_COPY", copy.c_str(), 1);
  platform::ChildProcess child;
  // Kept in a variable so that both settings are removed before the assertion can leave the test.
  // The child already has its environment by then.
  const bool started =
      child.Start({platform::JoinPath(BinDir(), "tvn_server_sim"), "-dedicated", cfg, "-noredirectstdin"}, &error);
  unsetenv("TVN_SIM_CONFIG_COPY");
  unsetenv("TVN_SIM_SCENARIO");
  ASSERT_TRUE(started) << error;
  EXPECT_EQ(WaitForFile(copy).value_or("<no copy>"), bytes);
  struct stat info {};
  ASSERT_EQ(stat(copy.c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The simulator goes on running after "end", so the test has to stop it.
  child.Terminate();
}

TEST(ServerSimConfigTest, AMissingConfigurationLeavesNoCopy) {
  TempDir dir;
  const std::string copy = platform::JoinPath(dir.path(), "copy.cfg");
  std::string error;
  // The "ready" line gives the test a point to wait for; without it, a missing copy could merely
  // mean that it had not been written yet.
  ASSERT_TRUE(platform::WriteWholeFile(platform::JoinPath(dir.path(), "s.txt"), "line ready\nend\n", &error));
  setenv("TVN_SIM_SCENARIO", platform::JoinPath(dir.path(), "s.txt").c_str(), 1);
  setenv("TVN_SIM_CONFIG_COPY", copy.c_str(), 1);
  platform::ChildProcess child;
  const bool started = child.Start({platform::JoinPath(BinDir(), "tvn_server_sim"), "-dedicated",
                                    platform::JoinPath(dir.path(), "gone.cfg"), "-noredirectstdin"},
                                   &error);
  unsetenv("TVN_SIM_CONFIG_COPY");
  unsetenv("TVN_SIM_SCENARIO");
  ASSERT_TRUE(started) << error;
  LineReader reader(child);
  EXPECT_EQ(reader.Next().value_or("<no line>"), "ready");  // the copy step is over by now
  EXPECT_FALSE(platform::FileExists(copy));
  child.Terminate();
}

}  // namespace
}  // namespace tools_test
