// A filtered table component whose filter goes off for a change and on
// again, as the player statistics' event handlers turn the online filter
// off and on around each event: the filter's record set is kept from one
// "on" to the next while nothing changed what it holds, and collected
// again after any change that may have. Either way the rows shown are
// those a table opened afresh with the same filter shows.
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/cursor/cursor.h"
#include "engine/dataset/components/engine_startup.h"
#include "tests/engine/dataset/table/process_connection.h"
#include "tests/engine/dataset/table/table_test_support.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::table_testing {
namespace {

constexpr int kPlayers = 60;
// Three players online, as the online list writes its filter.
constexpr char kOnlineFilter[] = "Name='p7' OR Name='p21' OR Name='p40'";

void DefinePlayers(TQBXTable& table) {
  table.FieldDefs().Add("ID", host::ftInteger);
  table.FieldDefs().Add("Name", host::ftString, 10);
  table.FieldDefs().Add("Kills", host::ftInteger);
  table.IndexDefs().Add("ByID", "ID", host::ixPrimary);
  table.IndexDefs().Add("ByName", "Name", 0);
}

void AddPlayers(TQBXTable& table) {
  for (int id = 0; id < kPlayers; ++id) {
    table.AppendRecord({host::Variant(id), host::Variant("p" + std::to_string(id)), host::Variant(0)});
  }
}

// "id:name:kills " for every record the table shows, from the first on.
std::string Shown(TQBXTable& table) {
  std::string rows;
  for (table.First(); !table.Eof(); table.Next()) {
    rows += table.FieldByName("ID")->AsString() + ":" + table.FieldByName("Name")->AsString() + ":" +
            table.FieldByName("Kills")->AsString() + " ";
  }
  return rows;
}

// Moves to the player and changes one field.
void SetField(TQBXTable& table, int id, const char* field, const host::Variant& value) {
  ASSERT_TRUE(table.Locate("ID", {host::Variant(id)}, 0));
  table.Edit();
  table.FieldByName(field)->SetAsVariant(value);
  table.Post();
}

class TableFilterOffAndOnTest : public TableTest {
 protected:
  void SetUp() override {
    ours_ = NewTable("Players");
    DefinePlayers(*ours_);
    ours_->CreateTable();
    ours_->SetIndexName("ByID");
    ours_->Open();
    AddPlayers(*ours_);
    ours_->SetFilterText(kOnlineFilter);
    ours_->SetFiltered(true);
  }

  // The rows a table opened now with ours' index and filter shows.
  std::string Fresh(const std::string& database_name = "DB") {
    if (database_name == "DB2") SecondDatabase();
    auto fresh = NewTable("Players", database_name);
    fresh->SetIndexName(ours_->IndexName());
    fresh->Open();
    fresh->SetFilterText(kOnlineFilter);
    fresh->SetFiltered(true);
    return Shown(*fresh);
  }
  const TQBXRecordBitmap* RecordSet() const { return ours_->Cursor()->RecordSet.get(); }

  std::unique_ptr<TQBXTable> ours_;

 public:
  // Runs change on a table component of its own on the named connection.
  void OnOtherTable(const std::string& database_name, const std::function<void(TQBXTable&)>& change) {
    if (database_name == "DB2") SecondDatabase();
    auto other = NewTable("Players", database_name);
    other->Open();
    change(*other);
  }
  TQBXDatabase& Connection() { return Database(); }
};

struct OffAndOnCase {
  const char* change;  // what happens while the filter is off
  std::function<void(TableFilterOffAndOnTest&, TQBXTable& ours)> run;
  bool kept;           // whether the record set from before is taken back
};

void PrintTo(const OffAndOnCase& c, std::ostream* out) { *out << c.change; }

class FilterOffAndOnCases : public TableFilterOffAndOnTest,
                            public ::testing::WithParamInterface<OffAndOnCase> {};

TEST_P(FilterOffAndOnCases, ShowsWhatAFreshFilterShows) {
  const OffAndOnCase& c = GetParam();
  ASSERT_EQ(Shown(*ours_), "7:p7:0 21:p21:0 40:p40:0 ");
  const TQBXRecordBitmap* collected = RecordSet();
  ours_->SetFiltered(false);
  c.run(*this, *ours_);
  ours_->SetFiltered(true);
  EXPECT_EQ(RecordSet() == collected, c.kept) << c.change;
  EXPECT_EQ(Shown(*ours_), Fresh()) << c.change;
  EXPECT_EQ(Shown(*ours_), Fresh("DB2")) << c.change;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FilterOffAndOnCases,
    ::testing::Values(
        OffAndOnCase{"nothing", [](auto&, TQBXTable&) {}, true},
        OffAndOnCase{"our kill on a listed player",
                     [](auto&, TQBXTable& ours) { SetField(ours, 21, "Kills", host::Variant(1)); }, true},
        OffAndOnCase{"our kills on two players",
                     [](auto&, TQBXTable& ours) {
                       SetField(ours, 3, "Kills", host::Variant(5));
                       SetField(ours, 40, "Kills", host::Variant(2));
                     },
                     true},
        OffAndOnCase{"our rename of a listed player",
                     [](auto&, TQBXTable& ours) { SetField(ours, 21, "Name", host::Variant("x21")); }, false},
        OffAndOnCase{"our rename of another player to a listed name",
                     [](auto&, TQBXTable& ours) { SetField(ours, 5, "Name", host::Variant("p40")); }, false},
        OffAndOnCase{"our append of a listed name",
                     [](auto&, TQBXTable& ours) {
                       ours.AppendRecord({host::Variant(100), host::Variant("p7"), host::Variant(9)});
                     },
                     false},
        OffAndOnCase{"our delete of a listed player",
                     [](auto&, TQBXTable& ours) {
                       ASSERT_TRUE(ours.Locate("ID", {host::Variant(7)}, 0));
                       ours.Delete();
                     },
                     false},
        OffAndOnCase{"our change of order",
                     [](auto&, TQBXTable& ours) { ours.SetIndexName("ByName"); }, false},
        OffAndOnCase{"a rename through another table component of the connection",
                     [](TableFilterOffAndOnTest& test, TQBXTable&) {
                       test.OnOtherTable("DB", [](TQBXTable& other) {
                         SetField(other, 40, "Name", host::Variant("x40"));
                       });
                     },
                     false},
        OffAndOnCase{"a rename through the other connection",
                     [](TableFilterOffAndOnTest& test, TQBXTable&) {
                       test.OnOtherTable("DB2", [](TQBXTable& other) {
                         SetField(other, 7, "Name", host::Variant("x7"));
                       });
                     },
                     false},
        OffAndOnCase{"our rename rolled back",
                     [](TableFilterOffAndOnTest& test, TQBXTable& ours) {
                       test.Connection().StartTransaction();
                       SetField(ours, 21, "Name", host::Variant("x21"));
                       test.Connection().Rollback();
                     },
                     false},
        OffAndOnCase{"our rename committed in a transaction",
                     [](TableFilterOffAndOnTest& test, TQBXTable& ours) {
                       test.Connection().StartTransaction();
                       SetField(ours, 21, "Name", host::Variant("x21"));
                       test.Connection().Commit(false);
                     },
                     false}),
    [](const ::testing::TestParamInfo<OffAndOnCase>& info) { return "Case" + std::to_string(info.index); });

// A change that leaves the set as it was keeps it for the next "on" only
// when nothing else came between: a kill counted after a rename (whose set
// was collected again) keeps the new set, not the old.
TEST_F(TableFilterOffAndOnTest, KeepsTheSetCollectedAfterTheLastChangeOfWhatItHolds) {
  ASSERT_EQ(Shown(*ours_), "7:p7:0 21:p21:0 40:p40:0 ");
  ours_->SetFiltered(false);
  SetField(*ours_, 21, "Name", host::Variant("x21"));
  ours_->SetFiltered(true);
  ASSERT_EQ(Shown(*ours_), "7:p7:0 40:p40:0 ");
  const TQBXRecordBitmap* collected = RecordSet();
  for (int kill = 1; kill <= 3; ++kill) {
    ours_->SetFiltered(false);
    SetField(*ours_, 40, "Kills", host::Variant(kill));
    ours_->SetFiltered(true);
  }
  EXPECT_EQ(RecordSet(), collected);
  EXPECT_EQ(Shown(*ours_), "7:p7:0 40:p40:3 ");
}

// Another process's commit while the filter is off is seen when it goes on
// again, though this process itself changed only kill counts meanwhile.
TEST(TableFilterOffAndOnProcessesTest, AnotherProcesssRenameWhileOffShowsWhenOnAgain) {
  test::ScratchFolder folder;
  const std::string path = folder.path() + "/online.qbd";
  // Forked before this process opens the file, so that the child's file
  // handles and locks are its own.
  test::ProcessSignal go;
  test::ForkedChild child([&] {
    if (!go.Wait(std::chrono::seconds(20))) return 3;
    StartEngine();
    return RenameThroughOwnConnection(path, 21, "x21") + RenameThroughOwnConnection(path, 5, "p40");
  });
  ASSERT_TRUE(child.Started());

  StartEngine();
  ProcessConnection ours("OURS", path, "ByID");
  ours.database.CreateDatabase();
  ours.database.Open();
  DefinePlayers(ours.table);
  ours.table.CreateTable();
  ours.table.Open();
  AddPlayers(ours.table);
  ours.table.SetFilterText(kOnlineFilter);
  ours.table.SetFiltered(true);
  ASSERT_EQ(Shown(ours.table), "7:p7:0 21:p21:0 40:p40:0 ");

  ours.table.SetFiltered(false);
  SetField(ours.table, 7, "Kills", host::Variant(1));
  go.Notify();
  ASSERT_EQ(child.Wait(), 0);
  SetField(ours.table, 40, "Kills", host::Variant(1));
  ours.table.SetFiltered(true);
  EXPECT_EQ(Shown(ours.table), "5:p40:0 7:p7:1 40:p40:1 ");
}

}  // namespace
}  // namespace qbx::table_testing
