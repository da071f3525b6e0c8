// Statements whose answer the SQL standard fixes, each on tables of its own,
// on the memory database and on a database file: ours must give that answer,
// and SQLite, run on the same text, confirms it is the standard one. A case
// that changes rows also reads the table afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/sql/differential/sql_sides.h"

namespace qbx::differential {
namespace {

// The case lists below fill the members by position, so a new field goes at the end with a
// default. The const char* members own nothing: their text must outlive the RunCases call, as
// string literals do.
struct AnswerCase {
  const char* what;
  std::vector<const char*> setup;  // creates and fills the case's tables
  const char* sql;
  // One string per row, columns joined by '|': {"1|10", "2|0"} is two rows of two columns. Not
  // looked at when fails is true.
  Rows rows;                  // the statement's rows, as a multiset unless ordered
  bool ordered = false;
  const char* after = "";     // a query run after the statement, when not empty
  Rows after_rows{};          // its rows, as a multiset
  bool fails = false;         // the statement is refused, on both sides
};

// Every table a case may create; each is dropped when the case ends.
const std::vector<const char*> kCaseTables = {"t", "t0", "r", "a", "b", "c", "t1", "t2", "t3"};

const std::vector<const char*> kTwoRowsAB = {"CREATE TABLE t (a INTEGER, b INTEGER)",
                                             "INSERT INTO t VALUES (1, 10)",
                                             "INSERT INTO t VALUES (2, 20)"};
// The third row's b can equal a number computed from a: COUNT over a > 1 and MAX over a < 3 are
// both 2, and each picks the row with a = 3.
const std::vector<const char*> kThreeRowsAB = {
    "CREATE TABLE t (a INTEGER, b INTEGER)", "INSERT INTO t VALUES (1, 10)",
    "INSERT INTO t VALUES (2, 20)", "INSERT INTO t VALUES (3, 2)"};
const std::vector<const char*> kOneToThree = {"CREATE TABLE t (a INTEGER)",
                                              "INSERT INTO t VALUES (1)",
                                              "INSERT INTO t VALUES (2)",
                                              "INSERT INTO t VALUES (3)"};

// In the first case the subquery gives 10 and 20, so both rows pass IN and only the trailing a = 1
// cuts the answer to 1. In the UPDATE case row 1 passes IN but fails a > 1, and row 3 has b = 2
// and fails IN, so row 2 alone becomes 0.
const std::vector<AnswerCase>& SubqueryOnOwnTableCases() {
  static const std::vector<AnswerCase> cases = {
      {"IN reading the same table keeps the condition after it", kTwoRowsAB,
       "SELECT a FROM t WHERE b IN (SELECT b FROM t WHERE 1 = 1) AND a = 1", {"1"}},
      {"IN reading the same table applies its own WHERE", kTwoRowsAB,
       "SELECT a FROM t WHERE b IN (SELECT b FROM t WHERE a = 2)", {"2"}},
      {"NOT IN reading the same table", kThreeRowsAB,
       "SELECT a FROM t WHERE a NOT IN (SELECT a FROM t WHERE b > 5) AND b < 15", {"3"}},
      {"scalar COUNT over the same table under an alias", kThreeRowsAB,
       "SELECT a FROM t WHERE b = (SELECT COUNT(s.a) FROM t AS s WHERE s.a > 1)", {"3"}},
      {"scalar subquery before an OR", kThreeRowsAB,
       "SELECT a FROM t WHERE b = (SELECT MAX(a) FROM t WHERE a < 3) OR a = 1", {"1", "3"}},
      {"NOT EXISTS over the same table, then a text comparison",
       {"CREATE TABLE t0 (c1 VARCHAR(10), c2 INTEGER)", "INSERT INTO t0 VALUES ('cab', 5)",
        "INSERT INTO t0 VALUES ('b', 0)"},
       "SELECT c2 FROM t0 WHERE NOT EXISTS (SELECT 1 FROM t0 AS s WHERE s.c1 IS NULL) AND 'ba' > c1",
       {"0"}},
      {"EXISTS that finds nothing keeps no row", kTwoRowsAB,
       "SELECT a FROM t WHERE EXISTS (SELECT a FROM t WHERE a > 5) OR a > 5", {}},
      {"DELETE through IN over the same table keeps the rows outside it", kOneToThree,
       "DELETE FROM t WHERE a IN (SELECT a FROM t WHERE a > 1)", {}, false, "SELECT a FROM t",
       {"1"}},
      {"DELETE through a scalar over the same table", kOneToThree,
       "DELETE FROM t WHERE a < (SELECT MAX(a) FROM t)", {}, false, "SELECT a FROM t", {"3"}},
      {"UPDATE through IN over the same table", kThreeRowsAB,
       "UPDATE t SET b = 0 WHERE a IN (SELECT a FROM t WHERE b >= 10) AND a > 1", {}, false,
       "SELECT a, b FROM t", {"1|10", "2|0", "3|2"}},
  };
  return cases;
}

// Three different values, so a column read under the wrong name gives a wrong number. r stays
// empty until the INSERT ... SELECT case.
const std::vector<const char*> kOneRowABC = {"CREATE TABLE t (a INTEGER, b INTEGER, c INTEGER)",
                                             "INSERT INTO t VALUES (1, 2, 3)",
                                             "CREATE TABLE r (a INTEGER, b INTEGER, c INTEGER)"};

// An alias names the output column, while the expression behind it still reads the stored one.
// With 1, 2, 3 in a, b, c, the list b AS a, c AS b, a AS c gives 2|3|1, and INSERT stores it by
// position, so r.a receives 2.
const std::vector<AnswerCase>& AliasCases() {
  static const std::vector<AnswerCase> cases = {
      {"two columns trade names", kOneRowABC, "SELECT a AS b, b AS a FROM t", {"1|2"}},
      {"three columns rotate names", kOneRowABC, "SELECT b AS a, c AS b, a AS c FROM t",
       {"2|3|1"}},
      {"an alias naming a column shown after it", kOneRowABC, "SELECT c AS b, b FROM t",
       {"3|2"}},
      {"an alias naming a column shown before it", kOneRowABC, "SELECT b, c AS b FROM t",
       {"2|3"}},
      {"rotated names sorted by position", kOneRowABC,
       "SELECT b AS a, c AS b, a AS c FROM t ORDER BY 1", {"2|3|1"}, true},
      {"INSERT ... SELECT stores the aliased values", kOneRowABC,
       "INSERT INTO r SELECT b AS a, c AS b, a AS c FROM t", {}, false, "SELECT a, b, c FROM r",
       {"2|3|1"}},
  };
  return cases;
}

// a(x), b(y), c(z) with one row each, and p, q, r sharing the column x:
// p(1), q(1, 2), r(1).
const std::vector<const char*> kThreeTables = {
    "CREATE TABLE a (x INTEGER)",   "CREATE TABLE b (y INTEGER)",   "CREATE TABLE c (z INTEGER)",
    "INSERT INTO a VALUES (1)",     "INSERT INTO b VALUES (2)",     "INSERT INTO c VALUES (3)",
    "CREATE TABLE t1 (x INTEGER)",  "CREATE TABLE t2 (x INTEGER)",  "CREATE TABLE t3 (x INTEGER)",
    "INSERT INTO t1 VALUES (1)",    "INSERT INTO t2 VALUES (1)",    "INSERT INTO t2 VALUES (2)",
    "INSERT INTO t3 VALUES (1)"};

// Several cases turn on one column name in two tables. t2.e > t1.a is 2 > 1 and keeps the row;
// reading t3.a, which is 5, would drop it. In the OR case the joins give four combinations, and
// only t3.e = 9 with t1.a = 1000 fails both halves. Where one column is shown twice, the first
// sort key alone fixes the order.
const std::vector<AnswerCase>& JoinAndOrderCases() {
  static const std::vector<AnswerCase> cases = {
      {"the right side of an inner join shows nothing", kThreeTables,
       "SELECT a.x FROM a CROSS JOIN b CROSS JOIN c", {"1"}},
      {"no table shows a column", kThreeTables, "SELECT 1 FROM a, b, c", {"1"}},
      {"a count over three tables", kThreeTables, "SELECT COUNT(*) FROM a CROSS JOIN b CROSS JOIN c",
       {"1"}},
      {"the middle table alone shows a column", kThreeTables,
       "SELECT b.y FROM a CROSS JOIN b CROSS JOIN c", {"2"}},
      {"ORDER BY a number over tables sharing a name", kThreeTables,
       "SELECT t2.x FROM t1 CROSS JOIN t2 CROSS JOIN t3 ORDER BY 1 DESC", {"2", "1"}, true},
      {"ORDER BY a number, the column first in the FROM list", kThreeTables,
       "SELECT t2.x FROM t2 CROSS JOIN t1 CROSS JOIN t3 ORDER BY 1 DESC", {"2", "1"}, true},
      {"ORDER BY the second of two shown columns of one name", kThreeTables,
       "SELECT t1.x, t2.x FROM t1 CROSS JOIN t2 CROSS JOIN t3 ORDER BY 2 DESC", {"1|2", "1|1"},
       true},
      {"one column shown twice: the first key decides", kThreeTables,
       "SELECT x, x FROM t2 ORDER BY 1, 2 DESC", {"1|1", "2|2"}, true},
      {"one column shown twice: the second key first", kThreeTables,
       "SELECT x, x FROM t2 ORDER BY 2 DESC, 1", {"2|2", "1|1"}, true},
      {"a renamed column in a condition left for an upper join",
       {"CREATE TABLE t1 (a INTEGER, d INTEGER)", "CREATE TABLE t2 (e INTEGER)",
        "CREATE TABLE t3 (a INTEGER, c INTEGER)", "INSERT INTO t1 VALUES (1, 2)",
        "INSERT INTO t2 VALUES (2)", "INSERT INTO t3 VALUES (5, 1)"},
       "SELECT t1.d FROM t3, t1, t2 WHERE t1.d = t2.e AND t2.e > t1.a", {"2"}},
      {"a renamed column in HAVING",
       {"CREATE TABLE a (k INTEGER)", "CREATE TABLE b (k INTEGER)", "INSERT INTO a VALUES (1)",
        "INSERT INTO b VALUES (2)"},
       "SELECT b.k FROM a CROSS JOIN b GROUP BY b.k HAVING b.k > 0", {"2"}},
      {"renamed columns in an OR over three joined tables",
       {"CREATE TABLE t1 (a INTEGER, f INTEGER)", "CREATE TABLE t2 (e INTEGER)",
        "CREATE TABLE t3 (e INTEGER, f INTEGER)", "INSERT INTO t1 VALUES (1000, 4)",
        "INSERT INTO t1 VALUES (7, 4)", "INSERT INTO t2 VALUES (4)", "INSERT INTO t3 VALUES (9, 4)",
        "INSERT INTO t3 VALUES (2, 4)"},
       "SELECT t3.f, t3.e, t1.a FROM t3 JOIN t2 ON t3.f = t2.e JOIN t1 ON t2.e = t1.f "
       "WHERE (t2.e >= t3.e OR t1.a <= 741)",
       {"4|2|7", "4|2|1000", "4|9|7"}},
      {"an alias naming the column sorted on", kOneRowABC, "SELECT a AS b, b AS a FROM t ORDER BY 2",
       {"1|2"}, true},
  };
  return cases;
}

// Grouped by a, b holds 10, then 20 and 30, then 30: counts 1, 2, 1 and maxima 10, 30, 30. Each
// list has a repeat for DISTINCT to remove.
const std::vector<const char*> kGroups = {
    "CREATE TABLE t (a INTEGER, b INTEGER)", "INSERT INTO t VALUES (1, 10)",
    "INSERT INTO t VALUES (2, 20)", "INSERT INTO t VALUES (2, 30)", "INSERT INTO t VALUES (3, 30)"};

// DISTINCT works on the rows left after grouping and HAVING. GROUP BY a, b makes four groups
// showing a as 1, 2, 2, 3, hence three rows; HAVING MAX(b) >= 20 drops group 1 and leaves the
// counts 2 and 1.
const std::vector<AnswerCase>& DistinctGroupCases() {
  static const std::vector<AnswerCase> cases = {
      {"a count per group", kGroups, "SELECT DISTINCT COUNT(*) FROM t GROUP BY a", {"1", "2"}},
      {"a maximum per group", kGroups, "SELECT DISTINCT MAX(b) FROM t GROUP BY a", {"10", "30"}},
      {"a column of a finer grouping", kGroups, "SELECT DISTINCT a FROM t GROUP BY a, b",
       {"1", "2", "3"}},
      {"sorted", kGroups, "SELECT DISTINCT COUNT(*) AS n FROM t GROUP BY a ORDER BY n DESC",
       {"2", "1"}, true},
      {"after HAVING", kGroups,
       "SELECT DISTINCT COUNT(*) FROM t GROUP BY a HAVING MAX(b) >= 20", {"1", "2"}},
  };
  return cases;
}

// An opening parenthesis may start a nested condition or only a value. For (a + b) = 5 the sums
// are 11, 22 and 5. In the last case row 1 passes by (a) = 1, row 3 by 6 > 1, and row 2 fails
// both.
const std::vector<AnswerCase>& ParenthesisedValueCases() {
  static const std::vector<AnswerCase> cases = {
      {"a BLOB set from a text reads back as the text, without a terminator",
       {"CREATE TABLE t0 (c1 BLOB)", "INSERT INTO t0 VALUES ('abc')"}, "SELECT c1 FROM t0",
       {"abc"}},
      {"an arithmetic operand in parentheses", kThreeRowsAB, "SELECT a FROM t WHERE (a + b) = 5",
       {"3"}},
      {"parentheses on both sides, inside a condition's own", kThreeRowsAB,
       "SELECT a FROM t WHERE ((a * 2) > (b - 1) OR (a) = 1)", {"1", "3"}},
  };
  return cases;
}

// b is unique; the second row an UPDATE reaches takes a value another row
// holds, after the first row changed.
const std::vector<const char*> kUniqueB = {
    "CREATE TABLE t (a INTEGER, b INTEGER)", "CREATE UNIQUE INDEX tb ON t (b)",
    "INSERT INTO t VALUES (1, 8)", "INSERT INTO t VALUES (2, 4)", "INSERT INTO t VALUES (3, 10)"};
// The rows kUniqueB inserts. The two must change together, since each refused UPDATE has to leave
// exactly these.
const Rows kUniqueBRows = {"1|8", "2|4", "3|10"};

// Setting 12 where a <> 2 gives rows 1 and 3 the same b, so the second one collides. With b - 6
// where b > 5, row 3 goes from 10 to 4, which row 2 holds; row 1, once changed from 8 to 2, no
// longer meets b > 5, so undoing it cannot rely on the condition.
const std::vector<AnswerCase>& FailedUpdateCases() {
  static const std::vector<AnswerCase> cases = {
      {"a value per row, failing on the last row", kUniqueB, "UPDATE t SET b = b + 2", {}, false,
       "SELECT a, b FROM t", kUniqueBRows, true},
      {"one value for every row, failing on the second", kUniqueB,
       "UPDATE t SET b = 12 WHERE a <> 2", {}, false, "SELECT a, b FROM t", kUniqueBRows, true},
      {"a changed row that leaves the condition is put back too", kUniqueB,
       "UPDATE t SET b = b - 6 WHERE b > 5", {}, false, "SELECT a, b FROM t", kUniqueBRows, true},
      {"two columns, failing on the last row", kUniqueB, "UPDATE t SET a = a * 10, b = b + 2",
       {}, false, "SELECT a, b FROM t", kUniqueBRows, true},
  };
  return cases;
}

class StandardAnswersTest : public ::testing::TestWithParam<Storage> {
 protected:
  // extra_tables: tables beyond kCaseTables that the cases create.
  void RunCases(const std::vector<AnswerCase>& cases,
                const std::vector<std::string>& extra_tables = {}) {
    for (const AnswerCase& test : cases) {
      SCOPED_TRACE(std::string(test.what) + ": " + test.sql);
      OurSide ours(GetParam());
      SqliteSide sqlite;
      // Registered before the setup runs, because a failed ASSERT below leaves RunCases at once,
      // with some tables perhaps already created.
      for (const char* table : kCaseTables) ours.DropAtEnd(table);
      for (const std::string& table : extra_tables) ours.DropAtEnd(table);
      for (const char* sql : test.setup) {
        ASSERT_EQ(ours.Run(sql).error, "") << sql;
        ASSERT_EQ(sqlite.Run(sql).error, "") << sql;
      }
      // Only the presence of an error counts; the texts are not compared, as each engine words its
      // own.
      if (test.fails) {
        EXPECT_NE(sqlite.Run(test.sql).error, "");
        EXPECT_NE(ours.Run(test.sql).error, "");
      } else {
        // A failed ASSERT inside ExpectRows returns from that function only, so the table is still
        // read afterwards and the next case still runs.
        ExpectRows(ours, sqlite, test.sql, test.rows, test.ordered);
      }
      // Reached after a refused statement too, which is where a half-done UPDATE would show.
      if (*test.after != '\0') ExpectRows(ours, sqlite, test.after, test.after_rows, false);
    }
  }

 private:
  static void ExpectRows(OurSide& ours, SqliteSide& sqlite, const std::string& sql, Rows expected,
                         bool ordered) {
    Outcome our_outcome = ours.Run(sql);
    Outcome sqlite_outcome = sqlite.Run(sql);
    // If SQLite refuses the text, the case itself is wrong, so the check stops here. An error on
    // our side is recorded and the rows are still compared.
    ASSERT_EQ(sqlite_outcome.error, "") << sql;
    EXPECT_EQ(our_outcome.error, "") << sql;
    // Sorting the row strings makes this a comparison of multisets: order no longer counts, but a
    // row returned twice still differs from one returned once.
    if (!ordered) {
      std::sort(our_outcome.rows.begin(), our_outcome.rows.end());
      std::sort(sqlite_outcome.rows.begin(), sqlite_outcome.rows.end());
      std::sort(expected.begin(), expected.end());
    }
    // Checked apart from our rows, so a failure tells a wrong expectation from a wrong engine.
    EXPECT_EQ(sqlite_outcome.rows, expected) << "the case's answer is not SQLite's: " << sql;
    EXPECT_EQ(our_outcome.rows, expected) << sql;
  }
};

TEST_P(StandardAnswersTest, SubqueryOverTheStatementsOwnTable) {
  RunCases(SubqueryOnOwnTableCases());
}

TEST_P(StandardAnswersTest, AliasesReusingColumnNamesShowTheirOwnColumn) {
  RunCases(AliasCases());
}

TEST_P(StandardAnswersTest, JoinsAndOrderByNumberFindTheirColumns) {
  RunCases(JoinAndOrderCases());
}

// Sixteen tables of four rows listed so that each one after the first
// meets the ones before it only through a table listed later: joined in
// FROM order they would pair 4^15 rows before any equality applied.
TEST_P(StandardAnswersTest, AConnectedJoinIsJoinedAlongItsEqualities) {
  // j15 in the query and the expected values 0, 15, 30, 45 are written for sixteen tables, so this
  // cannot change alone.
  constexpr int kTables = 16;
  std::vector<std::string> setup;
  std::vector<std::string> names;
  std::string from = "j0";
  std::string where;
  for (int i = 0; i < kTables; ++i) {
    const std::string name = "j" + std::to_string(i);
    names.push_back(name);
    setup.push_back("CREATE TABLE " + name + " (k INTEGER, v INTEGER)");
    for (int row = 0; row < 4; ++row) {
      // Keys 0 to 3 occur once in each table, so the full join has four rows; row 3 holds v = 45
      // in j15 but 42 in j14.
      setup.push_back("INSERT INTO " + name + " VALUES (" + std::to_string(row) + ", " +
                      std::to_string(row * i) + ")");
    }
    // FROM becomes j0, j15, j14 and so on down to j1, while WHERE links j0 to j1, j1 to j2, up to
    // j15: the only partner of j0 is listed last.
    if (i > 0) from += ", j" + std::to_string(kTables - i);
    if (i + 1 < kTables) {
      where += (where.empty() ? "" : " AND ") + name + ".k = j" + std::to_string(i + 1) + ".k";
    }
  }
  // Kept in a variable because test holds only its c_str().
  const std::string query = "SELECT j15.k, j15.v FROM " + from + " WHERE " + where;
  AnswerCase test{"sixteen tables, listed against their chain", {}, query.c_str(),
                  {"0|0", "1|15", "2|30", "3|45"}};
  // Pointers are taken once setup is complete: a later push_back could move the strings and leave
  // them dangling.
  for (const std::string& text : setup) test.setup.push_back(text.c_str());
  // The j tables are not in kCaseTables, so their names are passed to be dropped as well.
  RunCases({test}, names);
}

TEST_P(StandardAnswersTest, DistinctOverGroupsDropsRepeatedRows) {
  RunCases(DistinctGroupCases());
}

TEST_P(StandardAnswersTest, AValueInParenthesesStartsAComparison) {
  RunCases(ParenthesisedValueCases());
}

// A statement changes all its rows or none, on every engine.
TEST_P(StandardAnswersTest, UpdateFailingPartWayChangesNoRow) { RunCases(FailedUpdateCases()); }

INSTANTIATE_TEST_SUITE_P(Storages, StandardAnswersTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk),
                         [](const ::testing::TestParamInfo<Storage>& info) {
                           // gtest needs a distinct name for each parameter; a third storage would
                           // need its own branch here, or it would also be called Disk.
                           return info.param == Storage::kMemory ? "Memory" : "Disk";
                         });

}  // namespace
}  // namespace qbx::differential
