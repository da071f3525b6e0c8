// A write refused by a full disk leaves a file that opens, read-only as
// well as read-write and while the disk is still full, with every row that
// was committed before the refusal, its index agreeing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/base/exception.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/sql/query/standard_statements.h"
#include "engine/sql/statements/local_sql_processor.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "tests/engine/sql/durability/database_image.h"
#include "tests/engine/sql/durability/full_disk.h"
#include "tests/engine/support/disk_test_support.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx {
namespace {

using durability_testing::DescribeDatabase;
using durability_testing::FullDiskHook;
using durability_testing::SmallTmpfs;

void Run(const std::string& database, const std::string& sql) {
  TQBXLocalSQLProcessor processor(nullptr, StandardStatements());
  processor.DatabaseName = database;
  processor.SetSQLText(sql.c_str());
  processor.Execute();
}

std::string Insert(int id) {
  return "INSERT INTO players VALUES (" + std::to_string(id) + ", 'player number " +
         std::to_string(id) + " " + std::string(120, 'x') + "', " + std::to_string(id % 7) + ")";
}

// Makes the database and its table, lets fill_disk take the free space,
// then inserts rows (inside transactions every fourth time) until the disk
// refuses one. Returns the rows committed.
int FillUntilRefused(const std::string& path, const std::function<void()>& fill_disk) {
  TQBXDatabase database;
  database.SetDatabaseName("FULL");
  database.SetDatabaseFileName(path);
  database.CreateDatabase();
  database.Open();
  Run("FULL", "CREATE TABLE players (id INTEGER PRIMARY KEY, name VARCHAR(200), team INTEGER)");
  Run("FULL", "CREATE INDEX by_team ON players (team)");
  fill_disk();
  int committed = 0;
  for (int id = 1; id < 100000; ++id) {
    const bool in_transaction = id % 4 == 0;
    try {
      if (in_transaction) Run("FULL", "START TRANSACTION");
      Run("FULL", Insert(id));
      if (in_transaction) Run("FULL", "COMMIT");
    } catch (const std::exception&) {
      if (in_transaction && database.InTransaction()) database.Rollback();
      break;
    }
    committed = id;
  }
  database.Close();
  return committed;
}

void ExpectOpensWithCommittedRows(const std::string& path, int committed) {
  ASSERT_GT(committed, 0);
  {
    TQBXDiskPageManager pages(test::QuickLockParams());
    bool read_only = true;
    EXPECT_NO_THROW(pages.OpenDatabaseFile(path, read_only, false, false));
  }
  const std::string described = DescribeDatabase(path, {"players"});
  EXPECT_EQ(described.find("error"), std::string::npos) << described;
  EXPECT_EQ(described.find("disagree"), std::string::npos) << described;
  EXPECT_NE(described.find("player number " + std::to_string(committed) + " "), std::string::npos)
      << "row " << committed << " lost: " << described;
  EXPECT_EQ(described.find("player number " + std::to_string(committed + 1) + " "),
            std::string::npos)
      << "the refused row " << committed + 1 << " is there";
}

class FullDiskTest : public ::testing::Test {
 protected:
  FullDiskTest() { StartEngine(); }
  test::ScratchFolder folder_;
};

TEST_F(FullDiskTest, ARefusedWriteLeavesTheCommittedRowsOnABudgetOfBlocks) {
  // Budgets that run out at different points of the inserts: a page of the
  // journal, a page the file grows by, a hole a commit fills, inside and
  // outside a transaction.
  for (const std::int64_t free_blocks : {8, 13, 21, 40}) {
    const std::string path = folder_.File("budget" + std::to_string(free_blocks) + ".qbd");
    std::unique_ptr<FullDiskHook> full;
    const int committed = FillUntilRefused(
        path, [&] { full = std::make_unique<FullDiskHook>(folder_.path(), free_blocks); });
    EXPECT_GT(full->Refusals(), 0) << free_blocks;
    ExpectOpensWithCommittedRows(path, committed);
  }
}

TEST_F(FullDiskTest, ARefusedWriteLeavesTheCommittedRowsOnAFullTmpfs) {
  SmallTmpfs disk(folder_.File("tmpfs"), 192);
  ASSERT_TRUE(disk.Mounted()) << "mounting a tmpfs needs root, as the tests run in CI";
  const std::string path = disk.folder() + "/players.qbd";
  const int committed = FillUntilRefused(path, [] {});
  ExpectOpensWithCommittedRows(path, committed);
}

}  // namespace
}  // namespace qbx
