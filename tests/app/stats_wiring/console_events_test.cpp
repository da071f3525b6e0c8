// Console events through the real parser into the player database: each
// case feeds a few console lines and compares the fields that changed in
// the touched records and the commands the server received.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataset_base/field.h"
#include "stats/player_database.h"
#include "tests/app/stats_wiring/statistics_console.h"

namespace app::testing {
namespace {

using Lines = std::vector<std::string>;

// The console lines of a player's connection: the accepted address, the
// join with account and peer number, the connect.
Lines ConnectLines(const std::string& name, const std::string& ip = "10.1.2.3",
                   const std::string& account = "5551234", int peer = 12345) {
  return {"SessionManager accepting new connection from " + ip + ":3074",
          "Client joined " + name + " " + account + ", x PeerId: 7 Seq: " + std::to_string(peer) + ", more",
          "Game message: " + name + " connected to the server."};
}

// Keeps the parts in the order given, which is the order they are fed in, so a player's connect
// has to stand before the lines that rely on that player.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A name belongs to the heading above it: Alpha is in APR and Beta in UFLL, so a kill between them
// counts for Alpha.
const Lines kTeamsApart = {"TEAM APR:", "Alpha 1 2", "TEAM UFLL:", "Beta 3 4", "OTHERS:"};
// Both names stand under APR and the UFLL heading has none, so the same kill line becomes a team
// kill.
const Lines kTeamsTogether = {"TEAM APR:", "Alpha 1 2", "Beta 3 4", "TEAM UFLL:", "OTHERS:"};
const Lines kAlphaAndBeta = Join({ConnectLines("Alpha"), ConnectLines("Beta", "10.1.2.4", "42", 7)});

// The line feed belongs to the expected text because commands are compared whole.
std::string Say(const std::string& text) { return "say " + text + "\n"; }

// One row of the table. Setup and prepare bring the console into a state, then a snapshot is
// taken, and only what lines and ticks do after it is compared with changed and commands.
struct EventCase {
  const char* name;
  Lines setup;  // fed first, effects not compared
  // May be left empty. What it alters is already in the snapshot, so it must not be listed in
  // changed.
  std::function<void(StatisticsConsole&)> prepare;
  Lines lines;
  int ticks;  // ticks after the lines
  // Lists the differing fields and nothing else: a field that changes without being listed fails
  // the case, and an empty map demands that no record changes.
  PlayerRecords changed;
  std::vector<std::string> commands;
};

TEST(ConsoleEventsTest, LinesInRecordsAndCommandsOut) {
  const std::string ban_kick_alpha_2 = "net_KickClient Alpha\n";
  // Tick counts decide what a case can see. A welcome is due 17 ticks after the connect, so 18
  // ticks show it, or prove that a banned player gets none; a case with 1 tick ends before it. In
  // the third team kill case the first two kills bring a warning text each, the third brings the
  // ban texts instead, and 3 ticks leave room for the kick. Beta's deaths count in a team kill,
  // Alpha's kills do not.
  const std::vector<EventCase> cases = {
      {"a new player gets a record and a welcome 17 ticks later", {}, {}, ConnectLines("Alpha"), 18,
       {{"Alpha", {{"ID", "1"}, {"PlayerName", "Alpha"}, {"PlayerIP", "10.1.2.3"},
                   {"PlayerAccountNumber", "5551234"}, {"TimesLoggedOn", "1"},
                   {"LastTimeLoggedOn", "1000000000"}}}},
       {Say(std::string("Alpha") + GameTexts::kWelcome)}},
      {"a known player's connect is counted with the console's values",
       Join({ConnectLines("Alpha"), {"Game message: Alpha disconnected"}}), {},
       ConnectLines("Alpha", "10.9.9.9", "777", 999), 18,
       {{"Alpha", {{"PlayerIP", "10.9.9.9"}, {"PlayerID", "999"}, {"PlayerAccountNumber", "777"},
                   {"TimesLoggedOn", "2"}}}},
       {Say(std::string("Alpha") + GameTexts::kWelcome)}},
      {"a kill between opponents", Join({kAlphaAndBeta, kTeamsApart}), {},
       {"Game message: Alpha killed Beta."}, 1,
       {{"Alpha", {{"CurrentSessionKills", "1"}, {"TotalKills", "1"}, {"Week1Kills", "1"}}},
        {"Beta", {{"CurrentSessionDeaths", "1"}, {"TotalDeaths", "1"}, {"Week1Deaths", "1"}}}},
       {}},
      {"a team kill is warned at once", Join({kAlphaAndBeta, kTeamsTogether}), {},
       {"Game message: Alpha killed Beta."}, 1,
       {{"Alpha", {{"CurrentMatchWarnings", "1"}, {"TotalWarnings", "1"}, {"CurrentMatchTeamKills", "1"},
                   {"TotalTeamKills", "1"}}},
        {"Beta", {{"CurrentSessionDeaths", "1"}, {"TotalDeaths", "1"}, {"Week1Deaths", "1"}}}},
       {Say(std::string("Alpha") + GameTexts::kTeamKill)}},
      {"the third team kill with two online bans, said and kicked two ticks later",
       Join({kAlphaAndBeta, kTeamsTogether}), {},
       {"Game message: Alpha killed Beta.", "Game message: Alpha killed Beta.",
        "Game message: Alpha killed Beta."}, 3,
       {{"Alpha", {{"CurrentMatchWarnings", "3"}, {"TotalWarnings", "3"}, {"CurrentMatchTeamKills", "3"},
                   {"TotalTeamKills", "3"}, {"BanStatus", "2"}, {"TotalBans", "1"},
                   {"BanReason", "Team Killing"}}},
        {"Beta", {{"CurrentSessionDeaths", "3"}, {"TotalDeaths", "3"}, {"Week1Deaths", "3"}}}},
       {Say(std::string("Alpha") + GameTexts::kTeamKill), Say(std::string("Alpha") + GameTexts::kTeamKill),
        Say(std::string("Alpha") + GameTexts::kBan1 + "Team Killing"),
        Say(std::string(GameTexts::kBan2) + "2" + GameTexts::kBan3), ban_kick_alpha_2}},
      {"Death Match: teams are record numbers and nobody is a team mate", kAlphaAndBeta,
       [](StatisticsConsole& console) { console.Ui().game_mode = 0; },
       Join({kTeamsTogether, {"Game message: Alpha killed Beta."}}), 1,
       {{"Alpha", {{"Team", "1"}, {"CurrentSessionKills", "1"}, {"TotalKills", "1"}, {"Week1Kills", "1"}}},
        {"Beta", {{"Team", "2"}, {"CurrentSessionDeaths", "1"}, {"TotalDeaths", "1"}, {"Week1Deaths", "1"}}}},
       {}},
      {"a suicide", ConnectLines("Alpha"), {}, {"Game message: Alpha committed suicide."}, 1,
       {{"Alpha", {{"CurrentSessionSuicides", "1"}, {"TotalSuicides", "1"}, {"Week1Suicides", "1"}}}}, {}},
      {"a banned word in chat is warned", ConnectLines("Alpha"),
       [](StatisticsConsole& console) { console.BannedWords() = {"darn"}; },
       {"Game message: Alpha (All): oh DARN it", "Game message: Alpha (All): darned, darn-it"}, 1,
       {{"Alpha", {{"CurrentMatchWarnings", "1"}, {"TotalWarnings", "1"}, {"BanReason", "Foul Langauge"}}}},
       {Say(std::string("Alpha") + GameTexts::kFoulLanguage)}},
      {"a disconnect clears the session, the match and the team",
       Join({kAlphaAndBeta, kTeamsApart, {"Game message: Alpha killed Beta."}}), {},
       {"Game message: Alpha disconnected"}, 1,
       {{"Alpha", {{"CurrentSessionKills", "0"}, {"Team", ""}}}}, {}},
      {"a banned player is kicked, not counted and not welcomed", ConnectLines("Alpha"),
       [](StatisticsConsole& console) {
         // The ban is stored while Alpha is online, so the lines of this case disconnect and
         // reconnect him to have it checked at the connect.
         console.Store("Alpha", {{"BanStatus", "3"}, {"BanReason", "Team Killing"}});
       },
       Join({{"Game message: Alpha disconnected"}, ConnectLines("Alpha")}), 18, {},
       {Say(std::string("Alpha") + GameTexts::kBan1 + "Team Killing"),
        Say(std::string(GameTexts::kBan2) + "3" + GameTexts::kBan3), ban_kick_alpha_2}},
      {"a name longer than the field is one player under its cut name", {}, {},
       Join({ConnectLines(std::string(40, 'L')), {"Game message: " + std::string(40, 'L') + " committed suicide."}}),
       1,
       {{std::string(32, 'L'), {{"ID", "1"}, {"PlayerName", std::string(32, 'L')}, {"PlayerIP", "10.1.2.3"},
                                {"PlayerAccountNumber", "5551234"}, {"TimesLoggedOn", "1"},
                                {"LastTimeLoggedOn", "1000000000"}, {"CurrentSessionSuicides", "1"},
                                {"TotalSuicides", "1"}, {"Week1Suicides", "1"}}}},
       {}},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new console for each case starts without players, which is why a first connect can expect
    // ID 1.
    StatisticsConsole console;
    // 20 ticks are more than the 17 a welcome waits, so the welcomes of the setup are sent here
    // and cannot turn up among the compared commands.
    console.Feed(c.setup, 20);
    // Calling an empty std::function throws, and most rows have none.
    if (c.prepare) c.prepare(console);
    // Has to come after prepare, otherwise a stored ban would be reported as a change made by the
    // console lines.
    PlayerRecords before = console.Records();
    // Called only to empty the list of commands left by the setup.
    console.TakeCommands();

    console.Feed(c.lines, c.ticks);

    EXPECT_EQ(ChangedFields(before, console.Records()), c.changed);
    EXPECT_EQ(console.TakeCommands(), c.commands);
  }
}

TEST(ConsoleEventsTest, MainGridShowsOnlyThePlayersOnlineWhateverTheirNames) {
  StatisticsConsole console;
  const std::string quoted = "O'Neil";
  // Quotes and an "or" inside a name would change the meaning of a filter that took the name over
  // unescaped; the grid must still treat it as one plain name.
  const std::string syntax = "x'or'1'='1";
  // The four share address, account and peer number, so only their names tell them apart.
  console.Feed(Join({ConnectLines("Alpha"), ConnectLines(quoted), ConnectLines(syntax), ConnectLines("Beta"),
                     {"Game message: Alpha disconnected"}}));
  EXPECT_EQ(console.GridNames(), (std::vector<std::string>{quoted, syntax, "Beta"}));
  console.Feed({"Game message: " + syntax + " disconnected"});
  EXPECT_EQ(console.GridNames(), (std::vector<std::string>{quoted, "Beta"}));

  // Without the filter the records of the two players who left show up again: two online and two
  // gone make 4.
  console.Supervision().ShowOnlyOnlineChanged(false);
  EXPECT_EQ(console.GridNames().size(), 4u);
  console.Supervision().ShowOnlyOnlineChanged(true);
  EXPECT_EQ(console.GridNames(), (std::vector<std::string>{quoted, "Beta"}));
}

TEST(ConsoleEventsTest, RecordLockedElsewhereIsNotedAndParsingGoesOnFiltered) {
  StatisticsConsole console;
  stats::PlayerDatabase& database = console.Statistics().Database();
  console.Feed(Join({kAlphaAndBeta, kTeamsApart}));
  // Another connection holds Beta's record in edit.
  qbx::TQBXTable& other = database.QBXTable3;
  // Unfiltered, so that finding Beta does not depend on which players this table currently shows.
  other.SetFiltered(false);
  ASSERT_TRUE(other.Locate("PlayerName", {host::Variant("Beta")}, 0));
  other.Edit();
  // Taken just before the two lines are fed. Three log lines must follow, at first, first + 1 and
  // first + 2, and the failure note is the last of them.
  const std::size_t first = console.Log().LineCount();

  console.Feed({"Game message: Alpha killed Beta.", "Game message: Alpha committed suicide."});

  ASSERT_EQ(console.Log().LineCount(), first + 3);
  // rfind with position 0 only matches at the start, so this checks the prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(console.Log().Line(first + 2).rfind("Player statistics failed in OnPlayerKilled: ", 0), 0u)
      << console.Log().Line(first + 2);
  // The failure must not leave the table unfiltered or in edit: the filter is on, its text is the
  // one for the online players, and the state is back to browsing.
  EXPECT_TRUE(database.QBXTable1.Filtered());
  EXPECT_EQ(database.QBXTable1.Filter(), console.Statistics().OnlineFilterText());
  EXPECT_EQ(database.QBXTable1.State(), host::dsBrowse);
  // Ends the edit on Beta's record before the records are read and more ticks run.
  other.Cancel();
  PlayerRecords records = console.Records();
  EXPECT_EQ(records["Alpha"]["TotalSuicides"], "1");  // the next line was parsed
  // The kill is dropped as a whole: Alpha's record was not the one held, yet he gets no kill
  // because Beta's death could not be written.
  EXPECT_EQ(records["Alpha"]["TotalKills"], "0");
  EXPECT_EQ(records["Beta"]["TotalDeaths"], "0");

  console.Feed({}, 3);  // nothing is parsed twice
  EXPECT_EQ(console.Records(), records);
  EXPECT_EQ(console.Log().LineCount(), first + 3);
}

// The field keeps seconds since 1970 while the grid shows a date: 1000000000 is 9 September 2001,
// 01:46:40 UTC. Both tables are checked, since each has field objects of its own.
TEST(ConsoleEventsTest, GridsShowTheLastConnectAsALocalDateAndTime) {
  StatisticsConsole console;  // its clock's local time is UTC
  console.Feed(ConnectLines("Alpha"));
  stats::PlayerDatabase& database = console.Statistics().Database();
  for (qbx::TQBXTable* table : {&database.QBXTable1, &database.QBXTable2}) {
    table->Refresh();
    ASSERT_TRUE(table->Locate("PlayerName", {host::Variant("Alpha")}, 0));
    EXPECT_EQ(table->FieldByName("LastTimeLoggedOn")->DisplayText(), "9/9/2001 1:46:40 AM");
    EXPECT_EQ(table->FieldByName("LastTimeLoggedOn")->AsLargeInt(), 1000000000);
  }
}

TEST(ConsoleEventsTest, AdministratorPasswordIsNeverShownInClear) {
  StatisticsConsole console;
  console.Feed(ConnectLines("Alpha"));
  console.Store("Alpha", {{"PlayerPassword", "s3cret"}});
  // The password is now in a chat line as well as in the record, so the saved log has to be
  // searched for it too.
  console.Feed({"Game message: Alpha (All): sa-pass s3cret"});

  stats::PlayerDatabase& database = console.Statistics().Database();
  for (qbx::TQBXTable* table : {&database.QBXTable1, &database.QBXTable2}) {
    table->Refresh();
    table->SetFiltered(false);
    ASSERT_TRUE(table->Locate("PlayerName", {host::Variant("Alpha")}, 0));
    // Only the display text is masked; AsString still returns the stored value to code that needs
    // it.
    EXPECT_EQ(table->FieldByName("PlayerPassword")->DisplayText(), "********");
    EXPECT_EQ(table->FieldByName("PlayerPassword")->AsString(), "s3cret");
    // Puts back the filter that was switched off above to find the record.
    table->SetFiltered(true);
  }
  std::string error;
  const std::string path = console.BaseDirectory() + "/saved.log";
  ASSERT_TRUE(console.Log().SaveAsRtf(path, &error)) << error;
  EXPECT_EQ(ReadFile(path).find("s3cret"), std::string::npos);
}


// True when the only control byte of a command is its closing line feed.
bool IsOneCleanLine(const std::string& command) {
  // Also guards the loop below and the call to back(), which is undefined on an empty string.
  if (command.empty() || command.back() != '\n') return false;
  for (std::size_t i = 0; i + 1 < command.size(); ++i) {
    // Where char is signed, bytes of UTF-8 letters are negative and would count as below 0x20
    // without this cast. A line feed inside the command is 0x0A and fails the test, so two
    // commands in one string are refused.
    const auto byte = static_cast<unsigned char>(command[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

TEST(ConsoleEventsTest, HostileNamesAreLiteralsAndReachTheServerWithoutControlBytes) {
  // U+FFFD in UTF-8, which replaces each control byte in a stored name: "Evil\rquit" is kept as
  // "Evil", the mark and "quit".
  const std::string mark = "\xEF\xBF\xBD";
  const std::string e_acute = "\xC3\xA9";
  std::string wide_200;
  // 100 letters of two bytes make 200 bytes. The cut at 32 bytes keeps 16 whole letters, so no
  // letter is split.
  for (int i = 0; i < 100; ++i) wide_200 += e_acute;
  const struct {
    const char* kind;
    std::string printed;
    std::string stored;
    bool addressable;  // the server can be told about this player by name
  } cases[] = {
      {"single quote", "O'Neil", "O'Neil", true},
      {"double quotes", "\"Q\"", "\"Q\"", true},
      {"brackets", "[Clan](x){y}", "[Clan](x){y}", true},
      {"star alone", "*", "*", true},
      {"prefix star", "Ch*", "Ch*", true},
      {"percent", "Ch%", "Ch%", true},
      {"question mark", "Ch?rlie", "Ch?rlie", true},
      {"filter syntax", "x'or'1'='1", "x'or'1'='1", true},
      {"carriage return", "Evil\rquit", "Evil" + mark + "quit", false},
      {"escape sequence", "Esc\x1B[2J", "Esc" + mark + "[2J", false},
      {"delete", "Del\x7F", "Del" + mark, false},
      {"tab", "Tab\tx", "Tab" + mark + "x", false},
      {"start of heading", "\x01x", mark + "x", false},
      {"200 bytes", std::string(200, 'N'), std::string(32, 'N'), true},
      {"UTF-8", "J\xC3\xBCrgen", "J\xC3\xBCrgen", true},
      {"200 bytes of UTF-8", wide_200, wide_200.substr(0, 32), true},
  };
  // One console serves all the names, so a name that worked as a pattern could reach another
  // player's record: "Ch*", "Ch%" and "Ch?rlie" would all fit Charlie.
  StatisticsConsole console;
  // Charlie is known but gone: no pattern of another name may bring him back.
  Lines setup = Join({ConnectLines("Charlie"), {"Game message: Charlie disconnected"}});
  std::vector<std::string> online;
  for (const auto& c : cases) {
    setup.push_back(ConnectedLine(c.printed));
    online.push_back(c.stored);
  }
  console.Feed(setup, 20);
  for (const std::string& command : console.TakeCommands()) EXPECT_TRUE(IsOneCleanLine(command)) << command;
  // The grid lists the names in the order of their connects, and Charlie must not be among them.
  EXPECT_EQ(console.GridNames(), online);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    console.Feed({ChatLine(c.printed, "pc-tkill")});
    EXPECT_EQ(console.TakeCommands(),
              c.addressable ? std::vector<std::string>{"tell " + c.stored + " Total Kills= 0\n"}
                            : std::vector<std::string>{});

    PlayerRecords before = console.Records();
    console.Feed({"Game message: " + c.printed + " committed suicide."});
    // Exactly one record may change, the one under the stored name; a "*" taken as a pattern would
    // hit somebody else.
    EXPECT_EQ(ChangedFields(before, console.Records()),
              (PlayerRecords{{c.stored, {{"CurrentSessionSuicides", "1"}, {"TotalSuicides", "1"},
                                         {"Week1Suicides", "1"}}}}));

    // A banned player is told and kicked by the name the server knows; a
    // marked name is told but never kicked.
    console.Store(c.stored, {{"BanStatus", "3"}, {"BanReason", "Team Killing"}});
    // The ban is checked at the connect, hence the disconnect first. The kick follows the texts by
    // two ticks, so 3 ticks are enough to see it.
    console.Feed({"Game message: " + c.printed + " disconnected", ConnectedLine(c.printed)}, 3);
    std::vector<std::string> expected = {Say(c.stored + GameTexts::kBan1 + "Team Killing"),
                                         Say(std::string(GameTexts::kBan2) + "3" + GameTexts::kBan3)};
    if (c.addressable) expected.push_back("net_KickClient " + c.stored + "\n");
    // Kept in a variable because taking the commands empties the list and they are needed twice.
    const std::vector<std::string> commands = console.TakeCommands();
    EXPECT_EQ(commands, expected);
    for (const std::string& command : commands) EXPECT_TRUE(IsOneCleanLine(command)) << command;
    // Lifts the ban so that this player does not stay banned while the remaining names run on the
    // same console.
    console.Store(c.stored, {{"BanStatus", "0"}});
  }
}

TEST(ConsoleEventsTest, CommandsFromTheOperatorsTextsCarryNoControlBytes) {
  StatisticsConsole console;
  // Here control bytes are dropped, not marked. Without its carriage return "net_EndMatch" is
  // glued to "hello" and stays part of the chat text instead of standing as a command of its own.
  console.Supervision().SendButtonClick("say hello\rnet_EndMatch\x1B[2J\x7F");
  config::WriteFixedText(console.Record().MatchEndText, "well\tplayed\x01");
  // The match end sends the operator's text first and then the score request, so three commands
  // are expected with the one from the button.
  console.Feed({"Game message: Match ended!"});
  EXPECT_EQ(console.TakeCommands(),
            (std::vector<std::string>{"say hellonet_EndMatch[2J\n", "say wellplayed\n", "net_GetGameScoreStats\n"}));
}

}  // namespace
}  // namespace app::testing
