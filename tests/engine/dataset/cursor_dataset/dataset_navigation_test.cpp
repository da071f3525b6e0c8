// Opening a table on a database file and in memory, navigation, record
// count and number, bookmarks and refresh.
#include <string>
#include <vector>

#include "dataset_base/database_error.h"
#include "tests/engine/dataset/cursor_dataset/dataset_test_support.h"

namespace qbx::dataset_testing {
namespace {

using testing_support::ExpectRaises;

// Checks how a data set opens, moves, counts and lets go of its database. The navigation tests run
// twice, on a disk file and in memory, over a small table whose ids are added out of order where
// index order and storage order must be told apart. They share helpers that append rows and
// collect ids in either direction, and a test picks its index with UseIndex after filling the
// table. The opening tests need no rows: they cover refused names, a missing table, the rules
// between properties, and a read-only database.
void PlayerFields(TQBXFieldDefs& fields) {
  AddField(fields, "ID", kAdvInteger);
  AddField(fields, "Name", kAdvVarchar, 20);
}

// Appends (id, "p<id>") for each id.
void AddPlayers(TestTable& table, const std::vector<int>& ids) {
  for (const int id : ids) {
    // One Post per id, so the order of the list becomes the storage order that a walk without an
    // index shows.
    table.Append();
    table.FieldByName("ID")->SetAsInteger(id);
    table.FieldByName("Name")->SetAsString("p" + std::to_string(id));
    table.Post();
  }
}

std::vector<int> IDsForward(TestTable& table) {
  std::vector<int> ids;
  // Moves the data set and leaves it at the end; a caller that needs the earlier position must set
  // it again.
  for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.FieldByName("ID")->AsInteger());
  return ids;
}

std::vector<int> IDsBackward(TestTable& table) {
  std::vector<int> ids;
  // Starts at the last record and ends on Bof, so it also tests that Prior reports the beginning
  // instead of stopping one record early.
  for (table.Last(); !table.Bof(); table.Prior()) ids.push_back(table.FieldByName("ID")->AsInteger());
  return ids;
}

class NavigationTest : public DataSetTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The table "Players" with a primary index ByID, on disk or in memory.
  std::unique_ptr<TestTable> PlayersTable() {
    // The parameter is true for disk and false for memory. The data set is made by name and
    // returned closed, so a test can look at it before Open.
    TQBXDatabase& database = DiskOrMemoryDatabase(GetParam(), "players.qbd");
    CreateTable(database, "Players", PlayerFields, {{"ByID", {{"ID", false, false}}, true}});
    return std::make_unique<TestTable>(database.DatabaseName(), "Players");
  }
};

TEST_P(NavigationTest, WalksRecordsBothWaysInIndexOrder) {
  auto table = PlayersTable();
  table->Open();
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_EQ(table->RecordCount(), 0);
  AddPlayers(*table, {5, 1, 9, 3, 7});
  table->UseIndex("ByID");
  EXPECT_EQ(IDsForward(*table), (std::vector<int>{1, 3, 5, 7, 9}));
  EXPECT_EQ(IDsBackward(*table), (std::vector<int>{9, 7, 5, 3, 1}));
  EXPECT_EQ(table->RecordCount(), 5);
  // Leaving the index brings back the order in which the rows were added.
  table->UseIndex("");
  EXPECT_EQ(IDsForward(*table), (std::vector<int>{5, 1, 9, 3, 7}));
}

TEST_P(NavigationTest, RecordNumbersFollowTheOrderAndSetRecNoMoves) {
  auto table = PlayersTable();
  table->Open();
  AddPlayers(*table, {40, 10, 30, 20});
  table->UseIndex("ByID");
  // Record numbers count from 1 in the order of the index, not of storage: 40 was added first but
  // is number 4, so number n must hold id n * 10.
  for (int n = 1; n <= 4; ++n) {
    table->SetRecNo(n);
    EXPECT_EQ(table->RecNo(), n);
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), n * 10);
  }
  table->SetRecNo(2);
  table->Next();
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 30) << "Next goes on from the record set";
  // The inserted record has no place in the order yet, hence -1; Cancel drops it without storing
  // anything.
  table->Insert();
  EXPECT_EQ(table->RecNo(), -1) << "a record being inserted has no number";
  table->Cancel();
}

TEST_P(NavigationTest, BookmarksReturnAndCompareByPosition) {
  auto table = PlayersTable();
  table->Open();
  AddPlayers(*table, {1, 2, 3, 4});
  table->UseIndex("ByID");
  table->SetRecNo(2);
  const host::TBookmark second = table->GetBookmark();
  table->SetRecNo(4);
  const host::TBookmark fourth = table->GetBookmark();
  // Ends the test on a wrong size, because the calls below get raw pointers that carry no length.
  ASSERT_EQ(second.size(), 7u);
  table->First();
  table->GotoBookmark(second);
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 2);
  EXPECT_TRUE(table->BookmarkValid(second.data()));
  EXPECT_EQ(table->CompareBookmarks(second.data(), fourth.data()), -1);
  EXPECT_EQ(table->CompareBookmarks(fourth.data(), second.data()), 1);
  EXPECT_EQ(table->CompareBookmarks(second.data(), second.data()), 0);
  // A null bookmark sorts after a real one, whichever side it is on, while a deleted record's
  // bookmark sorts before.
  EXPECT_EQ(table->CompareBookmarks(nullptr, second.data()), 1);
  EXPECT_EQ(table->CompareBookmarks(second.data(), nullptr), -1);
  // A deleted record's bookmark is invalid and sorts before every valid one.
  table->GotoBookmark(fourth);
  // Deleting the last record in the order, id 4, moves the data set to id 3. The validity check
  // and the comparison after it must not shift that position.
  table->Delete();
  EXPECT_FALSE(table->BookmarkValid(fourth.data()));
  EXPECT_EQ(table->CompareBookmarks(fourth.data(), second.data()), -1);
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 3) << "the position stays where it was";
}

TEST_P(NavigationTest, PostedRecordIsShownAndNextContinuesFromIt) {
  auto table = PlayersTable();
  table->Open();
  AddPlayers(*table, {10, 30});
  table->UseIndex("ByID");
  // Id 20 belongs between 10 and 30. After Post the new record must be current at its place in the
  // index, so that Next reaches 30.
  table->Insert();
  table->FieldByName("ID")->SetAsInteger(20);
  table->FieldByName("Name")->SetAsString("new");
  table->Post();
  EXPECT_EQ(Text(*table, "Name"), "new");
  table->Next();
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 30);
  EXPECT_EQ(table->RecordCount(), 3);
}

TEST_P(NavigationTest, RefreshShowsRecordsAddedThroughAnotherDataSet) {
  auto table = PlayersTable();
  table->Open();
  AddPlayers(*table, {1});
  // A second data set on the same table with its own position; its two rows count in the first one
  // after Refresh.
  TestTable other(table->DatabaseName(), "Players");
  other.Open();
  AddPlayers(other, {2, 3});
  table->Refresh();
  EXPECT_EQ(table->RecordCount(), 3);
  EXPECT_EQ(IDsForward(*table), (std::vector<int>{1, 2, 3}));
}

TEST_P(NavigationTest, ClosedDataSetCountsNothingAndReopensEmptyOfState) {
  auto table = PlayersTable();
  // A data set that was never opened gives 0 and does not raise, the same as after Close.
  EXPECT_EQ(table->RecordCount(), 0);
  table->Open();
  AddPlayers(*table, {1, 2});
  table->Close();
  EXPECT_EQ(table->RecordCount(), 0);
  EXPECT_EQ(table->Database(), nullptr) << "closing detaches from the database";
  table->Open();
  EXPECT_EQ(IDsForward(*table), (std::vector<int>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, NavigationTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Disk" : "Memory"; });

class OpeningTest : public DataSetTest {};

TEST_F(OpeningTest, UnknownDatabaseAndSessionAreRefused) {
  TestTable table("NoSuchDatabase", "T");
  // The name is resolved when the table opens, not when it is constructed. An unregistered name
  // and a registered one whose file does not exist give the same code; a wrong session has its
  // own.
  ExpectRaises(11245, [&] { table.Open(); });
  EXPECT_FALSE(table.Active());
  TestTable missing_file("Missing", "T");
  TQBXDatabase database;
  database.SetDatabaseName("Missing");
  database.SetDatabaseFileName(Path("absent.qbd"));
  ExpectRaises(11245, [&] { missing_file.Open(); });
  TestTable bad_session("MEMORY", "T");
  bad_session.SetSessionName("NoSuchSession");
  ExpectRaises(20002, [&] { bad_session.Open(); });
}

TEST_F(OpeningTest, MissingTableFailsWithoutLeavingTheDataSetAttached) {
  // Called for its effect alone, so that Open gets as far as looking for the table. RaisedCode
  // gives a nonzero value when something was raised, and the failed Open must also undo its
  // attachment.
  MemoryDatabase();
  TestTable table("MEMORY", "NotThere");
  EXPECT_NE(testing_support::RaisedCode([&] { table.Open(); }), 0);
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(table.Database(), nullptr);
}

TEST_F(OpeningTest, PropertiesFollowTheRules) {
  TestTable table("x", "T");
  EXPECT_EQ(table.CurrentVersion(), "4.20 ");
  // The name is matched without regard to case. InMemory follows the name, and setting it to true
  // replaces the name in turn.
  table.SetDatabaseName("memory");
  EXPECT_TRUE(table.InMemory());
  table.SetDatabaseName("Other");
  EXPECT_FALSE(table.InMemory());
  table.SetInMemory(true);
  EXPECT_EQ(table.DatabaseName(), "MEMORY");
}

TEST_F(OpeningTest, ReadOnlyDatabaseMakesTheDataSetReadOnlyForGood) {
  auto writer = DiskDatabase("W", "ro.qbd");
  CreateTable(*writer, "T", PlayerFields);
  // The table needs a writable database to be created; that one is released before the same file
  // is opened again as read-only.
  writer.reset();
  auto database = std::make_unique<TQBXDatabase>();
  database->SetDatabaseName("RO");
  database->SetDatabaseFileName(Path("ro.qbd"));
  database->SetReadOnly(true);
  database->Open();
  TestTable table("RO", "T");
  table.Open();
  EXPECT_TRUE(table.ReadOnly());
  EXPECT_THROW(table.Append(), host::DatabaseError);
  // ReadOnly was taken over from the database on Open and stays set after Close.
  table.Close();
  EXPECT_TRUE(table.ReadOnly());
}

}  // namespace
}  // namespace qbx::dataset_testing
