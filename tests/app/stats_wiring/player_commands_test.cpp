// The players' "pc-" commands through the real console parser: each case
// has a player ask once and compares the tell lines the server received.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/player_database.h"
#include "tests/app/stats_wiring/statistics_console.h"

namespace app::testing {
namespace {

using Lines = std::vector<std::string>;

// One connect as a list of lines, so the constructor can append it to its batch.
Lines Connect(const std::string& name) { return {ConnectedLine(name)}; }

// The server receives each answer as one line ending in a newline, and the tests compare it whole.
std::string Tell(const std::string& text) { return "tell " + text + "\n"; }

const std::string kQuoted = "O'Neil";
// Between single quotes this name would read as 'x'or'1'='1', a condition true for each record.
// The 11 kills stored under it show that the answer comes from its own record.
const std::string kSyntax = "x'or'1'='1";

// Top, Alpha, Beta and Low online, ranked by weekly kills 30, 20, 20, 5
// (Alpha before Beta among the equal); Gone known but offline; the
// hostile names online.
class RankedConsole : public StatisticsConsole {
 public:
  RankedConsole() {
    Lines lines;
    // The 40-letter name is expected to be known by its first 32 letters, so a speaker of 127
    // letters finds the same record.
    for (const std::string& name : {std::string("Top"), std::string("Alpha"), std::string("Beta"),
                                     std::string("Low"), std::string("Gone"), kQuoted, kSyntax, std::string(40, 'L')}) {
      Lines connect = Connect(name);
      lines.insert(lines.end(), connect.begin(), connect.end());
    }
    lines.push_back("Game message: Gone disconnected");
    // Eight connects and one disconnect need to be worked off before the first Store, which throws
    // when a name has no record.
    Feed(lines, 20);
    Store("Top", {{"WeeklyTotalKills", "30"}});
    // Each period has its own numbers, so a command reading the wrong one shows: 3/2 gives 1.500,
    // 20/8 gives 2.500 and 2/3 gives 0.667.
    Store("Alpha", {{"WeeklyTotalKills", "20"}, {"WeeklyTotalDeaths", "8"}, {"WeeklyTotalSuicides", "1"},
                    {"CurrentSessionKills", "3"}, {"CurrentSessionDeaths", "2"}, {"CurrentSessionSuicides", "4"},
                    {"TotalKills", "2"}, {"TotalDeaths", "3"}, {"TotalSuicides", "-4"}});
    Store("Beta", {{"WeeklyTotalKills", "20"}, {"CurrentSessionKills", "3"}});
    Store("Low", {{"WeeklyTotalKills", "5"}});
    // These kills would show up in a tell if an offline player were answered.
    Store("Gone", {{"TotalKills", "9"}});
    Store(kSyntax, {{"TotalKills", "11"}});
    // Drops what the connects made the server receive, so the first case starts from an empty
    // list.
    TakeCommands();
  }
};

TEST(PlayerCommandsTest, EachCommandAnswersTheSpeakerWithOneTell) {
  // The expected distances are differences of weekly kills between neighbours: Alpha needs 30 - 20
  // = 10 to move up, Low 20 - 5 = 15, and Low's follower 5 - 0 = 5. An empty list means that no
  // tell may be sent.
  const struct {
    std::string speaker;
    std::string said;
    std::vector<std::string> commands;
  } cases[] = {
      {"Alpha", "pc-ckill", {Tell("Alpha Current Kills= 3")}},
      {"Alpha", "pc-cdeath", {Tell("Alpha Current Deaths= 2")}},
      {"Alpha", "pc-csuicide", {Tell("Alpha Current Suicides= 4")}},
      {"Alpha", "pc-ckdr", {Tell("Alpha Current K/D= 1.500")}},
      {"Beta", "pc-ckdr", {Tell("Beta Current K/D= 0.000")}},  // 3 kills, no deaths
      {"Alpha", "pc-wkill", {Tell("Alpha (6)Week Kills= 20")}},
      {"Alpha", "pc-wdeath", {Tell("Alpha (6)Week Deaths= 8")}},
      {"Alpha", "pc-wsuicide", {Tell("Alpha (6)Week Suicides= 1")}},
      {"Alpha", "pc-wkdr", {Tell("Alpha (6)Week K/D= 2.500")}},
      {"Alpha", "pc-tkill", {Tell("Alpha Total Kills= 2")}},
      {"Alpha", "pc-tdeath", {Tell("Alpha Total Deaths= 3")}},
      {"Alpha", "pc-tsuicide", {Tell("Alpha Total Suicides= -4")}},
      {"Alpha", "pc-tkdr", {Tell("Alpha Total K/D= 0.667")}},
      {"Alpha", "pc-ckill and more words", {Tell("Alpha Current Kills= 3")}},
      {"Alpha", "pc-up", {Tell("Alpha Kills to move up= 10")}},
      {"Beta", "pc-up", {Tell("Beta Kills to move up= 0")}},  // equal kills next to each other
      {"Low", "pc-up", {Tell("Low Kills to move up= 15")}},
      {"Top", "pc-up", {}},  // nobody above
      {"Top", "pc-down", {Tell("Top Next player needs= 10")}},
      {"Beta", "pc-down", {Tell("Beta Next player needs= 15")}},
      {"Low", "pc-down", {Tell("Low Next player needs= 5")}},  // above the players with no weekly kills
      {"Alpha", "PC-CKILL", {}},
      {"Alpha", "pc-Ckill", {}},
      {"Alpha", "pc-ckill!", {}},
      {"Alpha", "hello pc-ckill", {}},
      {"Alpha", "pc-", {}},
      {"Gone", "pc-tkill", {}},    // known, but not online
      {"Nobody", "pc-tkill", {}},  // no record
      {kSyntax, "pc-tkill", {Tell(kSyntax + " Total Kills= 11")}},
      {kQuoted, "pc-tkill", {Tell(kQuoted + " Total Kills= 0")}},
      {std::string(127, 'L'), "pc-tkill", {Tell(std::string(32, 'L') + " Total Kills= 0")}},
      {"Alpha'or'1'='1", "pc-tkill", {}},
  };
  RankedConsole console;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speaker + ": " + c.said);
    // Feed runs a single tick here, so the answer has to come in the same tick as the question.
    // TakeCommands then empties the list for the next case on this shared console.
    console.Feed({ChatLine(c.speaker, c.said)});
    EXPECT_EQ(console.TakeCommands(), c.commands);
  }
}

TEST(PlayerCommandsTest, RankingCommandsLeaveTheThirdConnectionUnfilteredWithoutIndex) {
  RankedConsole console;
  qbx::TQBXTable& walks = console.Statistics().Database().QBXTable3;
  for (const char* said : {"pc-up", "pc-down"}) {
    // Top has nobody above, so its pc-up covers the path that ends without an answer; the table
    // must be restored there too.
    for (const char* speaker : {"Top", "Low", "Alpha"}) {
      SCOPED_TRACE(std::string(speaker) + ": " + said);
      // A match end leaves the connection filtered to the players online then.
      console.Feed({"Game message: Match ended!", ChatLine(speaker, said)});
      // Filter text can remain while filtering is off, so the switch and the text are checked
      // separately.
      EXPECT_FALSE(walks.Filtered());
      EXPECT_EQ(walks.Filter(), "");
      EXPECT_EQ(walks.IndexName(), "");
    }
  }
}

TEST(PlayerCommandsTest, RatioUsesTheFormatSettingsSeparator) {
  platform::FormatSettings comma;
  comma.decimal_separator = ',';
  // Installed before the console is built and taken out with nullptr while comma still exists, so
  // later tests do not format with it.
  platform::InstallFormatSettings(&comma);
  RankedConsole console;
  console.Feed({ChatLine("Alpha", "pc-ckdr")});
  platform::InstallFormatSettings(nullptr);
  EXPECT_EQ(console.TakeCommands(), std::vector<std::string>{Tell("Alpha Current K/D= 1,500")});
}

}  // namespace
}  // namespace app::testing
