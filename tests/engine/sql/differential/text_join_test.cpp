// Joins on a text column, through the statement processor on a memory and a
// disk database, against a nested loop over the rows the test wrote: keys
// that are NULL (a NULL join value matches a NULL), missing on the other
// side and doubled there, texts long enough to leave a small item, rows
// deleted after they were written, and a WHERE condition on either side.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/sql/differential/sql_sides.h"

namespace qbx::differential {
namespace {

using Text = std::optional<std::string>;

std::string Literal(const Text& text) { return text ? "'" + *text + "'" : "NULL"; }
std::string Shown(const Text& text) { return text ? *text : "NULL"; }

struct Player {
  int id;
  Text name;
  Text city;
};
struct City {
  Text city;
  Text region;
};

const std::string kLongCity(90, 'q');  // a key longer than any other

// Players of every city, of none (NULL) and of one the cities lack; names
// now and then long. Every fifth player is deleted once written.
std::vector<Player> Players() {
  const std::vector<Text> cities = {"Arden", "Brisk", std::nullopt, "Nowhere", kLongCity,
                                    "Calder", "Brisk "};
  std::vector<Player> players;
  for (int id = 1; id <= 260; ++id) {
    Text name = "p" + std::to_string(id);
    if (id % 11 == 0) name = std::string(300 + id, static_cast<char>('a' + id % 26));
    if (id % 13 == 0) name = std::nullopt;
    players.push_back({id, name, cities[static_cast<std::size_t>(id * 5 % 7)]});
  }
  return players;
}
bool PlayerDeleted(int id) { return id % 5 == 0; }

// Brisk twice, a NULL city, a city of no player, and one row deleted.
std::vector<City> Cities() {
  return {{"Arden", "North"}, {"Brisk", "North"}, {"Brisk", "Coast"}, {std::nullopt, "Nil"},
          {kLongCity, std::string(200, 'r')}, {"Empty", "West"}, {"Calder", "Gone"}};
}
bool CityDeleted(const City& city) { return city.region == Text("Gone"); }

enum class Kind { kCross, kInner, kLeft, kRight, kFull };

// A row of a join: a player, a city or both (null: that side padded).
struct Pair {
  const Player* player;
  const City* city;
};

// The pairs a nested loop makes of the rows kept; a player without a pair
// comes padded (left and full joins), a city without one too (right and
// full joins). The WHERE condition keeps the rows of players below max_id,
// and of no player: it drops pairs after the join, so a city whose players
// it drops is not padded.
std::vector<Pair> NestedLoopPairs(Kind kind, int max_id, const std::vector<Player>& players,
                                  const std::vector<City>& cities) {
  std::vector<Pair> pairs;
  std::vector<bool> city_matched(cities.size(), false);
  for (const Player& player : players) {
    if (PlayerDeleted(player.id)) continue;
    bool matched = false;
    for (std::size_t c = 0; c < cities.size(); ++c) {
      const City& city = cities[c];
      if (CityDeleted(city) || (kind != Kind::kCross && player.city != city.city)) continue;
      matched = true;
      city_matched[c] = true;
      if (player.id < max_id) pairs.push_back({&player, &city});
    }
    if (!matched && player.id < max_id && (kind == Kind::kLeft || kind == Kind::kFull)) {
      pairs.push_back({&player, nullptr});
    }
  }
  for (std::size_t c = 0; c < cities.size() && (kind == Kind::kRight || kind == Kind::kFull); ++c) {
    if (!CityDeleted(cities[c]) && !city_matched[c]) pairs.push_back({nullptr, &cities[c]});
  }
  return pairs;
}

// id|name|region per pair, sorted; NULLs for a padded side.
Rows NestedLoop(Kind kind, int max_id) {
  const std::vector<Player> players = Players();
  const std::vector<City> cities = Cities();
  Rows rows;
  for (const Pair& pair : NestedLoopPairs(kind, max_id, players, cities)) {
    rows.push_back((pair.player ? std::to_string(pair.player->id) + "|" + Shown(pair.player->name)
                                : std::string("NULL|NULL")) +
                   "|" + (pair.city ? Shown(pair.city->region) : "NULL"));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

class TextJoinTest : public ::testing::TestWithParam<Storage> {
 protected:
  TextJoinTest() : side_(GetParam()) {
    side_.DropAtEnd("P");
    side_.DropAtEnd("C");
    Run("CREATE TABLE P (id INTEGER, name VARCHAR(600), city VARCHAR(100))");
    for (const Player& p : Players()) {
      Run("INSERT INTO P VALUES (" + std::to_string(p.id) + ", " + Literal(p.name) + ", " +
          Literal(p.city) + ")");
    }
    Run("CREATE TABLE C (city VARCHAR(100), region VARCHAR(300))");
    for (const City& c : Cities()) {
      Run("INSERT INTO C VALUES (" + Literal(c.city) + ", " + Literal(c.region) + ")");
    }
    Run("DELETE FROM P WHERE id - (id / 5) * 5 = 0");
    Run("DELETE FROM C WHERE region = 'Gone'");
  }

  Outcome Run(const std::string& sql) {
    Outcome outcome = side_.Run(sql);
    EXPECT_EQ(outcome.error, "") << sql;
    return outcome;
  }

  OurSide side_;
};

TEST_P(TextJoinTest, JoinsOnTextKeysPairTheRowsANestedLoopPairs) {
  struct Case {
    Kind kind;
    const char* from;  // both orders of the inputs, so that either side is searched
  };
  const Case cases[] = {
      {Kind::kInner, "P INNER JOIN C ON P.city = C.city"},
      {Kind::kInner, "C INNER JOIN P ON C.city = P.city"},
      {Kind::kLeft, "P LEFT JOIN C ON P.city = C.city"},
      {Kind::kRight, "P RIGHT JOIN C ON P.city = C.city"},
  };
  for (const Case& c : cases) {
    for (const int max_id : {1000, 120, 1}) {
      const std::string sql = std::string("SELECT P.id, P.name, C.region FROM ") + c.from +
                              " WHERE P.id < " + std::to_string(max_id) +
                              (c.kind == Kind::kRight ? " OR P.id IS NULL" : "");
      SCOPED_TRACE(sql);
      Rows found = Run(sql).rows;
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, NestedLoop(c.kind, max_id));
    }
  }
}

// Columns of either side in any order, every column, a column read by the
// condition only, expressions over columns of both sides, groups and an
// order over the pairs, by every kind of join.
TEST_P(TextJoinTest, SelectListsOverAJoinShowWhatTheNestedLoopPairs) {
  using Show = std::function<std::optional<std::string>(const Player*, const City*)>;
  auto id = [](const Player* p) { return p ? std::to_string(p->id) : std::string("NULL"); };
  auto name = [](const Player* p) { return p ? Shown(p->name) : std::string("NULL"); };
  auto city = [](const Player* p) { return p ? Shown(p->city) : std::string("NULL"); };
  auto region = [](const City* c) { return c ? Shown(c->region) : std::string("NULL"); };
  struct Case {
    Kind kind;
    int max_id;
    std::string sql;
    Show show;          // a pair's row; none: the pair is dropped
    bool count_groups;  // rows are shown|count per distinct shown row
    bool ordered;       // ORDER BY P.id, C.region: the rows come in that order
  };
  const std::vector<Case> cases = {
      {Kind::kInner, 120, "SELECT * FROM P INNER JOIN C ON P.city = C.city WHERE P.id < 120",
       [&](const Player* p, const City* c) {
         return id(p) + "|" + name(p) + "|" + city(p) + "|" + (c ? Shown(c->city) : "NULL") + "|" + region(c);
       },
       false, false},
      {Kind::kLeft, 200, "SELECT C.region, P.id, C.region FROM P LEFT JOIN C ON P.city = C.city WHERE P.id < 200",
       [&](const Player* p, const City* c) { return region(c) + "|" + id(p) + "|" + region(c); }, false,
       false},
      {Kind::kInner, 1000,
       "SELECT P.id * 2 + 1, C.region FROM C INNER JOIN P ON C.city = P.city "
       "WHERE P.id < 1000 AND P.name IS NOT NULL",
       [&](const Player* p, const City* c) -> std::optional<std::string> {
         if (!p->name) return std::nullopt;
         return std::to_string(p->id * 2 + 1) + "|" + region(c);
       },
       false, false},
      {Kind::kRight, 90,
       "SELECT P.id, C.region || '/' || P.name FROM P RIGHT JOIN C ON P.city = C.city "
       "WHERE P.id < 90 OR P.id IS NULL",
       [&](const Player* p, const City* c) {
         return id(p) + "|" + (p && p->name ? region(c) + "/" + *p->name : "NULL");
       },
       false, false},
      {Kind::kFull, 150,
       "SELECT P.name, C.region FROM P FULL JOIN C ON P.city = C.city WHERE P.id < 150 OR P.id IS NULL",
       [&](const Player* p, const City* c) { return name(p) + "|" + region(c); }, false, false},
      {Kind::kCross, 12, "SELECT P.id, C.region FROM P CROSS JOIN C WHERE P.id < 12",
       [&](const Player* p, const City* c) { return id(p) + "|" + region(c); }, false, false},
      {Kind::kInner, 1000,
       "SELECT C.region, COUNT(*) FROM P INNER JOIN C ON P.city = C.city WHERE P.id < 1000 GROUP BY C.region",
       [&](const Player*, const City* c) { return region(c); }, true, false},
      {Kind::kInner, 150,
       "SELECT P.id, C.region FROM C INNER JOIN P ON C.city = P.city WHERE P.id < 150 ORDER BY P.id, C.region",
       [&](const Player* p, const City* c) { return id(p) + "|" + region(c); }, false, true},
  };
  const std::vector<Player> players = Players();
  const std::vector<City> cities = Cities();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<Pair> pairs = NestedLoopPairs(c.kind, c.max_id, players, cities);
    if (c.ordered) {
      std::sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) {
        return std::make_pair(x.player->id, *x.city->region) < std::make_pair(y.player->id, *y.city->region);
      });
    }
    Rows expected;
    std::map<std::string, int> groups;
    for (const Pair& pair : pairs) {
      const std::optional<std::string> row = c.show(pair.player, pair.city);
      if (!row) continue;
      if (c.count_groups) {
        ++groups[*row];
      } else {
        expected.push_back(*row);
      }
    }
    for (const auto& [row, count] : groups) expected.push_back(row + "|" + std::to_string(count));
    Rows found = Run(c.sql).rows;
    if (!c.ordered) {
      std::sort(found.begin(), found.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(found, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, TextJoinTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk),
                         [](const auto& info) {
                           return info.param == Storage::kMemory ? "Memory" : "Disk";
                         });

}  // namespace
}  // namespace qbx::differential
