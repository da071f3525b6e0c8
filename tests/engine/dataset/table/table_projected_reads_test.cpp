// A table component on a database file that reads only some fields: shown
// through a projection, the records it reads ahead carry only the fields it
// shows and its index's key; told which fields to read, the records it reads
// carry those and its index's key, the others NULL. Either way a walk must
// keep the index's order even when the key's fields are not asked for, an
// edit or a delete must keep and index the other fields as they are stored,
// and whole reads come back when the fields to read are cleared.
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

class TableFieldsToReadTest : public TableProjectedReadsTest {
 protected:
  // Each record's fields from the first on, "field|field|..." with "-" for
  // NULL, under one read (each step reads the table on its own).
  static std::vector<std::string> FieldRows(TQBXTable& table, const std::vector<std::string>& fields) {
    std::vector<std::string> rows;
    table.BeginRead();
    for (table.First(); !table.Eof(); table.Next()) {
      std::string row;
      for (const std::string& name : fields) {
        host::TField* field = table.FieldByName(name);
        row += (field->IsNull() ? std::string("-") : field->AsString()) + "|";
      }
      rows.push_back(row);
    }
    table.EndRead();
    return rows;
  }
  std::unique_ptr<TQBXTable> Limited(const std::string& index, const std::vector<std::string>& fields) {
    auto table = NewTable("Players");
    table->SetIndexName(index);
    table->Open();
    table->SetFieldsToRead(fields);
    return table;
  }
};

TEST_F(TableFieldsToReadTest, RecordsHoldTheNamedFieldsAndTheIndexKeyInTheIndexOrder) {
  const std::vector<std::string> all = {"ID", "Name", "Team", "Town"};
  struct Case {
    const char* index;
    std::vector<std::string> read;  // asked for, and the index's key besides
    std::string filled;             // a mark per field of all: 'x' filled
  };
  const Case cases[] = {
      {"ByTown", {"Name"}, ".x.x"},
      {"ByTeam", {"Town"}, ".xxx"},
      {"ByID", {"Name", "Town"}, "xx.x"},
      {"", {"Team"}, "..x."},  // no index: no key to read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    auto whole = NewTable("Players");
    whole->SetIndexName(c.index);
    whole->Open();
    const std::vector<std::string> expected = FieldRows(*whole, all);
    const std::vector<std::string> rows = FieldRows(*Limited(c.index, c.read), all);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kPlayers));
    ASSERT_EQ(expected.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // The whole row with the fields not read NULL.
      std::string masked;
      std::size_t at = 0;
      for (const char filled : c.filled) {
        const std::size_t end = expected[r].find('|', at);
        masked += (filled == 'x' ? expected[r].substr(at, end - at) : std::string("-")) + "|";
        at = end + 1;
      }
      ASSERT_EQ(rows[r], masked) << "record " << r;
    }
  }
}

TEST_F(TableFieldsToReadTest, AnEditKeepsAndIndexesTheFieldsNotRead) {
  auto table = Limited("ByTeam", {"ID"});
  Walk(*table, 150);
  const int id = table->FieldByName("ID")->AsInteger();
  ASSERT_TRUE(table->FieldByName("Town")->IsNull()) << "the walk reads only some fields";
  table->Edit();
  EXPECT_EQ(table->FieldByName("Town")->AsString(), TownOf(id)) << "the edit sees the whole record";
  table->FieldByName("Name")->SetAsString("renamed");
  table->Post();
  EXPECT_EQ(Stored(id), std::to_string(id) + ":renamed:" + std::to_string(id % 7) + ":" + TownOf(id));
  EXPECT_EQ(CountByIndex("ByTown", {host::Variant(TownOf(id))}), kPlayers / 5);
  EXPECT_EQ(CountByIndex("ByTeam", {host::Variant(id % 7), host::Variant("renamed")}), 1);
}

TEST_F(TableFieldsToReadTest, ADeleteTakesTheRecordOutOfEveryIndex) {
  auto table = Limited("ByTeam", {"ID"});
  Walk(*table, 200);
  const int id = table->FieldByName("ID")->AsInteger();
  table->Delete();
  EXPECT_EQ(Stored(id), "none");
  EXPECT_EQ(CountByIndex("ByTown", {host::Variant(TownOf(id))}), kPlayers / 5 - 1);
  EXPECT_EQ(CountByIndex("ByTeam", {host::Variant(id % 7), host::Variant(NameOf(id))}), 0);
}

TEST_F(TableFieldsToReadTest, NoFieldsReadsWholeRecordsAgainFromTheCurrentOne) {
  auto table = Limited("ByTeam", {"ID"});
  Walk(*table, 40);
  ASSERT_TRUE(table->FieldByName("Town")->IsNull());
  const int id = table->FieldByName("ID")->AsInteger();

  table->SetFieldsToRead({});

  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), id) << "the same record";
  EXPECT_EQ(table->FieldByName("Town")->AsString(), TownOf(id));
  EXPECT_EQ(table->FieldByName("Name")->AsString(), NameOf(id));
  table->Next();
  EXPECT_FALSE(table->FieldByName("Town")->IsNull());
}

TEST_F(TableFieldsToReadTest, AnUnknownFieldRaisesAndReadsStayWhole) {
  auto table = NewTable("Players");
  table->Open();
  EXPECT_ANY_THROW(table->SetFieldsToRead({"Name", "Nowhere"}));
  table->First();
  EXPECT_FALSE(table->FieldByName("Town")->IsNull());
}

}  // namespace
}  // namespace qbx::table_testing
