// Ours against SQLite on the same random statements from a fixed seed, on
// the memory database and on a database file: every query's rows compared
// as multisets (in order when ORDER BY sorts on every shown column), and
// after every change its rows affected and the contents of every table. A
// change that may fail must fail on both sides or on neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/sql/differential/sql_sides.h"
#include "tests/engine/sql/differential/statement_generator.h"

namespace qbx::differential {
namespace {

constexpr std::uint32_t kSeed = 20261214;
constexpr int kStatements = 600;

std::string Shown(const Outcome& outcome) {
  if (!outcome.error.empty()) return "error: " + outcome.error;
  std::string text = std::to_string(outcome.rows.size()) + " rows";
  for (const std::string& row : outcome.rows) text += "\n      " + row;
  return text;
}

class DifferentialTest : public ::testing::TestWithParam<Storage> {
 protected:
  DifferentialTest() : ours_(GetParam()) {
    for (const char* table : kTables) ours_.DropAtEnd(table);
  }

  static constexpr const char* kTables[] = {"A", "B", "C", "U"};

  // Notes a difference: the seed, the statement's number and text, what
  // differs, and both answers.
  void Compare(int number, const std::string& text, const Outcome& ours, const Outcome& sqlite,
               const std::string& what) {
    std::ostringstream note;
    note << "seed " << kSeed << ", statement " << number << ": " << text << "\n  " << what
         << "\n    ours:   " << Shown(ours) << "\n    SQLite: " << Shown(sqlite);
    differences_.push_back(note.str());
  }

  // Runs statement on both sides; false when they differ.
  bool Check(int number, const GeneratedStatement& statement, const std::string& after = "") {
    Outcome ours = ours_.Run(statement.text);
    Outcome sqlite = sqlite_.Run(statement.text);
    if (statement.kind == GeneratedStatement::Kind::kMayFail) {
      if (ours.error.empty() != sqlite.error.empty()) {
        Compare(number, statement.text, ours, sqlite, "one side refused the change");
      }
      return CheckTables(number, statement.text);
    }
    EXPECT_EQ(sqlite.error, "") << "SQLite refused " << statement.text;
    if (statement.kind != GeneratedStatement::Kind::kOrderedQuery) {
      std::sort(ours.rows.begin(), ours.rows.end());
      std::sort(sqlite.rows.begin(), sqlite.rows.end());
    }
    const bool same = ours.error.empty() && ours.rows == sqlite.rows;
    if (!same) Compare(number, after + statement.text, ours, sqlite, "rows differ");
    if (statement.kind != GeneratedStatement::Kind::kChange) return same;
    if (ours.error.empty() && ours.rows_affected != sqlite.rows_affected) {
      Compare(number, statement.text, ours, sqlite,
              "rows affected: ours " + std::to_string(ours.rows_affected) + ", SQLite " +
                  std::to_string(sqlite.rows_affected));
    }
    return CheckTables(number, statement.text) && same;
  }

  // Compares every table after the change text; false when one differs.
  bool CheckTables(int number, const std::string& text) {
    bool same = true;
    for (const char* table : kTables) {
      const std::string select = std::string("SELECT * FROM ") + table;
      if (Check(number, {select}, "after " + text + ": ")) continue;
      Resync(table);
      same = false;
    }
    return same;
  }

  // Gives ours SQLite's rows of table, so that one wrong change is reported
  // once and not again by every later statement that reads the table.
  void Resync(const std::string& table) {
    ours_.Run("DELETE FROM " + table);
    for (const std::string& row : sqlite_.Run("SELECT * FROM " + table).rows) {
      std::string values;
      std::size_t start = 0;
      for (std::size_t bar = row.find('|');; bar = row.find('|', start)) {
        const std::string cell = row.substr(start, bar - start);
        if (!values.empty()) values += ", ";
        const bool bare = cell == "NULL" || cell.find_first_not_of("-0123456789") == std::string::npos;
        values += bare ? cell : "'" + cell + "'";
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      ours_.Run("INSERT INTO " + table + " VALUES (" + values + ")");
    }
  }

  OurSide ours_;
  SqliteSide sqlite_;
  std::vector<std::string> differences_;
};

TEST_P(DifferentialTest, RandomStatementsGiveSQLitesAnswers) {
  StatementGenerator generator(kSeed);
  for (const std::string& text : generator.Schema()) {
    const Outcome ours = ours_.Run(text);
    ASSERT_EQ(ours.error, "") << text;
    ASSERT_EQ(sqlite_.Run(text).error, "") << text;
  }
  for (const char* table : kTables) Check(0, {std::string("SELECT * FROM ") + table});
  for (int number = 1; number <= kStatements; ++number) {
    Check(number, generator.Next());
    if (differences_.size() >= 20) break;
  }
  std::string report;
  for (const std::string& difference : differences_) report += difference + "\n";
  EXPECT_TRUE(differences_.empty()) << differences_.size() << " differences (first ones):\n"
                                    << report;
}

INSTANTIATE_TEST_SUITE_P(Storages, DifferentialTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk),
                         [](const ::testing::TestParamInfo<Storage>& info) {
                           return info.param == Storage::kMemory ? "Memory" : "Disk";
                         });

}  // namespace
}  // namespace qbx::differential
