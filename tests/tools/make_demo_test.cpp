// The demo working folder that run.sh starts the manager in.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "config/maps/standard_maps.h"
#include "config/record/config_record.h"
#include "config/server_file/server_config_file.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "tool_runner.h"

namespace tools_test {
namespace {

// Runs tvn_make_demo and returns its exit status (-1 when it did not end).
int MakeDemo(const std::string& workdir, const std::string& simulator) {
  platform::ChildProcess child;
  std::string error;
  // A tool that cannot be started gives the same -1 as one that overruns its time; the error text
  // is dropped.
  if (!child.Start({platform::JoinPath(BinDir(), "tvn_make_demo"), workdir, simulator}, &error)) return -1;
  // The steady clock keeps the ten-second limit independent of changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (child.IsRunning()) {
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child that ended without an exit status also counts as -1, so a caller that expects 0 fails
  // in each of these cases.
  return child.ExitStatus().value_or(-1);
}

// Resolves symbolic links, so that expected paths match the resolved ones found in the written
// files even when the temporary folder lies behind a link. A path that cannot be resolved, such as
// one that does not exist, comes back unchanged.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

TEST(MakeDemoTest, WritesAConfigurationThatStartsTheSimulator) {
  tvn::test_support::TemporaryFolder dir("tvn-tools");
  const std::string workdir = RealPath(dir.Text());
  const std::string simulator = platform::JoinPath(BinDir(), "tvn_server_sim");
  ASSERT_EQ(MakeDemo(workdir, simulator), 0);

  const std::string scg = platform::JoinPath(workdir, "Demo.scg");
  struct stat info {};
  ASSERT_EQ(stat(scg.c_str(), &info), 0);
  // The exact size is checked before loading, so a file cut short or grown shows up as such.
  EXPECT_EQ(info.st_size, 34212);

  auto record = std::make_unique<config::ConfigRecord>();
  std::string error;
  ASSERT_EQ(config::LoadConfigFile(scg, *record, &error), config::LoadResult::kLoaded) << error;
  EXPECT_EQ(config::ReadFixedText(record->ServerPath), RealPath(simulator));
  EXPECT_FALSE(config::ReadFixedText(record->MatchEndText).empty());
  EXPECT_FALSE(config::ReadFixedText(record->WelcomeText).empty());
  // Only the first automatic message is in use, with 120 seconds and a text; the loop below starts
  // at 1 to check that the others are at 0.
  EXPECT_EQ(record->AutoMessageSeconds[0], 120);
  EXPECT_FALSE(config::ReadFixedText(record->AutoMessageTexts[0]).empty());
  for (int k = 1; k < config::kAutoMessages; ++k) EXPECT_EQ(record->AutoMessageSeconds[k], 0);
  EXPECT_EQ(record->RestartSeconds, 60);
  EXPECT_EQ(record->RestartEvents[0], 1);
  EXPECT_EQ(record->RestartEvents[1], 0);
  EXPECT_EQ(record->RestartEvents[2], 0);
  for (int slot = 0; slot < config::kReportSlots; ++slot) EXPECT_EQ(record->ReportEnabled[slot], 0);

  // The server configuration file is the one the dialogs' writer makes.
  std::string cfg;
  ASSERT_TRUE(platform::ReadWholeFile(scg + ".cfg", &cfg, &error)) << error;
  // The text is made again from the loaded record, so the two files must agree: a setting that
  // reached only one of them makes the comparison fail.
  EXPECT_EQ(cfg, config::ServerConfigText(*record));
  EXPECT_EQ(config::ReadFixedText(record->LastCfgPath), scg + ".cfg");
}

TEST(MakeDemoTest, ChatTextsJoinTheirNamesAndNumbersAsSentencesAndMapsAreTheGames) {
  tvn::test_support::TemporaryFolder dir("tvn-tools");
  ASSERT_EQ(MakeDemo(dir.Text(), platform::JoinPath(BinDir(), "tvn_server_sim")), 0);
  auto record = std::make_unique<config::ConfigRecord>();
  std::string error;
  ASSERT_EQ(config::LoadConfigFile(platform::JoinPath(RealPath(dir.Text()), "Demo.scg"), *record, &error),
            config::LoadResult::kLoaded)
      << error;

  // Each text stands right after a name, a rank or the hours, or right before
  // a reason or the hours, as the manager puts the chat lines together.
  const auto starts_apart = [](const std::string& text) { return text.front() == ' ' || text.front() == ','; };
  // The two flags say what each end of a text must look like. BanText1 stands between two words,
  // so it must start with a space or comma and end with a space; BanText2 has nothing before it,
  // so it must not start with either.
  const struct {
    const char* field;
    std::string text;
    bool follows_a_word;
    bool precedes_a_word;
  } texts[] = {
      {"WelcomeText", config::ReadFixedText(record->WelcomeText), true, false},
      {"RankText", config::ReadFixedText(record->RankText), true, false},
      {"BanText1", config::ReadFixedText(record->BanText1), true, true},
      {"BanText2", config::ReadFixedText(record->BanText2), false, true},
      {"BanText3", config::ReadFixedText(record->BanText3), true, false},
      {"TeamKillText", config::ReadFixedText(record->TeamKillText), true, false},
      {"FoulLanguageText", config::ReadFixedText(record->FoulLanguageText), true, false},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.field);
    // front and back need a text that is not empty, and a single space would pass as both a proper
    // start and a proper end.
    ASSERT_GE(t.text.size(), 2u);
    // Comparing with the flag checks both directions: a missing gap fails, and so does a gap where
    // none belongs.
    EXPECT_EQ(starts_apart(t.text), t.follows_a_word) << '"' << t.text << '"';
    EXPECT_EQ(t.text.back() == ' ', t.precedes_a_word) << '"' << t.text << '"';
  }

  // With no maps the loop would check nothing and an empty cycle would equal an empty field, so at
  // least one is required.
  ASSERT_GT(record->MapCount, 0);
  std::string cycle;
  for (int i = 0; i < record->MapCount; ++i) {
    const std::string name = config::ReadFixedText(record->MapNames[i]);
    EXPECT_FALSE(config::IsCustomMapName(name)) << name << " is not a map of the game";
    // The semicolon goes in front of every name but the first, so three maps A, B and C give A;B;C
    // with none at the end.
    cycle += (cycle.empty() ? "" : ";") + name;
  }
  EXPECT_EQ(config::ReadFixedText(record->MapCycle), cycle);
}

TEST(MakeDemoTest, StartupFileNamesTheConfigurationWithTheXmlEscaped) {
  tvn::test_support::TemporaryFolder dir("tvn-tools");
  // Only the parent is resolved, as the demo folder does not exist yet and the tool has to create
  // it. Its name holds an ampersand and both angle brackets, the characters that need escaping in
  // XML text.
  const std::string workdir = platform::JoinPath(RealPath(dir.Text()), "demo & <co>");
  ASSERT_EQ(MakeDemo(workdir, platform::JoinPath(BinDir(), "tvn_server_sim")), 0);
  std::string xml, error;
  ASSERT_TRUE(platform::ReadWholeFile(platform::JoinPath(workdir, "startup.xml"), &xml, &error)) << error;
  const std::string escaped = RealPath(dir.Text()) + "/demo &amp; &lt;co&gt;/Demo.scg";
  // The whole file is compared, so its layout and line ends count as well as the escaped path.
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<properties>\n"
            "  <property component=\"LMDLabeledFileOpenEdit1\" name=\"Filename\">" + escaped +
                "</property>\n"
                "</properties>\n");
}

TEST(MakeDemoTest, TheDemoServerRunsFromItsConfiguration) {
  tvn::test_support::TemporaryFolder dir("tvn-tools");
  const std::string workdir = RealPath(dir.Text());
  ASSERT_EQ(MakeDemo(workdir, platform::JoinPath(BinDir(), "tvn_server_sim")), 0);
  auto record = std::make_unique<config::ConfigRecord>();
  std::string error;
  const std::string scg = platform::JoinPath(workdir, "Demo.scg");
  ASSERT_EQ(config::LoadConfigFile(scg, *record, &error), config::LoadResult::kLoaded) << error;

  // Started as the manager starts the game server.
  unsetenv("TVN_SIM_SCENARIO");
  // The variable is set before the start, since a running child does not see later changes to its
  // parent's environment. The final 1 replaces a value already set.
  setenv("TVN_SIM_DEMO_PACE_MS", "5", 1);
  platform::ChildProcess server;
  ASSERT_TRUE(server.Start({config::ReadFixedText(record->ServerPath), "-dedicated", scg + ".cfg",
                            "-noredirectstdin"},
                           &error))
      << error;
  LineReader reader(server);
  std::optional<std::string> line = reader.Next();
  // The line is dereferenced next, so the test must end here if the server printed nothing.
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(line->find("starting"), std::string::npos) << *line;
  // A missing second line becomes an empty string, in which the path is not found, so the check
  // fails without touching an empty optional.
  EXPECT_NE(reader.Next().value_or("").find(scg + ".cfg"), std::string::npos);
}

TEST(MakeDemoTest, WrongArgumentsAreRefused) {
  platform::ChildProcess child;
  std::string error;
  // The tool is started directly because MakeDemo passes both arguments each time; here it gets
  // neither the folder nor the simulator.
  ASSERT_TRUE(child.Start({platform::JoinPath(BinDir(), "tvn_make_demo")}, &error)) << error;
  while (child.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A child without an exit status fails this too, as an empty optional does not equal 2.
  EXPECT_EQ(child.ExitStatus(), 2);
}

}  // namespace
}  // namespace tools_test
