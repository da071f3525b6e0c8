// Filters mixing tests of fixed fields and of strings, on memory and disk
// tables: a scan must answer exactly as a whole evaluation of the filter
// does, NULLs, collation and errors included. T(id, n, s) holds
// (1, 5, 'apple'), (2, NULL, 'Banana'), (3, 7, NULL) and (4, NULL, 'cherry').
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/sql/differential/sql_sides.h"

namespace qbx::differential {
namespace {

struct FilterCase {
  const char* what;
  const char* where;
  Rows ids;
  int error_code = 0;  // the error raised instead of rows
};

class FilterStagesTest : public ::testing::TestWithParam<Storage> {
 protected:
  FilterStagesTest() : ours_(GetParam()) {
    for (const char* name : {"T", "Big"}) ours_.DropAtEnd(name);
  }
  void Run(const std::string& sql) { ASSERT_EQ(ours_.Run(sql).error, "") << sql; }
  Rows Sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  OurSide ours_;
};

TEST_P(FilterStagesTest, FixedFieldAndStringTestsDecideAsTheWholeFilterDoes) {
  for (const char* sql : {"CREATE TABLE T (id INTEGER, n INTEGER, s VARCHAR(10))",
                          "INSERT INTO T VALUES (1, 5, 'apple')",
                          "INSERT INTO T VALUES (2, NULL, 'Banana')",
                          "INSERT INTO T VALUES (3, 7, NULL)",
                          "INSERT INTO T VALUES (4, NULL, 'cherry')"}) {
    Run(sql);
  }
  const std::vector<FilterCase> cases = {
      {"a passing number, then the string", "n > 4 AND s = 'apple'", {"1"}},
      {"the string read back is NULL, not the last row's", "n > 4 AND s IS NULL", {"3"}},
      {"a number NULL is not below lets the string decide", "n < 6 AND s IS NULL", {}},
      {"NULL <> holds, so the string is read", "n <> 5 AND s = 'cherry'", {"4"}},
      {"an OR behind the leading test", "n > 4 AND (s = 'apple' OR id = 3)", {"1", "3"}},
      {"locale order of the string", "id > 1 AND s > 'b'", {"2", "4"}},
      {"two leading tests", "id > 1 AND n IS NULL AND s = 'Banana'", {"2"}},
      // Row 1 stops at its string: the division after it is never made.
      {"a test after the string waits for it", "n > 0 AND s = 'cherry' AND 10 / (n - 5) > 0",
       {}},
      {"a string first decides first", "s = 'cherry' AND 10 / (n - 5) > 0", {}},
      {"an error the whole filter meets is raised", "n > 0 AND s = 'apple' AND 10 / (n - 5) > 0",
       {}, 30128},
  };
  for (const FilterCase& test : cases) {
    SCOPED_TRACE(std::string(test.what) + ": " + test.where);
    const Outcome outcome = ours_.Run(std::string("SELECT id FROM T WHERE ") + test.where);
    EXPECT_EQ(outcome.error_code, test.error_code) << outcome.error;
    if (test.error_code == 0) {
      EXPECT_EQ(Sorted(outcome.rows), Sorted(test.ids));
    }
  }
}

// Enough rows for several row pages and item pages, with NULLs in both fields.
TEST_P(FilterStagesTest, ManyRowsMatchTheNaiveAnswer) {
  Run("CREATE TABLE Big (id INTEGER, n INTEGER, s VARCHAR(12))");
  Rows expected_city;
  Rows expected_null;
  for (int i = 1; i <= 600; ++i) {
    const bool n_null = i % 10 == 0;
    const bool s_null = i % 7 == 0;
    const std::string s = "c" + std::to_string(i % 5);
    Run("INSERT INTO Big VALUES (" + std::to_string(i) + ", " +
        (n_null ? std::string("NULL") : std::to_string(i)) + ", " +
        (s_null ? std::string("NULL") : "'" + s + "'") + ")");
    if (n_null || i <= 200) continue;
    if (!s_null && s == "c3") expected_city.push_back(std::to_string(i));
    if (s_null) expected_null.push_back(std::to_string(i));
  }
  EXPECT_EQ(Sorted(ours_.Run("SELECT id FROM Big WHERE n > 200 AND s = 'c3'").rows),
            Sorted(expected_city));
  EXPECT_EQ(Sorted(ours_.Run("SELECT id FROM Big WHERE n > 200 AND s IS NULL").rows),
            Sorted(expected_null));
  EXPECT_EQ(ours_.Run("SELECT COUNT(*) FROM Big WHERE n > 200 AND s = 'c3'").rows,
            Rows{std::to_string(expected_city.size())});
}

INSTANTIATE_TEST_SUITE_P(Storages, FilterStagesTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk),
                         [](const ::testing::TestParamInfo<Storage>& info) {
                           return info.param == Storage::kMemory ? "Memory" : "Disk";
                         });

}  // namespace
}  // namespace qbx::differential
