// A join whose searched side is a table filtered in place, read in one pass
// of its own, against a nested loop over the rows the table holds: NULL
// keys (which the engine's joins pair with each other), keys no row of the
// other side has, rows deleted here and there,
// rows over many pages and texts long and short, each join kind and each
// side's filter, filters a disk table tests on the stored rows and ones it
// reads every row whole for.
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/sql/select/select_test_support.h"

namespace qbx::select_testing {
namespace {

struct Player {
  int id;
  std::string name;
  int score;
  std::optional<std::string> city;
};
struct City {
  std::optional<std::string> city;
  std::string region;
};

// The players: long names now and then, NULL cities, a city no row of
// Cities names; a deleted player has no place in the model.
std::vector<Player> MakePlayers(std::mt19937& random, int count) {
  static const char* const kCities[] = {"arden", "brisk", "calder", "dunmore", "nowhere"};
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_int_distribution<int> score(0, 999);
  std::uniform_int_distribution<int> length(0, 7);
  std::vector<Player> players;
  for (int id = 1; id <= count; ++id) {
    const int city = pick(random);
    const int long_text = length(random);
    std::string name = "p" + std::to_string(id);
    // A text of several hundred bytes lives in an item of its own size.
    if (long_text == 0) name += std::string(static_cast<std::size_t>(200 + id % 300), 'x');
    players.push_back({id, name, score(random),
                       city == 5 ? std::nullopt : std::optional<std::string>(kCities[city])});
  }
  return players;
}

std::string Show(const std::optional<std::string>& text) { return text ? *text : "NULL"; }

class FilteredJoinTest : public SelectTest {
 protected:
  void CreateInputs(const std::vector<Player>& players, const std::vector<City>& cities) {
    using V = host::Variant;
    std::vector<std::vector<V>> rows;
    for (const Player& p : players) {
      rows.push_back({V(p.id), V(p.name), V(p.score), p.city ? V(*p.city) : V()});
    }
    CreateTable("Players",
                {{"Id", host::ftInteger},
                 {"Name", host::ftString, 600},
                 {"Score", host::ftInteger},
                 {"City", host::ftString, 12}},
                rows);
    rows.clear();
    for (const City& c : cities) rows.push_back({c.city ? V(*c.city) : V(), V(c.region)});
    CreateTable("Cities", {{"City", host::ftString, 12}, {"Region", host::ftString, 8}}, rows);
  }
};

INSTANTIATE_TEST_SUITE_P(Storages, FilteredJoinTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk), StorageName);

TEST_P(FilteredJoinTest, MatchesANestedLoopOverTheRowsTheTablesHold) {
  std::mt19937 random(7);
  std::vector<Player> players = MakePlayers(random, 1500);
  // A city two rows name, and a NULL city.
  const std::vector<City> cities = {{"arden", "north"}, {"brisk", "north"}, {"calder", "south"},
                                    {"dunmore", "south"}, {"calder", "east"}, {std::nullopt, "west"}};
  CreateInputs(players, cities);
  // Holes: a run of rows (whole pages on disk) and rows here and there.
  Run("DELETE FROM Players WHERE (Id > 300 AND Id <= 520) OR Score >= 940");
  players.erase(std::remove_if(players.begin(), players.end(),
                               [](const Player& p) {
                                 return (p.id > 300 && p.id <= 520) || p.score >= 940;
                               }),
                players.end());

  struct Case {
    const char* join;       // INNER, LEFT or RIGHT: Players on the left
    const char* condition;  // on the players' score
    int below;
  };
  const Case cases[] = {
      {"INNER", "p.Score < ", 200}, {"INNER", "p.Score < ", 1000}, {"INNER", "p.Score < ", 0},
      {"LEFT", "p.Score < ", 300},  {"RIGHT", "p.Score < ", 300},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("SELECT p.Id, p.Name, c.Region FROM Players p ") +
                             c.join + " JOIN Cities c ON p.City = c.City WHERE " + c.condition +
                             std::to_string(c.below);
    SCOPED_TRACE(text);
    const std::string join = c.join;
    Rows expected;
    for (const Player& p : players) {
      if (p.score >= c.below) continue;
      bool matched = false;
      for (const City& city : cities) {
        if (p.city != city.city) continue;
        matched = true;
        expected.push_back(std::to_string(p.id) + "|" + p.name + "|" + city.region);
      }
      if (!matched && join == "LEFT") expected.push_back(std::to_string(p.id) + "|" + p.name + "|NULL");
    }
    // A WHERE on the players drops the cities a right join pads.
    Rows got = Query(text);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_EQ(got, expected);
  }

  // Filters on the searched side's other columns, the key and a text among
  // them: comparisons with constants, which a disk table puts to the rows
  // where they are stored (NULL cities, texts past the row in items of
  // their own), and shapes every row is read whole for.
  struct Kept {
    const char* condition;
    bool (*keep)(const Player& p, const City& c);
  };
  const Kept kept[] = {
      {"c.Region = 'south'", [](const Player&, const City& c) { return c.region == "south"; }},
      {"p.Score < 500 AND p.Id > 700",
       [](const Player& p, const City&) { return p.score < 500 && p.id > 700; }},
      {"p.Name LIKE 'p1%x'",
       [](const Player& p, const City&) {
         return p.name.rfind("p1", 0) == 0 && p.name.back() == 'x';
       }},
      // Against a NULL city "<>" holds and the other comparisons fail.
      {"p.City <> 'brisk'", [](const Player& p, const City&) { return p.city != "brisk"; }},
      {"NOT (p.City >= 'calder') OR p.Score > 900",
       [](const Player& p, const City&) {
         return !(p.city && *p.city >= "calder") || p.score > 900;
       }},
      {"p.Name > 'p14' AND p.Name < 'p15'",
       [](const Player& p, const City&) { return p.name > "p14" && p.name < "p15"; }},
      {"p.Score + 0 < 100", [](const Player& p, const City&) { return p.score < 100; }},
      {"p.City IS NOT NULL AND p.Score < 100",
       [](const Player& p, const City&) { return p.city && p.score < 100; }},
  };
  for (const Kept& k : kept) {
    const std::string text = std::string("SELECT p.Id, c.City, c.Region FROM Players p JOIN Cities c "
                                         "ON p.City = c.City WHERE ") + k.condition;
    SCOPED_TRACE(text);
    Rows expected;
    for (const Player& p : players) {
      for (const City& city : cities) {
        if (p.city != city.city) continue;
        if (k.keep(p, city)) {
          expected.push_back(std::to_string(p.id) + "|" + Show(city.city) + "|" + city.region);
        }
      }
    }
    Rows got = Query(text);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace qbx::select_testing
