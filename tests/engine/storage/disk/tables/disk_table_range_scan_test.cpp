// Filtered scans of a disk table through an index range inside one read
// bracket, where the rows read keep their pages from one read to the next:
// they must give what the same scans give when every read takes its own
// lock, and what the rows hold, across deleted rows, NULL scores, rows and
// strings on several pages, changes by another session between scans and
// changes by the scanning session inside the bracket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/support/disk_table_test_support.h"
#include "tests/engine/support/forked_child.h"

namespace qbx {
namespace {

using disk_testing::AddField;
using disk_testing::Connect;
using disk_testing::CreateScores;
using disk_testing::DiskDatabaseFile;
using disk_testing::EngineTestCursor;
using disk_testing::OpenTable;
using disk_testing::PatientLocks;
using engine_testing::EngineTestSession;

constexpr int kRows = 900;  // rows and their names fill several pages

std::optional<std::int64_t> ScoreOf(int id) {
  if (id % 17 == 0) return std::nullopt;
  return id * 7919 % 1000;
}

std::string NameOf(int id, int version = 0) {
  return "n" + std::to_string(id) + "-" + std::to_string(version);
}

// The table's rows as the tests expect them: ID -> (NAME, SCORE).
using Model = std::map<std::int64_t, std::pair<std::string, std::optional<std::int64_t>>>;

void Put(EngineTestCursor& cursor, Model& model, int id, const std::string& name,
         std::optional<std::int64_t> score) {
  if (score) {
    cursor.SetInt("SCORE", *score);
  } else {
    cursor.SetNull("SCORE");
  }
  cursor.SetText("NAME", name);
  model[id] = {name, score};
}

void Insert(EngineTestCursor& cursor, Model& model, int id, const std::string& name,
            std::optional<std::int64_t> score) {
  cursor.BeginInsert();
  cursor.SetInt("ID", id);
  Put(cursor, model, id, name, score);
  cursor.PostRecord(true);
  ASSERT_EQ(cursor.Status, kCursorStatusOk) << "insert of " << id;
}

bool Find(EngineTestCursor& cursor, std::int64_t id) {
  TQBXVariant value;
  value.SetAsInteger(static_cast<std::int32_t>(id));
  return cursor.Locate("ID", {&value}, false, false);
}

void Change(EngineTestCursor& cursor, Model& model, int id, const std::string& name,
            std::optional<std::int64_t> score) {
  ASSERT_TRUE(Find(cursor, id)) << "no row " << id;
  cursor.Table()->LockRecord(cursor);
  cursor.Edit();
  Put(cursor, model, id, name, score);
  cursor.PostRecord(false);
  ASSERT_EQ(cursor.Status, kCursorStatusOk) << "update of " << id;
}

void Delete(EngineTestCursor& cursor, Model& model, int id) {
  ASSERT_TRUE(Find(cursor, id)) << "no row " << id;
  cursor.DeleteRecord();
  ASSERT_EQ(cursor.Status, kCursorStatusOk) << "delete of " << id;
  model.erase(id);
}

std::string Row(std::int64_t id, const std::string& name, std::optional<std::int64_t> score) {
  return std::to_string(id) + "=" + name + "/" + (score ? std::to_string(*score) : "null");
}

std::string Row(EngineTestCursor& cursor) {
  const bool null = cursor.IsNull("SCORE");
  return Row(cursor.Int("ID"), cursor.Text("NAME"),
             null ? std::nullopt : std::optional<std::int64_t>(cursor.Int("SCORE")));
}

std::string Filter(std::int64_t low, std::int64_t high) {
  return "SCORE >= " + std::to_string(low) + " AND SCORE < " + std::to_string(high);
}

// The rows of the model the filter takes, in ID order.
std::vector<std::string> Expected(const Model& model, std::int64_t low, std::int64_t high) {
  std::vector<std::string> rows;
  for (const auto& [id, row] : model) {
    if (row.second && *row.second >= low && *row.second < high) {
      rows.push_back(Row(id, row.first, row.second));
    }
  }
  return rows;
}

// The rows the filter takes as the cursor reads them, read inside one
// bracket or each read under its own lock; between reads, between(n) runs
// after the n-th row.
template <typename Between>
std::vector<std::string> Scan(EngineTestCursor& cursor, std::int64_t low, std::int64_t high,
                              bool bracket, Between between) {
  cursor.SetFilter(Filter(low, high), false, false);
  std::vector<std::string> rows;
  if (bracket) cursor.BeginRead();
  cursor.SetBOF();
  while (cursor.GetRecord(kGetNext) == kGetRecordOk) {
    rows.push_back(Row(cursor));
    between(rows.size());
  }
  if (bracket) cursor.EndRead();
  cursor.ClearFilter();
  std::sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
    return std::stoll(a) < std::stoll(b);
  });
  return rows;
}

std::vector<std::string> Scan(EngineTestCursor& cursor, std::int64_t low, std::int64_t high,
                              bool bracket) {
  return Scan(cursor, low, high, bracket, [](std::size_t) {});
}

class DiskTableRangeScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = Connect(file_.Database());
    other_session_ = Connect(file_.Database());
    CreateScores(*session_);
    cursor_ = OpenTable(*session_, "scores");
    writer_ = OpenTable(*session_, "scores");
    other_ = OpenTable(*other_session_, "scores");
    for (int id = 1; id <= kRows; ++id) Insert(*cursor_, model_, id, NameOf(id), ScoreOf(id));
    // Gaps on every page, and a stretch of pages left nearly empty.
    for (int id = 5; id <= kRows; id += 9) Delete(*cursor_, model_, id);
    for (int id = 300; id < 400; ++id) {
      if (model_.count(id) != 0 && id % 10 != 0) Delete(*cursor_, model_, id);
    }
  }

  // Both ways of reading each range agree with the model.
  void ExpectScansMatch(const std::string& when) {
    struct Range {
      std::int64_t low, high;
    };
    const Range ranges[] = {
        {0, 1000},   // every row with a score
        {100, 140},  // a narrow range
        {998, 999},  // one score
        {500, 500},  // empty: high == low
        {700, 600},  // empty: high below low
        {1000, 2000},  // above every score
        {-50, 0},      // below every score
    };
    for (const Range& range : ranges) {
      SCOPED_TRACE(when + ": " + Filter(range.low, range.high));
      const std::vector<std::string> expected = Expected(model_, range.low, range.high);
      EXPECT_EQ(Scan(*cursor_, range.low, range.high, true), expected);
      EXPECT_EQ(Scan(*cursor_, range.low, range.high, false), expected);
    }
  }

  engine_testing::ScopedTestCursorFactory factory_;
  DiskDatabaseFile file_;
  std::unique_ptr<EngineTestSession> session_;
  std::unique_ptr<EngineTestSession> other_session_;
  std::unique_ptr<EngineTestCursor> cursor_;
  std::unique_ptr<EngineTestCursor> writer_;  // the scanning session's other cursor
  std::unique_ptr<EngineTestCursor> other_;   // another session's cursor
  Model model_;
};

TEST_F(DiskTableRangeScanTest, ScansInABracketMatchTheRowsAcrossChangesByAnotherSession) {
  ExpectScansMatch("as filled");
  // Another session renames rows (their strings move to other items),
  // moves scores into and out of the ranges, deletes and inserts.
  for (int id = 1; id <= kRows; id += 7) {
    if (model_.count(id) == 0) continue;
    const std::optional<std::int64_t> score =
        id % 3 == 0 ? std::nullopt : std::optional<std::int64_t>((id * 31) % 1000);
    Change(*other_, model_, id, NameOf(id, 1), score);
  }
  for (int id = 2; id <= kRows; id += 11) {
    if (model_.count(id) != 0) Delete(*other_, model_, id);
  }
  for (int id = kRows + 1; id <= kRows + 60; ++id) {
    Insert(*other_, model_, id, NameOf(id), ScoreOf(id));
  }
  ExpectScansMatch("after another session's changes");
  // Scans read between the other session's commits, one change at a time.
  for (int round = 0; round < 5; ++round) {
    const int id = 100 + round * 97;
    if (model_.count(id) != 0) Change(*other_, model_, id, NameOf(id, 2 + round), 120 + round);
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(Scan(*cursor_, 100, 140, true), Expected(model_, 100, 140));
  }
}

// The scanning session changes rows between the reads of one bracket: a
// row renamed just after the first read (mostly on the page the scan
// keeps), a row inserted, a row deleted further on. The scan reads what a
// scan with a lock per read reads: the renamed row with its new name, not
// the row inserted after its rows were chosen, and a deleted row it comes
// to raises as it does there.
TEST_F(DiskTableRangeScanTest, ChangesInsideTheBracketAreReadAsWithoutIt) {
  const std::int64_t low = 0;
  const std::int64_t high = 400;
  for (const bool bracket : {true, false}) {
    SCOPED_TRACE(bracket ? "in a bracket" : "a lock per read");
    std::vector<int> ids;  // the range's rows, in ID (and so storage) order
    for (const auto& [id, row] : model_) {
      if (row.second && *row.second >= low && *row.second < high) ids.push_back(static_cast<int>(id));
    }
    ASSERT_GT(ids.size(), 60u);
    const int renamed = ids[2];
    const int inserted = kRows + (bracket ? 501 : 502);
    const int version = bracket ? 7 : 8;
    const std::vector<std::string> rows = Scan(*cursor_, low, high, bracket, [&](std::size_t n) {
      if (n != 1) return;
      Change(*writer_, model_, renamed, NameOf(renamed, version), model_[renamed].second);
      Insert(*writer_, model_, inserted, NameOf(inserted), 10);
    });
    std::vector<std::string> expected = Expected(model_, low, high);
    std::erase(expected, Row(inserted, NameOf(inserted), 10));
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(Scan(*cursor_, low, high, bracket), Expected(model_, low, high));

    // A row another cursor deletes while the scan runs drops out of it.
    const int deleted = ids[bracket ? 40 : 41];
    const std::vector<std::string> rows_left = Scan(*cursor_, low, high, bracket, [&](std::size_t n) {
      if (n == 1) Delete(*writer_, model_, deleted);
    });
    EXPECT_EQ(rows_left, Expected(model_, low, high));
  }
  ExpectScansMatch("after the changes inside a bracket");
}

// The body of a forked child: opens the table on a connection of its own
// and, once to_child says go, runs change on it, then tells to_parent.
template <typename Change>
int ChangeInChild(const DiskDatabaseFile& file, const char* table, test::ProcessSignal& to_child,
                  test::ProcessSignal& to_parent, Change change) {
  TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{});
  auto session = Connect(database, PatientLocks);
  auto cursor = OpenTable(*session, table);
  if (!to_child.Wait()) return 10;
  change(*cursor);
  if (::testing::Test::HasFailure()) return 11;
  to_parent.Notify();
  return 0;
}

// Another process changes the rows between two scans of this one: the
// pages the first scan read are stale for the second, which must read the
// committed rows.
TEST(DiskTableRangeScanProcessesTest, ABracketReadsWhatAnotherProcessCommittedSinceTheLastOne) {
  engine_testing::ScopedTestCursorFactory factory;
  DiskDatabaseFile file;
  Model model;
  {
    auto creator = Connect(file.Database());
    CreateScores(*creator);
    auto cursor = OpenTable(*creator, "scores");
    for (int id = 1; id <= kRows; ++id) Insert(*cursor, model, id, NameOf(id), ScoreOf(id));
  }
  // The other process's changes: renamed rows, scores moved, rows deleted.
  struct Step {
    int id;
    bool remove;
  };
  std::vector<Step> steps;
  for (int id = 3; id <= kRows; id += 4) steps.push_back({id, false});
  for (int id = 10; id <= kRows; id += 25) steps.push_back({id, true});
  const auto new_score = [](int id) {
    return id % 5 == 0 ? std::nullopt : ScoreOf(id + 1);
  };
  test::ProcessSignal to_child;
  test::ProcessSignal to_parent;
  test::ForkedChild child([&]() -> int {
    return ChangeInChild(file, "scores", to_child, to_parent, [&](EngineTestCursor& cursor) {
      Model rows;
      for (const Step& step : steps) {
        if (step.remove) {
          Delete(cursor, rows, step.id);
        } else {
          Change(cursor, rows, step.id, NameOf(step.id, 1), new_score(step.id));
        }
      }
    });
  });
  ASSERT_TRUE(child.Started());
  TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{});
  auto session = Connect(database, PatientLocks);
  auto cursor = OpenTable(*session, "scores");
  for (const auto& [low, high] : {std::pair{0, 1000}, std::pair{200, 260}}) {
    EXPECT_EQ(Scan(*cursor, low, high, true), Expected(model, low, high));
  }
  to_child.Notify();
  ASSERT_TRUE(to_parent.Wait()) << "child ended with " << child.Wait(std::chrono::seconds(1));
  EXPECT_EQ(child.Wait(std::chrono::seconds(10)), 0);
  for (const Step& step : steps) {
    if (step.remove) {
      model.erase(step.id);
    } else {
      model[step.id] = {NameOf(step.id, 1), new_score(step.id)};
    }
  }
  // Reads in storage order, each under its own lock, first: no page kept by
  // the last bracket may serve them.
  std::vector<std::string> rows;
  cursor->SetBOF();
  while (cursor->GetRecord(kGetNext) == kGetRecordOk) rows.push_back(Row(*cursor));
  std::vector<std::string> expected;
  for (const auto& [id, row] : model) expected.push_back(Row(id, row.first, row.second));
  EXPECT_EQ(rows, expected);
  for (const auto& [low, high] : {std::pair{0, 1000}, std::pair{200, 260}}) {
    SCOPED_TRACE(Filter(low, high));
    EXPECT_EQ(Scan(*cursor, low, high, false), Expected(model, low, high));
    EXPECT_EQ(Scan(*cursor, low, high, true), Expected(model, low, high));
  }
}

// Another process commits to another table while a bracket of this one
// scans: the file grows and its state counter moves under the bracket, whose
// S lock keeps only this table's pages as they were. The scan reads this
// table's rows as they stand, its pages trusted or read afresh alike.
TEST(DiskTableRangeScanProcessesTest, ABracketReadsItsRowsWhileAnotherProcessGrowsTheFile) {
  engine_testing::ScopedTestCursorFactory factory;
  DiskDatabaseFile file;
  Model model;
  {
    auto creator = Connect(file.Database());
    CreateScores(*creator);
    CreateScores(*creator, "other");
    auto cursor = OpenTable(*creator, "scores");
    for (int id = 1; id <= kRows; ++id) Insert(*cursor, model, id, NameOf(id), ScoreOf(id));
  }
  test::ProcessSignal to_child;
  test::ProcessSignal to_parent;
  test::ForkedChild child([&]() -> int {
    return ChangeInChild(file, "other", to_child, to_parent, [](EngineTestCursor& cursor) {
      Model rows;
      // Enough rows and names for new pages: the file grows by several.
      for (int id = 1; id <= 2 * kRows; ++id) Insert(cursor, rows, id, NameOf(id, 7), id);
    });
  });
  ASSERT_TRUE(child.Started());
  TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{});
  auto session = Connect(database, PatientLocks);
  auto cursor = OpenTable(*session, "scores");
  // A first scan caches some of the table's pages; the second runs while
  // the other process commits, from its first row on.
  EXPECT_EQ(Scan(*cursor, 200, 260, true), Expected(model, 200, 260));
  bool child_done = false;
  const std::vector<std::string> rows = Scan(*cursor, 0, 1000, true, [&](std::size_t n) {
    if (n != 1) return;
    to_child.Notify();
    child_done = to_parent.Wait();
  });
  ASSERT_TRUE(child_done) << "child ended with " << child.Wait(std::chrono::seconds(1));
  EXPECT_EQ(child.Wait(std::chrono::seconds(10)), 0);
  EXPECT_EQ(rows, Expected(model, 0, 1000));
  EXPECT_EQ(Scan(*cursor, 0, 1000, true), Expected(model, 0, 1000));
  EXPECT_EQ(Scan(*cursor, 0, 1000, false), Expected(model, 0, 1000));
}

}  // namespace
}  // namespace qbx
