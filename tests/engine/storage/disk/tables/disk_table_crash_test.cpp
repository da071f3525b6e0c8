// A writer killed at random moments, over and over, while it inserts,
// updates and deletes rows of a table with three indexes, inside and outside
// transactions: after every kill the file opens, every index holds exactly
// the table's rows in key order, and every commit is wholly there or absent.
//
// The rows make a commit recognisable: the rows one commit inserts share a
// BATCH number and carry their count in SIZE (a transaction inserts several,
// a change outside one inserts one), a transaction deletes whole batches, and
// an update sets the unique KEYV and the NAME "k<KEYV>" in one row.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/disk/rollback_journal.h"
#include "platform/files.h"
#include "tests/engine/support/disk_table_test_support.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/forked_child.h"

namespace qbx {
namespace {

using disk_testing::Connect;
using disk_testing::DiskDatabaseFile;
using disk_testing::EngineTestCursor;
using disk_testing::OpenTable;
using engine_testing::AddField;
using engine_testing::EngineTestSession;

constexpr int kKills = 200;
// Under a sanitizer on a slow machine the kills stop early rather than run long.
constexpr auto kTimeBudget = std::chrono::seconds(40);
constexpr int kMinimumKills = 40;
// On a loaded machine a kill lands inside a commit more rarely: the kills go
// on past the budget, up to this one, until one has.
constexpr auto kLongestRun = std::chrono::seconds(120);
const char* const kTable = "ledger";
const std::vector<std::string> kIndexes = {"PK_ledger", "IX_BATCH", "IX_KEY"};

struct Row {
  std::int64_t id, batch, size, key;
  std::string name;
};

void CreateLedger(EngineTestSession& session) {
  TQBXFieldDefs fields;
  AddField(fields, "ID", kAdvInteger);
  AddField(fields, "BATCH", kAdvInteger);
  AddField(fields, "SIZE", kAdvInteger);
  AddField(fields, "KEYV", kAdvInteger);
  AddField(fields, "NAME", kAdvVarchar, 24);
  TQBXIndexDefs indexes;
  TQBXConstraintDefs constraints;
  disk_testing::AddIdPrimaryKey(kTable, indexes, constraints);
  TQBXIndexDef& batch = indexes.AddIndexDef();
  batch.Name = "IX_BATCH";
  batch.Columns.push_back(TQBXIndexColumn{"BATCH"});
  TQBXIndexDef& key = indexes.AddIndexDef();
  key.Name = "IX_KEY";
  key.Unique = true;
  key.Columns.push_back(TQBXIndexColumn{"KEYV"});
  EngineTestCursor cursor(session, kTable);
  cursor.CreateTable(fields, indexes, constraints);
}

Row CurrentRow(EngineTestCursor& cursor) {
  return {cursor.Int("ID"), cursor.Int("BATCH"), cursor.Int("SIZE"), cursor.Int("KEYV"),
          cursor.Text("NAME")};
}

// The rows in the order of index (empty: storage order).
std::vector<Row> RowsBy(EngineTestCursor& cursor, const std::string& index) {
  cursor.GetIndexDefs();
  cursor.SetIndexName(index);
  std::vector<Row> rows;
  cursor.SetBOF();
  while (cursor.GetRecord(kGetNext) == kGetRecordOk) rows.push_back(CurrentRow(cursor));
  cursor.SetIndexName("");
  return rows;
}

// The writer: random changes until it is killed; started is told after the
// first one. Answers only on a failure.
class LedgerWriter {
 public:
  LedgerWriter(EngineTestCursor& cursor, EngineTestSession& session, std::uint32_t seed)
      : cursor_(cursor), session_(session), random_(seed) {
    for (const Row& row : RowsBy(cursor_, "")) {
      next_id_ = std::max(next_id_, row.id + 1);
      next_key_ = std::max(next_key_, row.key + 1);
      next_batch_ = std::max(next_batch_, row.batch + 1);
    }
  }

  void Step() {
    switch (random_() % 4) {
      case 0:
        Transaction();
        break;
      case 1:
        Insert(next_batch_++, 1);
        break;
      case 2:
        UpdateKey(PickRow([](const Row&) { return true; }));
        break;
      default:
        Delete(PickRow([](const Row& row) { return row.size == 1; }));
        break;
    }
  }

 private:
  // Inserts a batch of 2-4 rows, updates a row and deletes the oldest batch
  // of a transaction when more than four are kept; one time in five it
  // rolls back.
  void Transaction() {
    session_.StartTransaction();
    const std::int64_t batch = next_batch_++;
    const std::int64_t size = 2 + static_cast<std::int64_t>(random_() % 3);
    for (std::int64_t i = 0; i < size; ++i) Insert(batch, size);
    UpdateKey(PickRow([](const Row&) { return true; }));
    std::map<std::int64_t, std::vector<std::int64_t>> batches;  // batch -> IDs
    for (const Row& row : RowsBy(cursor_, "")) {
      if (row.size > 1) batches[row.batch].push_back(row.id);
    }
    if (batches.size() > 4) {
      for (std::int64_t id : batches.begin()->second) Delete(id);
    }
    if (random_() % 5 == 0) {
      session_.Rollback();
    } else {
      session_.Commit(false);
    }
  }

  void Insert(std::int64_t batch, std::int64_t size) {
    const std::int64_t key = next_key_++;
    cursor_.BeginInsert();
    cursor_.SetInt("ID", next_id_++);
    cursor_.SetInt("BATCH", batch);
    cursor_.SetInt("SIZE", size);
    cursor_.SetInt("KEYV", key);
    cursor_.SetText("NAME", "k" + std::to_string(key));
    cursor_.PostRecord(true);
    if (cursor_.Status != kCursorStatusOk) throw std::runtime_error("insert failed");
  }

  template <typename Wanted>
  std::int64_t PickRow(Wanted wanted) {
    std::vector<std::int64_t> ids;
    for (const Row& row : RowsBy(cursor_, "")) {
      if (wanted(row)) ids.push_back(row.id);
    }
    return ids.empty() ? -1 : ids[random_() % ids.size()];
  }

  bool GoTo(std::int64_t id) {
    TQBXVariant value;
    value.SetAsInteger(id);
    return cursor_.Locate("ID", {&value}, false, false);
  }

  void UpdateKey(std::int64_t id) {
    if (id < 0 || !GoTo(id)) return;
    const std::int64_t key = next_key_++;
    cursor_.Table()->LockRecord(cursor_);
    cursor_.Edit();
    cursor_.SetInt("KEYV", key);
    cursor_.SetText("NAME", "k" + std::to_string(key));
    cursor_.PostRecord(false);
    if (cursor_.Status != kCursorStatusOk) throw std::runtime_error("update failed");
  }

  void Delete(std::int64_t id) {
    if (id >= 0 && GoTo(id)) cursor_.DeleteRecord();
  }

  EngineTestCursor& cursor_;
  EngineTestSession& session_;
  std::mt19937 random_;
  std::int64_t next_id_ = 1;
  std::int64_t next_key_ = 1;
  std::int64_t next_batch_ = 1;
};

// Checks the table after a kill; answers its largest key.
std::int64_t ExpectWholeCommitsAndAgreeingIndexes(EngineTestCursor& cursor) {
  const std::vector<Row> table = RowsBy(cursor, "");
  EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int64_t>(table.size()));
  std::map<std::int64_t, std::vector<const Row*>> batches;
  std::int64_t largest_key = 0;
  for (const Row& row : table) {
    EXPECT_EQ(row.name, "k" + std::to_string(row.key)) << "row " << row.id << " half updated";
    batches[row.batch].push_back(&row);
    largest_key = std::max(largest_key, row.key);
  }
  for (const auto& [batch, rows] : batches) {
    for (const Row* row : rows) {
      EXPECT_EQ(row->size, static_cast<std::int64_t>(rows.size()))
          << "batch " << batch << " is partly there";
    }
  }
  std::vector<std::int64_t> table_ids;
  for (const Row& row : table) table_ids.push_back(row.id);
  std::sort(table_ids.begin(), table_ids.end());
  for (const std::string& index : kIndexes) {
    const std::vector<Row> walked = RowsBy(cursor, index);
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < walked.size(); ++i) {
      ids.push_back(walked[i].id);
      if (i == 0) continue;
      const Row& a = walked[i - 1];
      const Row& b = walked[i];
      if (index == "PK_ledger") {
        EXPECT_LT(a.id, b.id) << index;
      }
      if (index == "IX_BATCH") {
        EXPECT_LE(a.batch, b.batch) << index;
      }
      if (index == "IX_KEY") {
        EXPECT_LT(a.key, b.key) << index;
      }
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, table_ids) << index << " disagrees with the table";
  }
  return largest_key;
}

TEST(DiskTableCrashTest, EveryCommitIsWhollyThereOrAbsentAndIndexesAgreeAfterEachKill) {
  engine_testing::ScopedTestCursorFactory factory;
  DiskDatabaseFile file;
  const std::string journal = TQBXRollbackJournal::PathFor(file.Path());
  {
    auto session = Connect(file.Database());
    CreateLedger(*session);
  }
  std::mt19937 random(20261214u);
  const auto started_at = std::chrono::steady_clock::now();
  std::int64_t largest_key = 0;
  int kills = 0;
  int journals_left = 0;
  const auto go_on = [&] {
    const auto elapsed = std::chrono::steady_clock::now() - started_at;
    if (kills < kKills && elapsed < kTimeBudget) return true;
    return journals_left == 0 && elapsed < kLongestRun;
  };
  for (; go_on(); ++kills) {
    const std::uint32_t seed = random();
    test::ProcessSignal started;
    test::ForkedChild writer([&file, &started, seed]() -> int {
      TQBXDiskDatabaseData database(file.Path(), TQBXCryptoInfo{});
      auto session = Connect(database);
      auto cursor = OpenTable(*session, kTable);
      LedgerWriter ledger(*cursor, *session, seed);
      ledger.Step();
      started.Notify();
      for (;;) ledger.Step();
      return 0;
    });
    ASSERT_TRUE(started.Wait()) << "kill " << kills << ": writer ended with " << writer.Wait();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    writer.Kill();
    if (test::LiveJournalAt(journal)) ++journals_left;
    auto session = Connect(file.Reopen());
    EXPECT_FALSE(platform::FileExists(journal));
    auto cursor = OpenTable(*session, kTable);
    const std::int64_t key = ExpectWholeCommitsAndAgreeingIndexes(*cursor);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "after kill " << kills;
    largest_key = std::max(largest_key, key);
  }
  EXPECT_GE(kills, kMinimumKills);
  // Kills landed inside commits, and the writers got on between them.
  EXPECT_GT(journals_left, 0) << kills << " kills";
  EXPECT_GT(largest_key, kills);
}

}  // namespace
}  // namespace qbx
