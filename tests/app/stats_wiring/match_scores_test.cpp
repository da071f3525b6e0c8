// The end-of-match score listing through the real console parser: the
// leader places it awards, and none in Death Match or for a short listing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/stats_wiring/statistics_console.h"

namespace app::testing {
namespace {

using Lines = std::vector<std::string>;

struct Score {
  std::string name;
  int score;
};

// The server's answer to the score request: APR's players, then UFLL's.
Lines ScoreListing(const std::vector<Score>& apr, const std::vector<Score>& ufll) {
  // All three headings are written even when a faction has no players. The order within a list
  // matters, because equal scores are placed in listing order.
  Lines lines{"TEAM APR:"};
  for (const Score& s : apr) lines.push_back(s.name + " score: " + std::to_string(s.score));
  lines.push_back("TEAM UFLL:");
  for (const Score& s : ufll) lines.push_back(s.name + " score: " + std::to_string(s.score));
  lines.push_back("OTHERS:");
  return lines;
}

Lines ConnectAll(const std::vector<std::string>& names) {
  Lines lines;
  for (const std::string& name : names) lines.push_back(ConnectedLine(name));
  return lines;
}

// The order of connecting gives the record numbers 1 to 6, which the Death Match case expects back
// as teams "1" to "6".
const std::vector<std::string> kPlayers = {"A", "B", "C", "D", "E", "F"};

struct MatchCase {
  const char* name;
  int game_mode;  // 0: Death Match
  Lines listing;
  PlayerRecords changed;
  std::vector<std::string> commands;
};

// Each pair stands for three fields: {"Match", 1} gives TotalMatchLeader_1, CurrentMatchLeader_1
// and Week1MatchLeader_1. The value is "1" because every case starts with new records and ends one
// match.
RecordText Places(std::initializer_list<std::pair<const char*, int>> places) {
  RecordText fields;
  for (const auto& [group, place] : places) {
    const std::string n = std::to_string(place);
    fields[std::string("Total") + group + "Leader_" + n] = "1";
    fields[std::string("Current") + group + "Leader_" + n] = "1";
    fields[std::string("Week1") + group + "Leader_" + n] = "1";
  }
  return fields;
}

TEST(MatchScoresTest, MatchEndAwardsTheLeadersOfTheScoreListing) {
  const std::string asked = "net_GetGameScoreStats\n";
  const std::string said_at_end = "say \n";  // the match-end text is empty here
  // In the first case A 50, E 45 and C 40 take the match places, and APR ranks A, C, B. In the
  // second, Ghost's 9 uses up first place in the match and in APR although nobody is awarded it,
  // so A and B follow as 2 and 3, and C, also with 7, gets no match place. Ghost also counts
  // towards the six players needed.
  const std::vector<MatchCase> cases = {
      {"six players: three match places and three per faction", 1,
       ScoreListing({{"A", 50}, {"B", 10}, {"C", 40}}, {{"D", 30}, {"E", 45}, {"F", 5}}),
       {{"A", Places({{"Match", 1}, {"Team", 1}})},
        {"E", Places({{"Match", 2}, {"Team", 1}})},
        {"C", Places({{"Match", 3}, {"Team", 2}})},
        {"B", Places({{"Team", 3}})},
        {"D", Places({{"Team", 2}})},
        {"F", Places({{"Team", 3}})}},
       {said_at_end, asked}},
      {"equal scores in listing order; a name without a record is skipped", 1,
       ScoreListing({{"A", 7}, {"Ghost", 9}, {"B", 7}}, {{"C", 7}, {"D", 1}, {"E", 0}}),
       {{"A", Places({{"Match", 2}, {"Team", 2}})},
        {"B", Places({{"Match", 3}, {"Team", 3}})},
        {"C", Places({{"Team", 1}})},
        {"D", Places({{"Team", 2}})},
        {"E", Places({{"Team", 3}})}},
       {said_at_end, asked}},
      {"fewer than three in a faction: only its players are placed", 1,
       ScoreListing({{"A", 1}}, {{"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}, {"F", 6}}),
       {{"A", Places({{"Team", 1}})},
        {"F", Places({{"Match", 1}, {"Team", 1}})},
        {"E", Places({{"Match", 2}, {"Team", 2}})},
        {"D", Places({{"Match", 3}, {"Team", 3}})}},
       {said_at_end, asked}},
      {"five players: nothing is awarded", 1, ScoreListing({{"A", 9}, {"B", 8}}, {{"C", 7}, {"D", 6}, {"E", 5}}),
       {}, {said_at_end, asked}},
      // Death Match asks for no scores, so the listing is a team listing.
      {"Death Match: no score request and no award", 0,
       ScoreListing({{"A", 50}, {"B", 10}, {"C", 40}}, {{"D", 30}, {"E", 45}, {"F", 5}}),
       {{"A", {{"Team", "1"}}}, {"B", {{"Team", "2"}}}, {"C", {{"Team", "3"}}}, {"D", {{"Team", "4"}}},
        {"E", {{"Team", "5"}}}, {"F", {{"Team", "6"}}}},
       {said_at_end}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    StatisticsConsole console;
    // 20 ticks let the welcomes go out now, so that they are not mixed with the commands of the
    // match end.
    console.Feed(ConnectAll(kPlayers), 20);
    // Set before the match end is fed, since the mode decides there whether scores are requested.
    console.Ui().game_mode = c.game_mode;
    const PlayerRecords before = console.Records();
    console.TakeCommands();

    // The match end must come first: its score request makes the lines after it count as scores.
    // Without the request the same lines are read as a team listing.
    Lines lines{"Game message: Match ended!"};
    lines.insert(lines.end(), c.listing.begin(), c.listing.end());
    console.Feed(lines);

    EXPECT_EQ(ChangedFields(before, console.Records()), c.changed);
    EXPECT_EQ(console.TakeCommands(), c.commands);
  }
}

}  // namespace
}  // namespace app::testing
