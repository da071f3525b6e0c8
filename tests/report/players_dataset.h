// A players dataset in memory with the fields the built-in report reads,
// for the report tests and the report benchmark.
#pragma once

#include <string>
#include <vector>

#include "dataset_base/field.h"
#include "tests/dataset_base/vector_dataset.h"

namespace report::testing {

struct Player {
  std::string name;
  int kills = 0;
  int deaths = 0;
  double ratio = 0;
  int suicides = 0;
};

// "Player1", "Player2"...: n players whose numbers differ from line to line.
inline std::vector<Player> NumberedPlayers(int count) {
  std::vector<Player> players;
  for (int i = 1; i <= count; ++i) {
    players.push_back({"Player" + std::to_string(i), count - i, i,
                       static_cast<double>(count - i) / i, i % 7});
  }
  return players;
}

// Open, holding the players in the order given, on the first of them.
class PlayersDataSet : public host::testing::VectorDataSet {
 public:
  explicit PlayersDataSet(const std::vector<Player>& players)
      : VectorDataSet({{"PlayerName", host::ftString, 40},
                       {"WeeklyTotalKills", host::ftInteger},
                       {"WeeklyTotalDeaths", host::ftInteger},
                       {"WeeklyKDRatio", host::ftFloat},
                       {"WeeklyTotalSuicides", host::ftInteger}}) {
    Open();
    for (const Player& player : players) {
      Append();
      FieldByName("PlayerName")->SetAsString(player.name);
      FieldByName("WeeklyTotalKills")->SetAsInteger(player.kills);
      FieldByName("WeeklyTotalDeaths")->SetAsInteger(player.deaths);
      FieldByName("WeeklyKDRatio")->SetAsFloat(player.ratio);
      FieldByName("WeeklyTotalSuicides")->SetAsInteger(player.suicides);
      Post();
    }
    First();
  }
};

}  // namespace report::testing
