// A SELECT's result is a copy of the rows it takes: each column's stored
// bytes go into the result as they stand when the column keeps its type,
// and through a value otherwise. Whatever the column's type, NULL, length
// or place in the select list, and whether the table is read in one pass
// (no filter, a filter tested where rows are stored, or one read whole),
// the copy must answer what SQLite answers for the same rows. The table
// spans several row pages, with holes left by deleted rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/sql/differential/sql_sides.h"

namespace qbx::differential {
namespace {

class CopiedColumnsTest : public ::testing::Test {
 protected:
  CopiedColumnsTest() {
    for (OurSide* side : {&memory_, &disk_}) side->DropAtEnd("T");
    RunEverywhere(
        "CREATE TABLE T (id INTEGER, small SMALLINT, r FLOAT, s VARCHAR(6), c CHAR(4), "
        "w WIDEVARCHAR(5))");
    // Texts up to their columns' whole length, two-byte letters at the end
    // of one, NULL in every column in turn.
    const std::vector<std::string> texts = {"'a'", "'abcdef'", "'ab\xC3\xA9'", "'zz z'",
                                            "'\xC3\xA9\xC3\xA9\xC3\xA9'", "NULL"};
    const std::vector<std::string> chars = {"'abcd'", "'b'", "NULL", "'\xC3\xA9t'", "'xy'"};
    const std::vector<std::string> wides = {"'wide'", "NULL", "'\xC3\xA9w'", "'abcde'"};
    for (int id = 1; id <= 400; ++id) {
      const auto at = [id](const std::vector<std::string>& list) {
        return list[static_cast<std::size_t>(id) % list.size()];
      };
      const std::string small = id % 11 == 0 ? "NULL" : std::to_string(id % 300 - 150);
      const std::string r = id % 13 == 0 ? "NULL" : std::to_string(id % 40 - 20) + ".25";
      const std::string key = id % 17 == 0 ? "NULL" : std::to_string(id);
      RunEverywhere("INSERT INTO T VALUES (" + key + ", " + small + ", " + r + ", " + at(texts) +
                    ", " + at(chars) + ", " + at(wides) + ")");
    }
    RunEverywhere("DELETE FROM T WHERE small > 100 OR small < -120");
  }

  void RunEverywhere(const std::string& sql) {
    for (OurSide* side : {&memory_, &disk_}) ASSERT_EQ(side->Run(sql).error, "") << sql;
    ASSERT_EQ(sqlite_.Run(sql).error, "") << sql;
  }

  OurSide memory_{Storage::kMemory};
  OurSide disk_{Storage::kDisk};
  SqliteSide sqlite_;
};

TEST_F(CopiedColumnsTest, ACopyAnswersTheRowsSqliteAnswers) {
  struct Case {
    const char* sql;
    bool ordered;  // the rows' order is the statement's
  };
  const Case cases[] = {
      {"SELECT * FROM T", false},
      {"SELECT w, c, s, r, small, id FROM T", false},
      {"SELECT s, id FROM T", false},
      {"SELECT c, c, id FROM T", false},
      // The filter tested where rows are stored, and one read whole.
      {"SELECT id, s, c, w FROM T WHERE small > 20", false},
      {"SELECT id, r, s FROM T WHERE s = 'abcdef' OR c = 'b'", false},
      {"SELECT id, w FROM T WHERE UPPER(s) = 'ZZ Z'", false},
      {"SELECT id, s FROM T WHERE small IS NULL", false},
      {"SELECT DISTINCT c, s FROM T", false},
      {"SELECT id, s FROM T ORDER BY id", true},
      {"SELECT s, id FROM T WHERE r > 0 ORDER BY id DESC", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Outcome expected = sqlite_.Run(c.sql);
    ASSERT_EQ(expected.error, "");
    if (!c.ordered) std::sort(expected.rows.begin(), expected.rows.end());
    for (OurSide* side : {&memory_, &disk_}) {
      Outcome found = side->Run(c.sql);
      ASSERT_EQ(found.error, "") << (side == &disk_ ? "on disk" : "in memory");
      if (!c.ordered) std::sort(found.rows.begin(), found.rows.end());
      EXPECT_EQ(found.rows, expected.rows) << (side == &disk_ ? "on disk" : "in memory");
    }
  }
}

}  // namespace
}  // namespace qbx::differential
