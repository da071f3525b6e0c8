// Several processes change one table of one database file at the same time,
// round after round, through the database and query components: whatever
// order their locks fall in, every committed row is stored once, found
// through the primary index with its last value, and counted by COUNT(*);
// nothing rolled back or deleted is left; rows added in turns take the next
// AutoInc value each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/table/table.h"
#include "tests/engine/sql/processes/sql_connection.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::process_testing {
namespace {

constexpr const char* kCreateTable = "CREATE TABLE t (id INTEGER PRIMARY KEY, k INTEGER)";

// A fresh database file holding the empty table t, no connection left open
// (a child forked with one would share its locks).
std::string CreateTableFile(const test::ScratchFolder& folder, int round) {
  const std::string path = folder.path() + "/round" + std::to_string(round) + ".qbd";
  SqlConnection creator(path, "creator", FileStart::kCreate);
  creator.Execute(kCreateTable);
  return path;
}

// Each child's work, run once the parent lets all of them go; its exit code
// is 0 when every step did what it should.
using ChildWork = std::function<int(SqlConnection&)>;

void RunTogether(const std::string& path, const std::vector<ChildWork>& works) {
  test::ProcessSignal go;
  std::vector<std::unique_ptr<test::ForkedChild>> children;
  for (std::size_t n = 0; n < works.size(); ++n) {
    const ChildWork& work = works[n];
    children.push_back(std::make_unique<test::ForkedChild>([&path, &go, &work, n]() -> int {
      SqlConnection connection(path, "child" + std::to_string(n));
      if (!go.Wait()) return 100;
      return work(connection);
    }));
    ASSERT_TRUE(children.back()->Started());
  }
  for (std::size_t n = 0; n < works.size(); ++n) go.Notify();
  for (std::size_t n = 0; n < children.size(); ++n) {
    EXPECT_EQ(children[n]->Wait(std::chrono::seconds(60)), 0) << "child " << n;
  }
}

// A connection of its own with a table component open on one table, as the
// manager keeps its player table open.
struct OpenTableSide {
  OpenTableSide(const std::string& path, const std::string& table_name) : connection(path, "manager") {
    table.SetDatabaseName("manager");
    table.SetTableName(table_name);
    table.Open();
  }
  SqlConnection connection;
  TQBXTable table;  // closes before the connection's database does
};

void ExpectTableHolds(const std::string& path, const RowModel& model,
                      const std::vector<std::int64_t>& gone) {
  SqlConnection reader(path, "reader");
  std::vector<std::int64_t> ids = gone;
  for (const auto& [id, k] : model) ids.push_back(id);
  const TableReadings readings = ReadTable(reader, ids);
  const std::vector<std::string> expected = ModelRows(model);
  EXPECT_EQ(readings.scanned, expected) << "stored rows";
  std::vector<std::string> indexed = readings.indexed;
  std::sort(indexed.begin(), indexed.end(), [](const std::string& a, const std::string& b) {
    return std::stoll(a) < std::stoll(b);
  });
  EXPECT_EQ(indexed, expected) << "rows found through the primary index";
  EXPECT_EQ(readings.count, static_cast<std::int64_t>(model.size())) << "COUNT(*)";
}

TEST(ConcurrentChangesTest, RowsInsertedAtOnceIntoAnEmptyTableAreAllIndexed) {
  test::ScratchFolder folder;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string path = CreateTableFile(folder, round);
    std::vector<ChildWork> works;
    RowModel model;
    for (std::int64_t id : {1, 2}) {
      works.push_back([id](SqlConnection& connection) {
        const std::string key = std::to_string(id);
        if (connection.Execute("INSERT INTO t (id, k) VALUES (" + key + ", 0)") != 1) return 1;
        if (connection.Execute("UPDATE t SET k = 1 WHERE id = " + key) != 1) return 2;
        return 0;
      });
      model[id] = 1;
    }
    RunTogether(path, works);
    ExpectTableHolds(path, model, {});
    if (HasFailure()) break;
  }
}

// Process p's transaction j inserts row p*1000+j, sets k of its row before
// to j and deletes its row two before when j is a multiple of 3, while the
// other processes do the same; a refused lock rolls the transaction back
// and it is run again.
struct TransactionPlan {
  static std::int64_t Id(int process, int j) { return process * 1000 + j; }
  static std::vector<std::string> Statements(int process, int j) {
    std::vector<std::string> statements{"INSERT INTO t (id, k) VALUES (" +
                                        std::to_string(Id(process, j)) + ", 0)"};
    if (j >= 1) {
      statements.push_back("UPDATE t SET k = " + std::to_string(j) +
                           " WHERE id = " + std::to_string(Id(process, j - 1)));
    }
    if (j >= 2 && j % 3 == 0) {
      statements.push_back("DELETE FROM t WHERE id = " + std::to_string(Id(process, j - 2)));
    }
    return statements;
  }
  // The rows all transactions of the processes leave, and the deleted keys.
  static RowModel Model(int processes, int transactions, std::vector<std::int64_t>& gone) {
    RowModel model;
    for (int p = 1; p <= processes; ++p) {
      for (int j = 0; j < transactions; ++j) {
        model[Id(p, j)] = 0;
        if (j >= 1) model[Id(p, j - 1)] = j;
        if (j >= 2 && j % 3 == 0) {
          model.erase(Id(p, j - 2));
          gone.push_back(Id(p, j - 2));
        }
      }
    }
    return model;
  }
};

// Every transaction gets through within kTries starts: one that the others
// keep from the table for longer fails its process.
TEST(ConcurrentChangesTest, ConcurrentTransactionsAllCommitAndLeaveEveryRowStoredIndexedAndCounted) {
  test::ScratchFolder folder;
  constexpr int kTransactions = 12;
  constexpr int kTries = 10;
  struct Crowd {
    int processes;
    int rounds;
  };
  // Two processes meet in many orders; eight crowd one another's commits.
  for (const Crowd crowd : {Crowd{2, 3}, Crowd{8, 1}}) {
    const int processes = crowd.processes;
    for (int round = 0; round < crowd.rounds; ++round) {
      SCOPED_TRACE(std::to_string(processes) + " processes, round " + std::to_string(round));
      const std::string path = CreateTableFile(folder, processes * 10 + round);
      std::vector<ChildWork> works;
      for (int p = 1; p <= processes; ++p) {
        works.push_back([p](SqlConnection& connection) {
          for (int j = 0; j < kTransactions; ++j) {
            if (connection.RunTransaction(TransactionPlan::Statements(p, j), kTries) != 0) {
              std::fprintf(stderr, "process %d, transaction %d: %s\n", p, j,
                           connection.LastError().c_str());
              return 1;
            }
            // A count between transactions reads the maps the others left.
            if (connection.Rows("SELECT COUNT(*) FROM t").size() != 1) return 2;
          }
          return 0;
        });
      }
      RunTogether(path, works);
      std::vector<std::int64_t> gone;
      const RowModel model = TransactionPlan::Model(processes, kTransactions, gone);
      ExpectTableHolds(path, model, gone);
      if (HasFailure()) return;
    }
  }
}

TEST(ConcurrentChangesTest, ATableOpenWhileEmptyEditsAndDeletesRowsAnotherProcessInserted) {
  test::ScratchFolder folder;
  const std::string path = CreateTableFile(folder, 0);
  test::ProcessSignal opened;
  test::ProcessSignal inserted;
  test::ForkedChild child([&path, &opened, &inserted]() -> int {
    // Inserts only once the other side holds the table open and empty.
    if (!opened.Wait()) return 3;
    SqlConnection connection(path, "child");
    if (connection.Execute("INSERT INTO t (id, k) VALUES (7, 0)") != 1) return 1;
    if (connection.Execute("INSERT INTO t (id, k) VALUES (8, 0)") != 1) return 2;
    inserted.Notify();
    return 0;
  });
  ASSERT_TRUE(child.Started());
  {
    // Open on the empty table.
    OpenTableSide manager(path, "t");
    TQBXTable& table = manager.table;
    ASSERT_TRUE(table.IsEmpty());
    opened.Notify();
    ASSERT_TRUE(inserted.Wait()) << "child ended with " << child.Wait(std::chrono::seconds(1));
    EXPECT_EQ(child.Wait(), 0);
    table.SetIndexFieldNames("id");
    ASSERT_TRUE(table.FindKey({host::Variant(7)}));
    table.Edit();
    table.FieldByName("k")->SetAsInteger(5);
    table.Post();
    ASSERT_TRUE(table.FindKey({host::Variant(8)}));
    table.Delete();
    table.Close();
  }
  ExpectTableHolds(path, RowModel{{7, 5}}, {8});
}

// Two processes take turns adding rows to a table with an AutoInc column,
// one through a table component kept open (as the manager keeps its player
// table), the other by SQL: each row takes the next value, whichever
// process drew the one before.
TEST(ConcurrentChangesTest, RowsAddedInTurnsByTwoProcessesTakeTheNextAutoIncValueEach) {
  test::ScratchFolder folder;
  const std::string path = folder.path() + "/autoinc.qbd";
  {
    SqlConnection creator(path, "creator", FileStart::kCreate);
    creator.Execute("CREATE TABLE a (id AUTOINC, k INTEGER)");
  }
  constexpr int kTurns = 4;
  test::ProcessSignal to_child;
  test::ProcessSignal to_parent;
  test::ForkedChild child([&path, &to_child, &to_parent]() -> int {
    SqlConnection connection(path, "child");
    for (int turn = 0; turn < kTurns; ++turn) {
      if (!to_child.Wait()) return 10 + turn;
      const std::string k = std::to_string(2 * turn + 1);
      if (connection.Execute("INSERT INTO a (k) VALUES (" + k + ")") != 1) return 20 + turn;
      to_parent.Notify();
    }
    return 0;
  });
  ASSERT_TRUE(child.Started());
  {
    OpenTableSide manager(path, "a");
    TQBXTable& table = manager.table;
    for (int turn = 0; turn < kTurns; ++turn) {
      table.Append();
      EXPECT_EQ(table.FieldByName("id")->AsInteger(), 2 * turn + 1) << turn;
      table.FieldByName("k")->SetAsInteger(2 * turn);
      table.Post();
      to_child.Notify();
      ASSERT_TRUE(to_parent.Wait()) << "child ended with " << child.Wait(std::chrono::seconds(1));
    }
    table.Close();
  }
  EXPECT_EQ(child.Wait(), 0);
  std::vector<std::string> expected;
  for (int k = 0; k < 2 * kTurns; ++k) expected.push_back(std::to_string(k + 1) + "," + std::to_string(k));
  SqlConnection reader(path, "reader");
  EXPECT_EQ(reader.Rows("SELECT id, k FROM a ORDER BY id"), expected);
}

}  // namespace
}  // namespace qbx::process_testing
