// A walk along an index, one read at a time, goes on from the place its last
// step kept; a change made between two steps, by another process, another
// handle or session of this one, or a transaction rolled back, is seen by the
// next step: an inserted key between the two is visited, a deleted one is not.
// The keys changed lie on the leaf the walk stands on, whose references a
// walk takes once for the leaf.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/support/disk_table_test_support.h"
#include "tests/engine/support/forked_child.h"

namespace qbx {
namespace {

using disk_testing::Connect;
using disk_testing::CreateScores;
using disk_testing::DiskDatabaseFile;
using disk_testing::EngineTestCursor;
using disk_testing::OpenTable;
using disk_testing::PatientLocks;
using engine_testing::EngineTestSession;
using Scores = std::vector<std::int64_t>;

constexpr int kRows = 300;           // rows 1..300 with SCORE 10 * ID: several leaves
constexpr std::int64_t kWalkedTo = 1000;  // the walk stops here before the change

void InsertScore(EngineTestCursor& cursor, std::int64_t id, std::int64_t score) {
  cursor.BeginInsert();
  cursor.SetInt("ID", id);
  cursor.SetText("NAME", "n" + std::to_string(id));
  cursor.SetInt("SCORE", score);
  cursor.PostRecord(true);
  ASSERT_EQ(cursor.Status, kCursorStatusOk) << "insert of " << id;
}

void DeleteScoreRow(EngineTestCursor& cursor, std::int64_t id) {
  ASSERT_TRUE(cursor.ScanTo("ID", id)) << "no row " << id;
  cursor.DeleteRecord();
  ASSERT_EQ(cursor.Status, kCursorStatusOk) << "delete of " << id;
}

void FillScores(EngineTestSession& session) {
  CreateScores(session);
  auto cursor = OpenTable(session, "scores");
  for (int id = 1; id <= kRows; ++id) InsertScore(*cursor, id, 10 * id);
}

// Steps the cursor along ISCORE up to the row scored kWalkedTo.
void WalkToChange(EngineTestCursor& walker) {
  walker.SetIndexName("ISCORE");
  walker.SetBOF();
  while (walker.GetRecord(kGetNext) == kGetRecordOk) {
    if (walker.Int("SCORE") == kWalkedTo) return;
  }
  FAIL() << "the walk never reached " << kWalkedTo;
}

// The next four scores of the walk.
Scores NextScores(EngineTestCursor& walker) {
  Scores scores;
  while (scores.size() < 4 && walker.GetRecord(kGetNext) == kGetRecordOk) {
    scores.push_back(walker.Int("SCORE"));
  }
  return scores;
}

// What every change below does: a new key right after the walk's place, and
// the removal of the key after that.
void ChangeNextKeys(EngineTestCursor& changer) {
  InsertScore(changer, kRows + 1, kWalkedTo + 5);
  DeleteScoreRow(changer, kWalkedTo / 10 + 1);
}
const Scores kAfterChange{kWalkedTo + 5, kWalkedTo + 20, kWalkedTo + 30, kWalkedTo + 40};

TEST(DiskTableIndexWalkChangesTest, AnotherProcesssInsertAndDeleteBetweenTwoStepsAreSeen) {
  engine_testing::ScopedTestCursorFactory factory;
  DiskDatabaseFile file;
  {
    auto creator = Connect(file.Database());
    FillScores(*creator);
  }
  test::ProcessSignal to_child;
  test::ProcessSignal to_parent;
  test::ForkedChild child([&file, &to_child]() -> int {
    TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{});
    auto session = Connect(database, PatientLocks);
    auto changer = OpenTable(*session, "scores");
    if (!to_child.Wait()) return 10;
    ChangeNextKeys(*changer);
    return ::testing::Test::HasFailure() ? 11 : 0;
  });
  ASSERT_TRUE(child.Started());
  TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{});
  auto session = Connect(database, PatientLocks);
  auto walker = OpenTable(*session, "scores");
  WalkToChange(*walker);
  to_child.Notify();
  ASSERT_EQ(child.Wait(), 0);
  EXPECT_EQ(NextScores(*walker), kAfterChange);
}

// Changes made in this process between two steps of the walk.
struct LocalChange {
  const char* name;
  // Makes the change; walker and the file's database are at hand.
  std::function<void(DiskDatabaseFile&, EngineTestSession&, EngineTestCursor&)> make;
  Scores expected;
};

TEST(DiskTableIndexWalkChangesTest, ChangesOfThisProcessBetweenTwoStepsAreSeen) {
  const Scores unchanged{kWalkedTo + 10, kWalkedTo + 20, kWalkedTo + 30, kWalkedTo + 40};
  const LocalChange changes[] = {
      {"another cursor of the session",
       [](DiskDatabaseFile&, EngineTestSession& session, EngineTestCursor&) {
         ChangeNextKeys(*OpenTable(session, "scores"));
       },
       kAfterChange},
      {"another session",
       [](DiskDatabaseFile& file, EngineTestSession&, EngineTestCursor&) {
         auto other = Connect(file.Database());
         ChangeNextKeys(*OpenTable(*other, "scores"));
       },
       kAfterChange},
      {"another handle on the file",
       [](DiskDatabaseFile& file, EngineTestSession&, EngineTestCursor&) {
         TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{});
         auto other = Connect(database, PatientLocks);
         ChangeNextKeys(*OpenTable(*other, "scores"));
       },
       kAfterChange},
      {"a transaction of the session, rolled back",
       [](DiskDatabaseFile&, EngineTestSession& session, EngineTestCursor&) {
         session.StartTransaction();
         ChangeNextKeys(*OpenTable(session, "scores"));
         session.Rollback();
       },
       unchanged},
      {"nothing", [](DiskDatabaseFile&, EngineTestSession&, EngineTestCursor&) {}, unchanged},
  };
  for (const LocalChange& change : changes) {
    SCOPED_TRACE(change.name);
    engine_testing::ScopedTestCursorFactory factory;
    DiskDatabaseFile file;
    auto session = Connect(file.Database());
    FillScores(*session);
    auto walker = OpenTable(*session, "scores");
    WalkToChange(*walker);
    change.make(file, *session, *walker);
    EXPECT_EQ(NextScores(*walker), change.expected);
  }
}

}  // namespace
}  // namespace qbx
