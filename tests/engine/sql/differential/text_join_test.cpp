// Joins on a text column, through the statement processor on a memory and a
// disk database, against a nested loop over the rows the test wrote: keys
// that are NULL (a NULL join value matches a NULL), missing on the other
// side and doubled there, texts long enough to leave a small item, rows
// deleted after they were written, and a WHERE condition on either side.
#include <gtest/gtest.h>

#include <algorithm>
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

enum class Kind { kInner, kLeft, kRight };

// id|name|region per pair; a player without a pair shows NULLs for the
// city (left join), a city without one NULLs for the player (right join).
// The WHERE condition keeps the rows of players below max_id, and of no
// player: it drops pairs after the join, so a city whose players it drops
// is not padded.
Rows NestedLoop(Kind kind, int max_id) {
  Rows rows;
  const std::vector<City> cities = Cities();
  std::vector<bool> city_matched(cities.size(), false);
  for (const Player& player : Players()) {
    if (PlayerDeleted(player.id)) continue;
    bool matched = false;
    for (std::size_t c = 0; c < cities.size(); ++c) {
      const City& city = cities[c];
      if (CityDeleted(city) || player.city != city.city) continue;
      matched = true;
      city_matched[c] = true;
      if (player.id >= max_id) continue;
      rows.push_back(std::to_string(player.id) + "|" + Shown(player.name) + "|" + Shown(city.region));
    }
    if (player.id >= max_id) continue;
    if (!matched && kind == Kind::kLeft) {
      rows.push_back(std::to_string(player.id) + "|" + Shown(player.name) + "|NULL");
    }
  }
  for (std::size_t c = 0; c < cities.size() && kind == Kind::kRight; ++c) {
    if (!CityDeleted(cities[c]) && !city_matched[c]) {
      rows.push_back("NULL|NULL|" + Shown(cities[c].region));
    }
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

INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, TextJoinTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk),
                         [](const auto& info) {
                           return info.param == Storage::kMemory ? "Memory" : "Disk";
                         });

}  // namespace
}  // namespace qbx::differential
