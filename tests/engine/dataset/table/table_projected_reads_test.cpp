// A table component on a database file that reads only some fields: shown
// through a projection, the records it reads ahead carry only the fields it
// shows and its index's key; told which fields to read, the records it reads
// carry those and its index's key, the others NULL, whether read ahead or
// by single steps. Either way a walk must keep the index's order even when
// the key's fields are not asked for, an edit or a delete must keep and
// index the other fields as they are stored, and whole reads come back when
// the fields to read are cleared.
#include <algorithm>
#include <iterator>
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
    players_->FieldDefs().Add("Note", host::ftMemo);
    players_->IndexDefs().Add("ByID", "ID", host::ixPrimary);
    players_->IndexDefs().Add("ByTeam", "Team;Name", 0);
    players_->IndexDefs().Add("ByTown", "Town", 0);
    players_->CreateTable();
    players_->Open();
    for (int id = 0; id < kPlayers; ++id) {
      players_->AppendRecord({host::Variant(id), host::Variant(NameOf(id)),
                              host::Variant(id % 7), host::Variant(TownOf(id)),
                              host::Variant("note" + std::to_string(id))});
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

// How a walk reads its records: under one read (BeginRead .. EndRead) each
// step reads the table on its own; outside one most records come from runs
// read ahead.
enum class Steps { kSingle, kReadAhead };

class TableFieldsToReadTest : public TableProjectedReadsTest {
 protected:
  // The record's fields, "field|field|..." with "-" for NULL.
  static std::string FieldRow(TQBXTable& table, const std::vector<std::string>& fields) {
    std::string row;
    for (const std::string& name : fields) {
      host::TField* field = table.FieldByName(name);
      row += (field->IsNull() ? std::string("-") : field->AsString()) + "|";
    }
    return row;
  }
  // Each record's fields from the first on.
  static std::vector<std::string> FieldRows(TQBXTable& table, const std::vector<std::string>& fields,
                                            Steps steps = Steps::kSingle) {
    std::vector<std::string> rows;
    if (steps == Steps::kSingle) table.BeginRead();
    for (table.First(); !table.Eof(); table.Next()) rows.push_back(FieldRow(table, fields));
    if (steps == Steps::kSingle) table.EndRead();
    return rows;
  }
  // The row with the fields not marked 'x' in filled NULL.
  static std::string Masked(const std::string& row, const std::string& filled) {
    std::string masked;
    std::size_t at = 0;
    for (const char mark : filled) {
      const std::size_t end = row.find('|', at);
      masked += (mark == 'x' ? row.substr(at, end - at) : std::string("-")) + "|";
      at = end + 1;
    }
    return masked;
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
  const std::vector<std::string> all = {"ID", "Name", "Team", "Town", "Note"};
  struct Case {
    const char* index;
    std::vector<std::string> read;  // asked for, and the index's key besides
    std::string filled;             // a mark per field of all: 'x' filled
  };
  const Case cases[] = {
      {"ByTown", {"Name"}, ".x.x."},
      {"ByTeam", {"Town"}, ".xxx."},
      {"ByID", {"Name", "Town"}, "xx.x."},
      {"ByTown", {"Note"}, "...xx"},
      {"", {"Team"}, "..x.."},  // no index: no key to read
  };
  // Records read ahead hold what single steps hold, fixed-size fields and
  // BLOBs left out alike.
  for (const Steps steps : {Steps::kSingle, Steps::kReadAhead}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.index) + (steps == Steps::kSingle ? " single steps" : " read ahead"));
      auto whole = NewTable("Players");
      whole->SetIndexName(c.index);
      whole->Open();
      const std::vector<std::string> expected = FieldRows(*whole, all);
      const std::vector<std::string> rows = FieldRows(*Limited(c.index, c.read), all, steps);
      ASSERT_EQ(rows.size(), static_cast<std::size_t>(kPlayers));
      ASSERT_EQ(expected.size(), rows.size());
      for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r], Masked(expected[r], c.filled)) << "record " << r;
      }
    }
  }
}

// A projection told to read some of the fields it shows leaves the other
// shown ones out too, fixed-size ones alike, whichever way it reads.
TEST_F(TableFieldsToReadTest, AProjectionLeavesOutTheShownFieldsItIsNotToldToRead) {
  const std::vector<std::string> shown = {"ID", "Name"};
  const std::vector<std::string> expected = FieldRows(*Projected("ByTown"), shown);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kPlayers));
  for (const Steps steps : {Steps::kSingle, Steps::kReadAhead}) {
    SCOPED_TRACE(steps == Steps::kSingle ? "single steps" : "read ahead");
    auto table = Projected("ByTown");
    table->SetFieldsToRead({"Name"});
    const std::vector<std::string> rows = FieldRows(*table, shown, steps);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r], Masked(expected[r], ".x")) << "record " << r;
    }
  }
}

TEST_F(TableFieldsToReadTest, FieldsToReadChangedAlongAWalkHoldFromTheNextRecordOn) {
  const std::vector<std::string> all = {"ID", "Name", "Team", "Town", "Note"};
  struct Change {
    int step;                       // set before the walk's step to this record
    std::vector<std::string> read;  // asked for, and ByTown's key besides
    std::string filled;             // a mark per field of all: 'x' filled
  };
  // Inside the runs read ahead and at their ends, cleared on the way.
  const Change changes[] = {
      {0, {"ID"}, "x..x."},    {20, {"Team"}, "..xx."},         {33, {"Note"}, "...xx"},
      {90, {}, "xxxxx"},       {150, {"Name"}, ".x.x."},        {230, {"ID", "Team"}, "x.xx."},
  };
  auto whole = NewTable("Players");
  whole->SetIndexName("ByTown");
  whole->Open();
  const std::vector<std::string> expected = FieldRows(*whole, all);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kPlayers));

  auto table = NewTable("Players");
  table->SetIndexName("ByTown");
  table->Open();
  std::size_t in_force = 0;
  table->SetFieldsToRead(changes[0].read);
  table->First();
  for (int step = 0; step < kPlayers; ++step) {
    if (step > 0) {
      const std::size_t next = in_force + 1;
      if (next < std::size(changes) && changes[next].step == step) {
        table->SetFieldsToRead(changes[next].read);
        in_force = next;
      }
      table->Next();
    }
    ASSERT_FALSE(table->Eof()) << "step " << step;
    ASSERT_EQ(FieldRow(*table, all), Masked(expected[static_cast<std::size_t>(step)],
                                            changes[in_force].filled))
        << "step " << step;
  }
  table->Next();
  EXPECT_TRUE(table->Eof());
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
