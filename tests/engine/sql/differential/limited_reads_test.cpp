// A statement's walk over a table tells the table's cursor which fields it
// needs, so that the cursor's steps unpack only those (and its index's
// key). Whatever clause a column comes from (the select list, WHERE, ORDER
// BY, an expression, a join key, a TOP's or a UNION's walk, an UPDATE's
// condition and assignment), the answer must be SQLite's. A statement holds
// its tables' read, so its walks step row by row (no runs read ahead: those
// dataset_row_walk_test covers); the table is on a database file, wide,
// and spans several row pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/engine/sql/differential/sql_sides.h"

namespace qbx::differential {
namespace {

constexpr int kRows = 300;

class LimitedReadsTest : public ::testing::Test {
 protected:
  LimitedReadsTest() {
    for (const char* table : {"W", "K"}) ours_.DropAtEnd(table);
    RunBoth(
        "CREATE TABLE W (id INTEGER, a INTEGER, b VARCHAR(20), c FLOAT, d VARCHAR(40), "
        "e INTEGER, filler VARCHAR(200))");
    RunBoth("CREATE TABLE K (k INTEGER, label VARCHAR(10))");
    for (int id = 1; id <= kRows; ++id) {
      const std::string a = id % 7 == 0 ? "NULL" : std::to_string(id % 50);
      const std::string d = id % 5 == 0 ? "NULL" : "'d" + std::to_string(id * 3) + "'";
      RunBoth("INSERT INTO W VALUES (" + std::to_string(id) + ", " + a + ", 'b" +
              std::to_string(id % 13) + "', " + std::to_string(id % 9) + ".5, " + d + ", " +
              std::to_string(id % 11) + ", '" + std::string(100 + id % 50, 'p') + "')");
    }
    for (int k = 0; k < 11; k += 2) {
      RunBoth("INSERT INTO K VALUES (" + std::to_string(k) + ", 'k" + std::to_string(k) + "')");
    }
  }

  void RunBoth(const std::string& sql) {
    ASSERT_EQ(ours_.Run(sql).error, "") << sql;
    ASSERT_EQ(sqlite_.Run(sql).error, "") << sql;
  }

  OurSide ours_{Storage::kDisk};
  SqliteSide sqlite_;
};

struct Case {
  const char* ours;
  const char* sqlite;  // the same statement in SQLite's words
  bool ordered;        // the rows' order is the statement's
};

void ExpectSameRows(OurSide& ours, SqliteSide& sqlite, const Case& c) {
  SCOPED_TRACE(c.ours);
  Outcome expected = sqlite.Run(c.sqlite);
  ASSERT_EQ(expected.error, "");
  Outcome found = ours.Run(c.ours);
  ASSERT_EQ(found.error, "");
  if (!c.ordered) {
    std::sort(expected.rows.begin(), expected.rows.end());
    std::sort(found.rows.begin(), found.rows.end());
  }
  EXPECT_EQ(found.rows, expected.rows);
}

TEST_F(LimitedReadsTest, EveryClauseReadsTheColumnsItNeeds) {
  const Case cases[] = {
      {"SELECT id, d FROM W", "SELECT id, d FROM W", false},
      // A TOP walks the table itself, its columns alone or with its condition.
      {"SELECT TOP 200 id, d FROM W", "SELECT id, d FROM W ORDER BY rowid LIMIT 200", true},
      {"SELECT TOP 200 d, a FROM W", "SELECT d, a FROM W ORDER BY rowid LIMIT 200", true},
      {"SELECT TOP 150 id FROM W WHERE e > 5", "SELECT id FROM W WHERE e > 5 ORDER BY rowid LIMIT 150",
       true},
      {"SELECT id, b FROM W WHERE c > 4", "SELECT id, b FROM W WHERE c > 4", false},
      {"SELECT id, b FROM W ORDER BY e DESC, id", "SELECT id, b FROM W ORDER BY e DESC, id", true},
      {"SELECT id, c + e FROM W", "SELECT id, c + e FROM W", false},
      {"SELECT TOP 200 id, c * 2 + e FROM W", "SELECT id, c * 2 + e FROM W ORDER BY rowid LIMIT 200",
       true},
      // A join reads its inner side into memory by the key; neither key is selected.
      {"SELECT W.id, K.label FROM W JOIN K ON W.e = K.k", "SELECT W.id, K.label FROM W JOIN K ON W.e = K.k",
       false},
      {"SELECT K.label, W.d FROM K JOIN W ON K.k = W.a", "SELECT K.label, W.d FROM K JOIN W ON K.k = W.a",
       false},
      // A UNION walks each side.
      {"SELECT id, d FROM W UNION ALL SELECT e, b FROM W", "SELECT id, d FROM W UNION ALL SELECT e, b FROM W",
       false},
      {"SELECT d FROM W UNION SELECT b FROM W", "SELECT d FROM W UNION SELECT b FROM W", false},
      {"SELECT e, COUNT(*), MAX(d) FROM W GROUP BY e", "SELECT e, COUNT(*), MAX(d) FROM W GROUP BY e", false},
  };
  for (const Case& c : cases) ExpectSameRows(ours_, sqlite_, c);
}

TEST_F(LimitedReadsTest, AnUpdateWritesBackTheFieldsItDidNotName) {
  // Set for every row at once, then row by row (a text from each row), then deleted.
  RunBoth("UPDATE W SET d = 'changed' WHERE a < 10");
  RunBoth("UPDATE W SET d = b WHERE c > 7");
  RunBoth("DELETE FROM W WHERE e = 3");
  const Case cases[] = {
      {"SELECT * FROM W", "SELECT * FROM W", false},
      {"SELECT TOP 1000 id, filler, d FROM W", "SELECT id, filler, d FROM W", false},
  };
  for (const Case& c : cases) ExpectSameRows(ours_, sqlite_, c);
}

}  // namespace
}  // namespace qbx::differential
