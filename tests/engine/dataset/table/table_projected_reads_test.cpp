// A table component shown through a projection on a database file: the
// records it reads ahead carry only the fields it shows and its index's key,
// so a walk must show what single steps show, in the index's order even when
// the key's fields are not shown, and an edit or a delete must keep and
// index the fields it does not show as they are stored.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::table_testing {
namespace {

constexpr int kPlayers = 300;

class TableProjectedReadsTest : public TableTest {
 protected:
  void SetUp() override {
    players_ = NewTable("Players");
    players_->FieldDefs().Add("ID", host::ftInteger);
    players_->FieldDefs().Add("Name", host::ftString, 12);
    players_->FieldDefs().Add("Team", host::ftInteger);
    players_->FieldDefs().Add("Town", host::ftString, 12);
    players_->IndexDefs().Add("ByID", "ID", host::ixPrimary);
    players_->IndexDefs().Add("ByTeam", "Team;Name", 0);
    players_->IndexDefs().Add("ByTown", "Town", 0);
    players_->CreateTable();
    players_->Open();
    for (int id = 0; id < kPlayers; ++id) {
      players_->AppendRecord({host::Variant(id), host::Variant(NameOf(id)),
                              host::Variant(id % 7), host::Variant(TownOf(id))});
    }
    players_->Close();
  }

  static std::string NameOf(int id) { return "p" + std::to_string(id * 37 % kPlayers); }
  static std::string TownOf(int id) { return "town" + std::to_string(id % 5); }

  // A table component on the players showing only ID and Name, in index order.
  std::unique_ptr<TQBXTable> Projected(const std::string& index) {
    auto table = NewTable("Players");
    table->SetIndexName(index);
    table->Open();
    table->SetProjection({"ID", "Name"}, {"", ""});
    return table;
  }
  // "id:name " for every record shown, from the first on.
  static std::string Rows(TQBXTable& table) {
    std::string rows;
    for (table.First(); !table.Eof(); table.Next()) {
      rows += table.FieldByName("ID")->AsString() + ":" + table.FieldByName("Name")->AsString() + " ";
    }
    return rows;
  }
  // "id:name:team:town" of the record with that ID, read through every field.
  std::string Stored(int id) {
    auto table = NewTable("Players");
    table->SetIndexName("ByID");
    table->Open();
    if (!table->FindKey({host::Variant(id)})) return "none";
    return table->FieldByName("ID")->AsString() + ":" + table->FieldByName("Name")->AsString() + ":" +
           table->FieldByName("Team")->AsString() + ":" + table->FieldByName("Town")->AsString();
  }
  // Moves the table to the record n steps after its first: past the first
  // run of records read ahead.
  static void Walk(TQBXTable& table, int n) {
    table.First();
    for (int i = 0; i < n; ++i) table.Next();
  }
  // How many records the index shows with that key, walked along it.
  std::int64_t CountByIndex(const std::string& index, const std::vector<host::Variant>& key) {
    auto table = NewTable("Players");
    table->SetIndexName(index);
    table->Open();
    table->SetRange(key, key);
    std::int64_t count = 0;
    for (table->First(); !table->Eof(); table->Next()) ++count;
    return count;
  }

  std::unique_ptr<TQBXTable> players_;
};

TEST_F(TableProjectedReadsTest, AWalkShowsWhatSingleStepsShowWhateverTheIndexKeys) {
  // ByTeam's key holds a field the projection does not show.
  for (const char* index : {"ByTeam", "ByTown", "ByID", ""}) {
    SCOPED_TRACE(index);
    auto table = Projected(index);
    const std::string read_ahead = Rows(*table);
    Database().StartTransaction();  // inside a transaction every step reads on its own
    const std::string single_steps = Rows(*table);
    Database().Rollback();
    EXPECT_EQ(read_ahead, single_steps);
    EXPECT_EQ(std::count(read_ahead.begin(), read_ahead.end(), ' '), kPlayers);
  }
}

TEST_F(TableProjectedReadsTest, AnEditKeepsAndIndexesTheFieldsTheProjectionDoesNotShow) {
  auto table = Projected("ByTeam");
  Walk(*table, 150);
  const int id = table->FieldByName("ID")->AsInteger();
  const std::string before = Stored(id);
  table->Edit();
  table->FieldByName("Name")->SetAsString("renamed");
  table->Post();
  EXPECT_EQ(Stored(id), std::to_string(id) + ":renamed:" + std::to_string(id % 7) + ":" + TownOf(id))
      << "before: " << before;
  // The indexes on the fields not shown hold the record once, as before.
  EXPECT_EQ(CountByIndex("ByTown", {host::Variant(TownOf(id))}), kPlayers / 5);
  EXPECT_EQ(CountByIndex("ByTeam", {host::Variant(id % 7), host::Variant("renamed")}), 1);
}

TEST_F(TableProjectedReadsTest, ADeleteTakesTheRecordOutOfEveryIndex) {
  auto table = Projected("ByTeam");
  Walk(*table, 200);
  const int id = table->FieldByName("ID")->AsInteger();
  table->Delete();
  EXPECT_EQ(Stored(id), "none");
  EXPECT_EQ(CountByIndex("ByTown", {host::Variant(TownOf(id))}), kPlayers / 5 - 1);
  const std::string rows = Rows(*Projected("ByTown"));
  EXPECT_EQ(std::count(rows.begin(), rows.end(), ' '), kPlayers - 1);
}

}  // namespace
}  // namespace qbx::table_testing
