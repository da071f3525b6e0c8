// The phrase table and the team and score listings.
#include "app/console/console_parser.h"

#include <functional>

#include "tests/app/console/supervisor_fixture.h"

namespace app::testing {
namespace {

// Launches the server with a known match-end text, so that each test starts with a running process
// whose commands and output it can inspect.
class ConsoleParserTest : public SupervisorFixture {
 protected:
  ConsoleParserTest() {
    // The match-end tests expect this text back as the command "say gg all".
    config::WriteFixedText(record.MatchEndText, "gg all");
    Launch();
  }
};

// One phrase and its full effect. The three call lists are compared whole, so an empty list
// demands that nothing was called; check looks at state or captions the lists cannot show and may
// be left empty.
struct PhraseCase {
  const char* name;
  std::vector<std::string> lines;  // without the stamp
  std::vector<std::string> stats_calls;
  std::vector<std::string> commands;
  std::vector<std::string> config_calls;
  std::function<void(ConsoleState&, RecordingUi&)> check;
};

// Runs every phrase through the same supervisor. Several cases expect no effect at all: anonymous
// players are not counted, a skip vote of 2 to 2 changes no map, and a doubled blank shifts the
// words so that a kill is not recognised.
TEST_F(ConsoleParserTest, PhraseTable) {
  const std::vector<PhraseCase> cases = {
      {"address", {"SessionManager accepting new connection from 10.1.2.3:3074"}, {}, {}, {},
       [](ConsoleState& s, RecordingUi&) { EXPECT_EQ(s.LastPlayerIp, "10.1.2.3"); }},
      {"address without port", {"SessionManager accepting new connection from 10.1.2.3"}, {}, {}, {},
       [](ConsoleState& s, RecordingUi&) { EXPECT_EQ(s.LastPlayerIp, "10.1.2.3"); }},
      {"client join", {"Client joined Alpha 5551234, x PeerId: 77 Seq: 12345, more"}, {}, {}, {},
       [](ConsoleState& s, RecordingUi&) {
         // The peer ID is taken from the number after "Seq:", without its comma, and not from the
         // 77 after "PeerId:".
         EXPECT_EQ(s.LastPeerId, 12345);
         EXPECT_EQ(s.LastAccountNumber, "5551234");
       }},
      {"client join without commas", {"Client joined Alpha 99 x PeerId: 77 Seq: abc"}, {}, {}, {},
       [](ConsoleState& s, RecordingUi&) {
         // "abc" is no number and gives 0 rather than an error or the previous case's 12345.
         EXPECT_EQ(s.LastPeerId, 0);
         EXPECT_EQ(s.LastAccountNumber, "99");
       }},
      {"connect", {"Game message: Alpha connected to the server."}, {"OnPlayerConnected(Alpha)"}, {}, {}, {}},
      {"anonymous connect", {"Game message: Anonymous connected to the server."}, {}, {}, {}, {}},
      {"joined match", {"Game message: Alpha joined the match."}, {}, {"net_GetPlayerListByTeam\n"}, {}, {}},
      {"disconnect", {"Game message: Alpha disconnected"}, {"OnPlayerDisconnected(Alpha)"}, {}, {}, {}},
      {"anonymous disconnect", {"Game message: Anonymous disconnected"}, {}, {}, {}, {}},
      {"kill", {"Game message: Alpha killed Beta."}, {"OnPlayerKilled(Alpha, Beta)"}, {}, {}, {}},
      {"match start", {"Game message: Match started!"}, {},
       {"net_GetCurrentMapName\n", "net_GetPlayerListByTeam\n"}, {},
       [](ConsoleState& s, RecordingUi&) { EXPECT_EQ(s.MatchSeconds, 0); }},
      {"suicide", {"Game message: Alpha committed suicide."}, {"OnPlayerSuicide(Alpha)"}, {}, {}, {}},
      {"chat", {"Game message: Alpha (All): pc-stats now"},
       {"CheckFoulLanguage(Alpha, 6)", "HandleAdminCommand(Alpha, 6)", "HandlePlayerCommand(Alpha, 6)"},
       {}, {}, {}},
      {"match end", {"Game message: Match ended!"}, {"ResetMatchCounters()"},
       {"say gg all\n", "net_GetGameScoreStats\n"}, {},
       [](ConsoleState& s, RecordingUi&) { EXPECT_EQ(s.ScoreStatsPending, 1); }},
      {"lobby", {"Game message: Entering lobby!"}, {}, {}, {"NextRandomMap()"}, {}},
      {"skip vote won", {"x x Alpha wants to skip map. Yes: 3 No: 2"}, {}, {}, {"NextRandomMap()"}, {}},
      {"skip vote tied", {"x x Alpha wants to skip map. Yes: 2 No: 2"}, {}, {}, {}, {}},
      {"map name", {"Current map name is Forest Outpost"}, {}, {}, {},
       [](ConsoleState& s, RecordingUi& ui) {
         // The four blanks at the end belong to the caption.
         EXPECT_EQ(ui.current_map, "Current Map: Forest Outpost    ");
         EXPECT_EQ(s.MapQueryPending, 0);
       }},
      {"online", {"Type is E_SESSION_TYPE_ONLINE"}, {}, {}, {},
       [](ConsoleState& s, RecordingUi&) { EXPECT_EQ(s.MapQueriesLeft, 1); }},
      {"shifted by double blank", {"Game message:  Alpha killed Beta."}, {}, {}, {}, {}},
      {"unknown", {"Something else entirely"}, {}, {}, {}, {}},
  };
  for (const PhraseCase& c : cases) {
    SCOPED_TRACE(c.name);
    stats.ClearCalls();
    config.ClearCalls();
    process->commands.clear();
    // Each preset differs from the value a case expects (0, 0 and 1 in this order), so a phrase
    // that fails to set its field cannot pass on a leftover.
    state().MapQueryPending = 1;
    state().MatchSeconds = 99;
    state().MapQueriesLeft = 0;
    for (const std::string& line : c.lines) log.AppendLine(Stamped(line));
    supervisor->ParseStep();
    // The log is not emptied between cases, so the index has to reach the end of a growing log,
    // which also shows that unknown lines are passed over.
    EXPECT_EQ(state().ParseIndex, static_cast<std::int32_t>(log.LineCount()));
    EXPECT_EQ(stats.Calls(), c.stats_calls);
    EXPECT_EQ(process->commands, c.commands);
    EXPECT_EQ(config.Calls(), c.config_calls);
    // Calling an empty std::function would throw.
    if (c.check) c.check(state(), ui);
    EXPECT_EQ(state().TokenTable.Token(0), "");  // emptied after every line
  }
}

TEST_F(ConsoleParserTest, MatchEndInDeathMatchRequestsNoScores) {
  // In this mode the match-end text is still said, but the score request is left out and no score
  // listing is awaited.
  ui.game_mode = 0;
  AddLines({Stamped("Game message: Match ended!")});
  supervisor->ParseStep();
  EXPECT_EQ(process->commands, std::vector<std::string>{"say gg all\n"});
  EXPECT_EQ(state().ScoreStatsPending, 0);
}

TEST_F(ConsoleParserTest, LongMapNameCaptionIsCutAt127Bytes) {
  // Uncut, the caption would hold 13 bytes of "Current Map: " and 201 of name, well past the
  // limit. The second check shows that the cut takes the end and leaves the start whole.
  std::string word(100, 'm');
  AddLines({Stamped("Current map name is " + word + " " + word)});
  supervisor->ParseStep();
  EXPECT_EQ(ui.current_map.size(), 127u);
  EXPECT_EQ(ui.current_map.rfind("Current Map: ", 0), 0u);
}

TEST_F(ConsoleParserTest, TeamListingSetsTeamsAndLeavesParsingAfterIt) {
  // With no score request pending, the headings open a team listing: each line's first word is a
  // player of the faction named last. "OTHERS:" closes it, so the suicide after it counts as an
  // ordinary event within the same step.
  AddLines({Stamped("TEAM APR:"), Stamped("Alpha 1 2"), Stamped("Beta 3 4"), Stamped("TEAM UFLL:"),
            Stamped("Gamma 5 6"), Stamped("OTHERS:"), Stamped("Game message: Delta committed suicide.")});
  supervisor->ParseStep();
  EXPECT_EQ(stats.Calls(), (std::vector<std::string>{"SetPlayerTeam(Alpha, APR)", "SetPlayerTeam(Beta, APR)",
                                                     "SetPlayerTeam(Gamma, UFLL)", "OnPlayerSuicide(Delta)"}));
  EXPECT_EQ(state().ParseIndex, 7);
}

TEST_F(ConsoleParserTest, TeamListingWithEmptyFirstFaction) {
  // A heading straight after a heading must switch the faction and not be read as a player called
  // "TEAM".
  AddLines({Stamped("TEAM APR:"), Stamped("TEAM UFLL:"), Stamped("Gamma 5 6"), Stamped("OTHERS:")});
  supervisor->ParseStep();
  EXPECT_EQ(stats.Calls(), std::vector<std::string>{"SetPlayerTeam(Gamma, UFLL)"});
}

TEST_F(ConsoleParserTest, ScoreListingAddsEntriesAndAwardsLeaders) {
  // The pending flag is what tells a score listing from a team listing, since both use the same
  // headings; with it set, no SetPlayerTeam call may appear.
  state().ScoreStatsPending = 1;
  AddLines({Stamped("TEAM APR:"), Stamped("Alpha x 10"), Stamped("TEAM UFLL:"), Stamped("Gamma x 7"),
            Stamped("OTHERS:")});
  supervisor->ParseStep();
  // The old list is cleared before the first entry, and the leaders are awarded only after the
  // last one, when both factions are in.
  EXPECT_EQ(stats.Calls(), (std::vector<std::string>{"ClearScoreList()", "AddScoreEntry(Alpha, APR, 10)",
                                                     "AddScoreEntry(Gamma, UFLL, 7)", "AwardLeaders()"}));
  // Cleared again, so that the next listing sets teams.
  EXPECT_EQ(state().ScoreStatsPending, 0);
}

TEST_F(ConsoleParserTest, ScoreListingPassesAtMostSixteenEntries) {
  state().ScoreStatsPending = 1;
  std::vector<std::string> lines = {Stamped("TEAM APR:")};
  // Twelve players a side make 24 entries. The limit of 16 spans both factions, so it is reached
  // inside the second one: 12 from the first and 4 from the second.
  for (int i = 0; i < 12; ++i) lines.push_back(Stamped("A" + std::to_string(i) + " x 1"));
  lines.push_back(Stamped("TEAM UFLL:"));
  for (int i = 0; i < 12; ++i) lines.push_back(Stamped("U" + std::to_string(i) + " x 1"));
  lines.push_back(Stamped("OTHERS:"));
  AddLines(lines);
  supervisor->ParseStep();
  EXPECT_EQ(stats.CountNamed("AddScoreEntry"), 16u);
  EXPECT_EQ(stats.CountOf("AwardLeaders()"), 1u);
  // The 8 entries over the limit are still consumed with the rest of the 27 lines; left behind,
  // they would be parsed again as ordinary lines.
  EXPECT_EQ(state().ParseIndex, static_cast<std::int32_t>(lines.size()));
}

TEST_F(ConsoleParserTest, ListingWaitsForLinesTheServerWritesSlowly) {
  // Only the heading is in the log when the step starts. The rest waits in the process's output,
  // so the listing has to fetch it while it runs.
  AddLines({Stamped("TEAM APR:")});
  // The rest arrives over several writes, one of them cut mid-line.
  process->Write(Stamped("Alpha 1 2\n"));
  process->Write(Stamped("TEAM UF"));
  process->Write("LL:\n");
  process->Write(Stamped("Gamma 5 6\n") + Stamped("OTHERS:\n"));
  supervisor->ParseStep();
  EXPECT_EQ(stats.Calls(), (std::vector<std::string>{"SetPlayerTeam(Alpha, APR)", "SetPlayerTeam(Gamma, UFLL)"}));
  EXPECT_EQ(state().ParseIndex, 5);
  // The two halves of the cut heading were joined into one log line before it was parsed.
  EXPECT_EQ(log.Line(2), Stamped("TEAM UFLL:"));
}

TEST_F(ConsoleParserTest, ListingWaitEndsWhenTheServerIsDown) {
  AddLines({Stamped("TEAM APR:"), Stamped("Alpha 1 2")});
  // With the process down and no output left, the listing ends without its "OTHERS:" and keeps the
  // team it has already set.
  process->running = false;
  supervisor->ParseStep();
  EXPECT_EQ(stats.Calls(), std::vector<std::string>{"SetPlayerTeam(Alpha, APR)"});
  // The line the listing waited for is parsed normally once it comes.
  EXPECT_EQ(state().ParseIndex, 2);
  AddLines({Stamped("Game message: Alpha committed suicide.")});
  supervisor->ParseStep();
  // The suicide line arrives after the listing was given up, so it must count as an event and not
  // as another player of the faction.
  EXPECT_EQ(stats.Calls().back(), "OnPlayerSuicide(Alpha)");
}

// The process still runs but writes nothing more. The step has to return by itself, with the
// heading consumed and no player touched.
TEST_F(ConsoleParserTest, ListingWaitEndsWhenALiveServerStaysSilent) {
  AddLines({Stamped("TEAM APR:")});
  supervisor->ParseStep();
  EXPECT_EQ(state().ParseIndex, 1);
  EXPECT_TRUE(stats.Calls().empty());
}

TEST_F(ConsoleParserTest, DeadServerStillDeliversItsLastListingLines) {
  AddLines({Stamped("TEAM APR:")});
  // Output written before the process went down is still read to its end, and the last line counts
  // although no line feed closes it. All 4 lines end up parsed.
  process->Write(Stamped("TEAM UFLL:\n") + Stamped("Gamma 1 1\n") + Stamped("OTHERS:"));  // no line feed
  process->running = false;
  supervisor->ParseStep();
  EXPECT_EQ(stats.Calls(), std::vector<std::string>{"SetPlayerTeam(Gamma, UFLL)"});
  EXPECT_EQ(state().ParseIndex, 4);
}

TEST_F(ConsoleParserTest, FailingStatisticsCallIsNotedAndParsingGoesOn) {
  // One call from each path: an event, a chat line, where two more handlers follow the failing
  // one, and a listing, which has to go on to its end.
  const std::vector<std::string> failing = {"OnPlayerKilled", "CheckFoulLanguage", "SetPlayerTeam"};
  for (const std::string& call : failing) {
    SCOPED_TRACE(call);
    stats.ClearCalls();
    stats.failing_call = call;
    // The log keeps growing over the three rounds, so positions are counted from here.
    const std::size_t first = log.LineCount();
    AddLines({Stamped("Game message: Alpha killed Beta."), Stamped("Game message: Alpha (All): hi"),
              Stamped("TEAM APR:"), Stamped("Alpha 1 2"), Stamped("TEAM UFLL:"), Stamped("OTHERS:"),
              Stamped("Game message: Delta committed suicide.")});
    supervisor->ParseStep();

    // Every event of the step ran once, the failing one too, and no line waits for a second parse.
    EXPECT_EQ(stats.Calls(),
              (std::vector<std::string>{"OnPlayerKilled(Alpha, Beta)", "CheckFoulLanguage(Alpha, 6)",
                                        "HandleAdminCommand(Alpha, 6)", "HandlePlayerCommand(Alpha, 6)",
                                        "SetPlayerTeam(Alpha, APR)", "OnPlayerSuicide(Delta)"}));
    // Seven lines were added and the failure note makes eight. An assertion, because the next
    // check reads that eighth line.
    ASSERT_EQ(log.LineCount(), first + 8);
    EXPECT_EQ(log.Line(first + 7), "Player statistics failed in " + call + ": " + call + " failed");
    // The step stops before the note, which was appended while it ran; the next step passes over
    // it.
    EXPECT_EQ(state().ParseIndex, static_cast<std::int32_t>(first + 7));

    // The note itself is no event.
    stats.ClearCalls();
    supervisor->ParseStep();
    EXPECT_EQ(stats.Calls(), std::vector<std::string>{});
    EXPECT_EQ(state().ParseIndex, static_cast<std::int32_t>(log.LineCount()));
  }
}

}  // namespace
}  // namespace app::testing
