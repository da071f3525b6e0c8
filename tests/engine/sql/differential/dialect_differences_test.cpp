// Where the dialect answers otherwise than SQLite on purpose: each case
// holds our answer, and its comment what SQLite answers to the same text.
// T(id, n, s) holds (1, 5, 'apple'), (2, NULL, 'Banana'), (3, 7, NULL) and
// (4, NULL, 'cherry'); U(n, label) holds (5, 'five') and (NULL, 'none').
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/sql/differential/sql_sides.h"

namespace qbx::differential {
namespace {

struct DialectCase {
  const char* what;
  const char* sql;
  Rows rows;             // in order when ordered, else as a multiset
  bool ordered = false;
  int error_code = 0;    // the error raised instead of rows
};

const std::vector<DialectCase>& Cases() {
  static const std::vector<DialectCase> cases = {
      // Filters compare with NULL as unknown, except that "<>" holds.
      {"NULL <> a value holds", "SELECT id FROM T WHERE n <> 5", {"2", "3", "4"}},  // SQLite: 3
      {"<> NULL always holds", "SELECT id FROM T WHERE n <> NULL", {"1", "2", "3", "4"}},  // SQLite: none
      {"NULL is not below a value in a filter", "SELECT id FROM T WHERE n < 6", {"1"}},  // SQLite: 1
      // A join matches NULL keys with each other.
      {"NULL join keys match (ON)", "SELECT T.id, U.label FROM T INNER JOIN U ON T.n = U.n",
       {"1|five", "2|none", "4|none"}},  // SQLite: 1|five
      {"NULL join keys match (WHERE)", "SELECT T.id, U.label FROM T, U WHERE T.n = U.n",
       {"1|five", "2|none", "4|none"}},  // SQLite: 1|five
      {"IN ignores case", "SELECT id FROM T WHERE s IN ('APPLE', 'banana')", {"1", "2"}},  // SQLite: none
      {"MIN and MAX of text ignore case", "SELECT MIN(s), MAX(s) FROM T",
       {"apple|cherry"}},  // SQLite: Banana|cherry
      {"text sorts by the locale", "SELECT s FROM T WHERE s IS NOT NULL ORDER BY s",
       {"apple", "Banana", "cherry"}, true},  // SQLite: Banana, apple, cherry
      {"text compares by the locale", "SELECT id FROM T WHERE s > 'b'", {"2", "4"}},  // SQLite: 4
      {"a double-quoted word is text", "SELECT \"s\" FROM T WHERE id = 1", {"s"}},  // SQLite: apple
      {"LIKE heeds case", "SELECT id FROM T WHERE s LIKE 'A%'", {}},  // SQLite: 1
      {"LIKE heeds case (upper in the data)", "SELECT id FROM T WHERE s LIKE 'b%'", {}},  // SQLite: 2
      {"%% needs one character", "SELECT id FROM T WHERE s LIKE 'apple%%'", {}},  // SQLite: 1
      {"text + number joins texts", "SELECT s + id FROM T WHERE id = 1", {"apple1"}},  // SQLite: 1
      {"text + text joins texts", "SELECT 'a' + 'b' FROM T WHERE id = 1", {"ab"}},  // SQLite: 0
      {"division by zero fails", "SELECT n / 0 FROM T WHERE id = 1", {}, false,
       30128},  // SQLite: NULL
      {"GROUP BY over no rows gives one row",
       "SELECT n, COUNT(*), SUM(id) FROM T WHERE id > 10 GROUP BY n",
       {"NULL|0|NULL"}},  // SQLite: no row
      {"TOP takes rows before ORDER BY sorts", "SELECT TOP 2 id FROM T ORDER BY id DESC",
       {"2", "1"}, true},  // SQLite (LIMIT 2): 4, 3
      {"NATURAL keeps both columns and matches NULLs", "SELECT * FROM T NATURAL JOIN U",
       {"1|5|apple|5|five", "2|NULL|Banana|NULL|none",
        "4|NULL|cherry|NULL|none"}},  // SQLite: 1|5|apple|five
      {"USING keeps both columns and matches NULLs", "SELECT * FROM T INNER JOIN U USING (n)",
       {"1|5|apple|5|five", "2|NULL|Banana|NULL|none",
        "4|NULL|cherry|NULL|none"}},  // SQLite: 1|5|apple|five
      {"DROP TABLE of a missing table succeeds", "DROP TABLE nosuch", {}},  // SQLite: no such table
      {"WHERE reads a select-list alias as the column it names",
       "SELECT id AS n, n AS id FROM T WHERE n = 3", {"3|7"}},  // SQLite: none (n is T.n)
      {"ORDER BY after a set operation sorts only the last SELECT",
       "SELECT id FROM T WHERE id < 3 UNION ALL SELECT id FROM T WHERE id > 2 ORDER BY id DESC",
       {"1", "2", "4", "3"}, true},  // SQLite: 4, 3, 2, 1
  };
  return cases;
}

class DialectDifferencesTest : public ::testing::TestWithParam<Storage> {
 protected:
  DialectDifferencesTest() : ours_(GetParam()) {
    for (const char* name : {"T", "U", "Q"}) ours_.DropAtEnd(name);
    for (const char* sql : {"CREATE TABLE T (id INTEGER, n INTEGER, s VARCHAR(10))",
                            "INSERT INTO T VALUES (1, 5, 'apple')",
                            "INSERT INTO T VALUES (2, NULL, 'Banana')",
                            "INSERT INTO T VALUES (3, 7, NULL)",
                            "INSERT INTO T VALUES (4, NULL, 'cherry')",
                            "CREATE TABLE U (n INTEGER, label VARCHAR(10))",
                            "INSERT INTO U VALUES (5, 'five')",
                            "INSERT INTO U VALUES (NULL, 'none')"}) {
      const Outcome outcome = ours_.Run(sql);
      EXPECT_EQ(outcome.error, "") << sql;
    }
  }

  OurSide ours_;
};

TEST_P(DialectDifferencesTest, OursAnswersAsTheDialectSays) {
  for (const DialectCase& test : Cases()) {
    SCOPED_TRACE(std::string(test.what) + ": " + test.sql);
    Outcome outcome = ours_.Run(test.sql);
    EXPECT_EQ(outcome.error_code, test.error_code) << outcome.error;
    Rows expected = test.rows;
    if (!test.ordered) {
      std::sort(outcome.rows.begin(), outcome.rows.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(outcome.rows, expected);
  }
}

// A UNIQUE column holds one NULL at most: NULL keys are equal keys.
TEST_P(DialectDifferencesTest, UniqueColumnRefusesASecondNull) {
  ASSERT_EQ(ours_.Run("CREATE TABLE Q (k INTEGER UNIQUE, v INTEGER)").error, "");
  ASSERT_EQ(ours_.Run("INSERT INTO Q VALUES (NULL, 1)").error, "");
  EXPECT_THAT(ours_.Run("INSERT INTO Q VALUES (NULL, 2)").error,
              ::testing::HasSubstr("Duplicate found"));  // SQLite: stored
  EXPECT_EQ(ours_.Run("SELECT * FROM Q").rows, Rows{"NULL|1"});  // SQLite: both rows
}

INSTANTIATE_TEST_SUITE_P(Storages, DialectDifferencesTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk),
                         [](const ::testing::TestParamInfo<Storage>& info) {
                           return info.param == Storage::kMemory ? "Memory" : "Disk";
                         });

}  // namespace
}  // namespace qbx::differential
