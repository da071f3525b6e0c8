// A table this process closed and opens again after another process changed
// it in between: the new open shows the change, rows and structure alike,
// however often the table was opened and closed before.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/dataset/components/engine_startup.h"
#include "tests/engine/dataset/table/process_connection.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::table_testing {
namespace {

constexpr int kRows = 50;

void CreatePlayers(TQBXTable& table, bool with_score) {
  table.FieldDefs().Clear();
  table.IndexDefs().Clear();
  table.FieldDefs().Add("ID", host::ftInteger);
  table.FieldDefs().Add("Name", host::ftString, 10);
  if (with_score) table.FieldDefs().Add("Score", host::ftInteger);
  table.IndexDefs().Add("ByID", "ID", host::ixPrimary);
  table.CreateTable();
}

// Names run against the IDs: "n9000" for ID 0 down to "n8951".
std::string NameOf(int id) { return "n" + std::to_string(9000 - id); }

struct Change {
  const char* name;
  std::function<void(TQBXTable&)> make;  // in the other process, on a closed table
  std::function<void(TQBXTable&)> see;   // here, on the closed table
};

const Change kChanges[] = {
    {"AddedRow",
     [](TQBXTable& table) {
       table.Open();
       table.AppendRecord({host::Variant(kRows), host::Variant(NameOf(kRows))});
     },
     [](TQBXTable& table) {
       table.SetIndexName("ByID");
       table.Open();
       EXPECT_EQ(table.RecordCount(), kRows + 1);
       table.Last();
       EXPECT_EQ(table.FieldByName("ID")->AsInteger(), kRows);
     }},
    {"AddedIndex",
     [](TQBXTable& table) {
       table.Exclusive = true;
       table.Open();
       table.AddIndex("ByName", "Name", {});
     },
     [](TQBXTable& table) {
       table.SetIndexName("ByName");
       table.Open();
       table.First();
       EXPECT_EQ(table.FieldByName("ID")->AsInteger(), kRows - 1);
     }},
    {"RecreatedWithAnotherField",
     [](TQBXTable& table) {
       table.DeleteTable(false);
       CreatePlayers(table, true);
       table.Open();
       table.AppendRecord({host::Variant(7), host::Variant("x"), host::Variant(3)});
     },
     [](TQBXTable& table) {
       table.Open();
       ASSERT_EQ(table.FieldCount(), 3);
       EXPECT_EQ(table.RecordCount(), 1);
       table.First();
       EXPECT_EQ(table.FieldByName("Score")->AsInteger(), 3);
     }},
    {"Dropped", [](TQBXTable& table) { table.DeleteTable(false); },
     [](TQBXTable& table) { EXPECT_ANY_THROW(table.Open()); }},
    {"RenamedAway", [](TQBXTable& table) { table.RenameTable("Retired"); },
     [](TQBXTable& table) {
       EXPECT_ANY_THROW(table.Open());
       table.SetTableName("Retired");
       table.Open();
       EXPECT_EQ(table.RecordCount(), kRows);
     }},
    {"AnotherTakesTheName",
     [](TQBXTable& table) {
       table.RenameTable("Retired");
       table.SetTableName("Players");
       CreatePlayers(table, true);
     },
     [](TQBXTable& table) {
       table.Open();
       EXPECT_EQ(table.FieldCount(), 3);
       EXPECT_EQ(table.RecordCount(), 0);
     }},
};

class TableReopenProcessesTest : public ::testing::TestWithParam<Change> {};

TEST_P(TableReopenProcessesTest, AnOpenAfterAnotherProcesssChangeShowsIt) {
  const Change& change = GetParam();
  test::ScratchFolder folder;
  const std::string path = folder.path() + "/reopen.qbd";
  // Forked before this process opens the file, so that the child's file
  // handles and locks are its own.
  test::ProcessSignal go;
  test::ProcessSignal done;
  test::ForkedChild child([&] {
    if (!go.Wait(std::chrono::seconds(20))) return 3;
    StartEngine();
    {
      ProcessConnection other("CHILD", path);
      other.database.Open();
      change.make(other.table);
    }
    done.Notify();
    return 0;
  });
  ASSERT_TRUE(child.Started());

  StartEngine();
  ProcessConnection ours("OURS", path);
  ours.database.CreateDatabase();
  ours.database.Open();
  CreatePlayers(ours.table, false);
  ours.table.Open();
  for (int id = 0; id < kRows; ++id) {
    ours.table.AppendRecord({host::Variant(id), host::Variant(NameOf(id))});
  }
  ours.table.Close();
  // Opened and closed with nothing changed in between, as statement after
  // statement does: each open reads the table as it is.
  for (int open = 0; open < 3; ++open) {
    ours.table.SetIndexName("ByID");
    ours.table.Open();
    ASSERT_EQ(ours.table.RecordCount(), kRows);
    ours.table.Last();
    ASSERT_EQ(ours.table.FieldByName("Name")->AsString(), NameOf(kRows - 1));
    ours.table.Close();
  }

  go.Notify();
  ASSERT_TRUE(done.Wait(std::chrono::seconds(20)));
  EXPECT_EQ(child.Wait(), 0);
  ours.table.SetIndexName("");
  change.see(ours.table);
}

INSTANTIATE_TEST_SUITE_P(Changes, TableReopenProcessesTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace qbx::table_testing
