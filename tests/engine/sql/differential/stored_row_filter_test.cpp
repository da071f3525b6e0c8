// A storage-order scan of a disk table turns rows down on their stored
// fields when its filter is made of comparisons of a field with a constant
// joined by AND, OR and NOT, and so does the one pass a join makes over a
// filtered table. The memory table reads every row whole and evaluates the
// filter on it: both must answer the same rows, NULLs, conversions,
// collation and case included; the join's rows are those a nested loop
// pairs the filter's rows with.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/sql/differential/sql_sides.h"

namespace qbx::differential {
namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class StoredRowFilterTest : public ::testing::Test {
 protected:
  StoredRowFilterTest() {
    for (OurSide* side : {&memory_, &disk_}) {
      side->DropAtEnd("T");
      side->DropAtEnd("U");
    }
  }

  void RunOnBoth(const std::string& sql) {
    for (OurSide* side : {&memory_, &disk_}) ASSERT_EQ(side->Run(sql).error, "") << sql;
  }

  // T(id, n, r, s, c) with rows enough for several row pages: every row
  // but a page's first is tested where it is stored.
  // With U(uid, tag) to join T's ids with: no row for an id divisible by 3,
  // two for one divisible by 7 and one with a NULL uid, so that the join
  // drops, doubles and passes over rows.
  void FillTable(const std::vector<std::string>& rows) {
    RunOnBoth("CREATE TABLE T (id INTEGER, n INTEGER, r FLOAT, s VARCHAR(12), c CHAR(4))");
    for (const std::string& row : rows) RunOnBoth("INSERT INTO T VALUES (" + row + ")");
    RunOnBoth("CREATE TABLE U (uid INTEGER, tag VARCHAR(8))");
    RunOnBoth("INSERT INTO U VALUES (NULL, 'none')");
    for (int id = 1; id <= static_cast<int>(rows.size()); ++id) {
      if (id % 3 == 0) continue;
      std::vector<std::string>& tags = tags_[std::to_string(id)];
      tags.push_back("t" + std::to_string(id));
      if (id % 7 == 0) tags.push_back("u" + std::to_string(id));
      for (const std::string& tag : tags) {
        RunOnBoth("INSERT INTO U VALUES (" + std::to_string(id) + ", " + Quoted(tag) + ")");
      }
    }
  }

  // The filter's rows and count on both sides.
  void ExpectSameAnswer(const std::string& where) {
    SCOPED_TRACE(where);
    for (const char* select : {"SELECT id FROM T WHERE ", "SELECT COUNT(*) FROM T WHERE "}) {
      const Outcome in_memory = memory_.Run(select + where);
      const Outcome on_disk = disk_.Run(select + where);
      ASSERT_EQ(on_disk.error_code, in_memory.error_code) << on_disk.error << in_memory.error;
      Rows expected = in_memory.rows;
      Rows found = on_disk.rows;
      std::sort(expected.begin(), expected.end());
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, expected) << select;
    }
    // The join, on both sides, against a nested loop over the rows the
    // whole-row filter keeps.
    const Outcome kept = memory_.Run("SELECT id FROM T WHERE " + where);
    Rows paired;
    for (const std::string& id : kept.rows) {
      for (const std::string& tag : tags_[id]) paired.push_back(id + "|" + tag);
    }
    std::sort(paired.begin(), paired.end());
    const std::string join = "SELECT T.id, U.tag FROM T JOIN U ON T.id = U.uid WHERE " + where;
    for (OurSide* side : {&memory_, &disk_}) {
      const Outcome joined = side->Run(join);
      ASSERT_EQ(joined.error_code, kept.error_code) << joined.error << kept.error;
      Rows found = joined.rows;
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, paired) << join << (side == &disk_ ? " on disk" : " in memory");
    }
  }

  OurSide memory_{Storage::kMemory};
  OurSide disk_{Storage::kDisk};
  std::map<std::string, std::vector<std::string>> tags_;  // U's tags by T's id
};

// Rows of every kind the comparisons treat apart, each many times.
std::vector<std::string> TrickyRows() {
  const std::vector<std::string> texts = {"NULL",          "''",          "'apple'",
                                          "'Apple'",       "'APPLE'",     "'apple '",
                                          "'b'",           "'Banana'",    "'\xC3\xA9t\xC3\xA9'",
                                          "'e\xCC\x81t\xC3\xA9'", "'zz'", "'a'"};
  const std::vector<std::string> numbers = {"NULL", "-5", "0", "4", "5", "2147483647"};
  std::vector<std::string> rows;
  int id = 0;
  for (int copy = 0; copy < 8; ++copy) {
    for (const std::string& text : texts) {
      const std::string& n = numbers[static_cast<std::size_t>(id) % numbers.size()];
      const std::string r = id % 5 == 0 ? "NULL" : std::to_string(id % 9 - 4) + ".5";
      rows.push_back(std::to_string(++id) + ", " + n + ", " + r + ", " + text + ", " + text);
    }
  }
  return rows;
}

TEST_F(StoredRowFilterTest, TrickyComparisonsAnswerAsTheWholeRowDoes) {
  FillTable(TrickyRows());
  const std::vector<const char*> filters = {
      // NULL: "<>" holds for a NULL side, every other comparison fails.
      "n <> 5", "s <> 'apple'", "NOT (n > 4)", "NOT (s = 'b')", "n = 5 OR s <> 'zz'",
      // Case, trailing blanks, the empty text.
      "s = 'APPLE'", "s = 'apple'", "s = 'apple '", "s = ''", "s <> ''",
      "s <> 'Apple'", "'apple' <> s", "c <> 'b'", "s = 'e'", "s <> 'zz'",
      // Collation: accents and a composed against a decomposed letter.
      "s = '\xC3\xA9t\xC3\xA9'", "s > 'b'", "s < 'Banana'", "s >= 'e'", "s <= 'apple'",
      // CHAR against a text constant.
      "c = 'appl'", "c > 'B'", "c = 'b'",
      // Numbers of other types than the field's.
      "n > 4.5", "n < 2147483648", "n = 5.0", "r > 0", "r = 0.5", "r < 1", "r >= -3.5",
      // The constant on the left.
      "5 < n", "'b' = s", "0.5 = r", "4 >= n", "5 <> n", "0 > n", "-5 <= n", "4 = n",
      // Connectives, NULLs on the way.
      "n > 0 AND s = 'apple'", "n > 0 OR s = 'apple'", "NOT (n > 0 AND s = 'b')",
      "NOT (n > 0 OR r > 0)", "(n > 0 OR s = 'a') AND (r < 0 OR c = 'zz')",
      "n > 0 AND r > 0 AND s <> 'b' AND c <> 'a'",
      // Shapes read whole: a function, arithmetic, IS NULL, LIKE, two fields.
      "UPPER(s) = 'APPLE'", "n + 1 > 5", "s IS NULL AND n > 0", "s LIKE 'a%' AND n > 0",
      "n > r",
  };
  for (const char* filter : filters) ExpectSameAnswer(filter);
}

// A random comparison of a field with a constant of the shapes.
std::string RandomComparison(std::mt19937& random) {
  static const std::vector<std::string> ops = {"=", "<>", "<", ">", "<=", ">="};
  static const std::vector<std::string> texts = {"a", "apple", "Apple", "b", "Banana", "zz", ""};
  const std::string& op = ops[random() % ops.size()];
  switch (random() % 4) {
    case 0: {
      // An integer constant on either side of the field.
      const std::string constant = std::to_string(static_cast<int>(random() % 11) - 5);
      return random() % 2 == 0 ? "n " + op + " " + constant : constant + " " + op + " n";
    }
    case 1: return "r " + op + " " + std::to_string(static_cast<int>(random() % 9) - 4) + ".5";
    case 2: return "s " + op + " " + Quoted(texts[random() % texts.size()]);
    default: return "c " + op + " " + Quoted(texts[random() % texts.size()]);
  }
}

std::string RandomFilter(std::mt19937& random, int depth) {
  if (depth == 0 || random() % 3 == 0) return RandomComparison(random);
  switch (random() % 3) {
    case 0: return "NOT (" + RandomFilter(random, depth - 1) + ")";
    case 1:
      return "(" + RandomFilter(random, depth - 1) + " AND " + RandomFilter(random, depth - 1) +
             ")";
    default:
      return "(" + RandomFilter(random, depth - 1) + " OR " + RandomFilter(random, depth - 1) +
             ")";
  }
}

TEST_F(StoredRowFilterTest, RandomFiltersAnswerAsTheWholeRowDoes) {
  std::mt19937 random(20261215);
  static const std::vector<std::string> texts = {"a", "apple", "Apple", "b", "Banana", "zz", ""};
  std::vector<std::string> rows;
  for (int id = 1; id <= 700; ++id) {
    const std::string n = random() % 6 == 0 ? "NULL" : std::to_string(static_cast<int>(random() % 11) - 5);
    const std::string r =
        random() % 6 == 0 ? "NULL" : std::to_string(static_cast<int>(random() % 9) - 4) + ".5";
    const std::string s = random() % 6 == 0 ? "NULL" : Quoted(texts[random() % texts.size()]);
    const std::string c = random() % 6 == 0 ? "NULL" : Quoted(texts[random() % texts.size()]);
    rows.push_back(std::to_string(id) + ", " + n + ", " + r + ", " + s + ", " + c);
  }
  FillTable(rows);
  for (int round = 0; round < 150; ++round) ExpectSameAnswer(RandomFilter(random, 3));
}

// Texts compared where their items lie: a filter of "=" and "<>" with a
// constant, alone and after an integer comparison, over texts of every
// length up to the field's (multi-byte ones too) and over long texts whose
// items fill page chains; after rows and whole pages are freed, texts are
// replaced, and another connection commits its own changes.
class StoredTextFilterTest : public ::testing::Test {
 protected:
  StoredTextFilterTest() {
    for (OurSide* side : {&memory_, &disk_}) side->DropAtEnd("V");
  }

  // Runs sql on the memory side and on the disk side through connection.
  void RunOnBoth(const std::string& sql, OurSide& connection) {
    ASSERT_EQ(memory_.Run(sql).error, "") << sql;
    ASSERT_EQ(connection.Run(sql).error, "") << sql;
  }

  void ExpectSameAnswers(const std::string& stage) {
    SCOPED_TRACE(stage);
    for (const std::string& where : Filters()) {
      for (const std::string select :
           {"SELECT id FROM V WHERE ", "SELECT COUNT(*) FROM V WHERE "}) {
        const Outcome in_memory = memory_.Run(select + where);
        const Outcome on_disk = disk_.Run(select + where);
        ASSERT_EQ(on_disk.error, in_memory.error) << select + where;
        Rows expected = in_memory.rows;
        Rows found = on_disk.rows;
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << select + where;
      }
    }
    // A result the disk side keeps must not hold the table from the other connection.
    disk_.Forget();
  }

  // Calls change with every id up to last that leaves remainder by step.
  template <typename Change>
  static void ForEveryNth(int step, int remainder, int last, Change change) {
    for (int id = remainder == 0 ? step : remainder; id <= last; id += step) {
      change(std::to_string(id));
    }
  }

  static std::string Long(char c, int size) {
    return std::string(static_cast<std::size_t>(size), c);
  }

  // Texts of s (VARCHAR(12)): NULL, empty, full size, one short of it,
  // multi-byte up to the full size, trailing blanks and case.
  static std::vector<std::string> ShortTexts() {
    return {"NULL",          "''",           "'abcdefghijkl'", "'abcdefghijk'",
            "'ABCDEFGHIJKL'", "'abc'",       "'abc '",         "'abc  '",
            "'Abc'",         "'\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9'",
            "'\xC3\xA9t\xC3\xA9'", "'x'"};
  }
  // Texts of w (VARCHAR(9000)): short ones on item pages, long ones in chains.
  static std::vector<std::string> WideTexts() {
    return {"NULL", "''", "'" + Long('q', 5000) + "'", "'" + Long('q', 4999) + "'",
            "'" + Long('r', 9000) + "'", "'q'"};
  }

  static std::vector<std::string> Filters() {
    std::vector<std::string> filters;
    for (const std::string& text : ShortTexts()) {
      if (text == "NULL") continue;
      filters.push_back("s = " + text);
      filters.push_back("n > 2 AND s = " + text);
      filters.push_back("n > 2 AND s <> " + text);
    }
    for (const std::string& text : WideTexts()) {
      if (text == "NULL") continue;
      filters.push_back("w = " + text);
      filters.push_back("n > 2 AND w = " + text);
      filters.push_back("w <> " + text + " AND s = 'abc'");
    }
    return filters;
  }

  OurSide memory_{Storage::kMemory};
  OurSide disk_{Storage::kDisk};
};

TEST_F(StoredTextFilterTest, TextsComparedWhereStoredAnswerAsTheWholeRowDoes) {
  RunOnBoth("CREATE TABLE V (id INTEGER, n INTEGER, s VARCHAR(12), w VARCHAR(9000))", disk_);
  const std::vector<std::string> shorts = ShortTexts();
  const std::vector<std::string> wides = WideTexts();
  for (int id = 1; id <= 900; ++id) {
    const std::string& s = shorts[static_cast<std::size_t>(id) % shorts.size()];
    // Long texts on a few rows only: their chains are many pages each.
    const std::string& w = id % 40 == 0 ? wides[static_cast<std::size_t>(id / 40) % wides.size()]
                                        : wides[static_cast<std::size_t>(id) % 2 == 0 ? 1 : 5];
    RunOnBoth("INSERT INTO V VALUES (" + std::to_string(id) + ", " + std::to_string(id % 5) +
                  ", " + s + ", " + w + ")",
              disk_);
  }
  ExpectSameAnswers("filled");

  // Freed slots here and there, and a run of rows long enough to free whole
  // row and item pages.
  RunOnBoth("DELETE FROM V WHERE id > 200 AND id < 500", disk_);
  ForEveryNth(7, 3, 900, [&](const std::string& id) {
    RunOnBoth("DELETE FROM V WHERE id = " + id, disk_);
  });
  ExpectSameAnswers("deleted");

  // Replaced texts are new items; rows added take the freed slots.
  ForEveryNth(11, 0, 900, [&](const std::string& id) {
    RunOnBoth("UPDATE V SET s = 'abcdefghijkl' WHERE id = " + id, disk_);
  });
  for (int id = 1000; id < 1100; ++id) {
    RunOnBoth("INSERT INTO V VALUES (" + std::to_string(id) + ", 3, " +
                  shorts[static_cast<std::size_t>(id) % shorts.size()] + ", 'q')",
              disk_);
  }
  ExpectSameAnswers("changed");

  // Another connection's commits, seen by the next statement of the first.
  OurSide other(disk_, "DIFF_OTHER");
  ForEveryNth(13, 0, 1100, [&](const std::string& id) {
    RunOnBoth("UPDATE V SET s = 'x' WHERE id = " + id, other);
  });
  ForEveryNth(17, 0, 1100, [&](const std::string& id) {
    RunOnBoth("DELETE FROM V WHERE id = " + id, other);
  });
  ForEveryNth(19, 0, 1100, [&](const std::string& id) {
    RunOnBoth("UPDATE V SET w = '" + Long('q', 5000) + "' WHERE id = " + id, other);
  });
  other.Forget();
  ExpectSameAnswers("committed by another connection");
}

}  // namespace
}  // namespace qbx::differential
