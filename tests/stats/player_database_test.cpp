// The player database through its components: creating and opening
// Player.qbd on the three connections, replacing the table, adding players
// and the one rule that names them.
#include <string>

#include <gtest/gtest.h>

#include "dataset_base/database_error.h"
#include "platform/files.h"
#include "stats/player_name.h"
#include "stats/player_schema.h"
#include "tests/engine/support/raised_error.h"
#include "tests/stats/player_database_test_support.h"

namespace stats::testing {
namespace {

namespace f = player_fields;

// Works on a real Player.qbd in a scratch folder through the fixture's PlayerDatabase. The tests
// create, close and reopen the file, replace its table, and insert players, then look at the three
// tables to see what each connection shows. The last group covers PlayerNameOf, which cuts a
// printed name to what the name field holds, and shows that lookups need the same cut as inserts.
TEST_F(PlayerDatabaseTest, AFreshFolderGetsTheFileWithTheEmptyTableOpenOnAllThreeConnections) {
  CreateDatabase();

  EXPECT_TRUE(platform::FileExists(Path()));
  for (qbx::TQBXTable* table : {&Db().QBXTable1, &Db().QBXTable2, &Db().QBXTable3}) {
    SCOPED_TRACE(table->DatabaseName());
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(table->TableName(), kPlayerTableName);
    EXPECT_TRUE(table->Filtered());
    EXPECT_EQ(table->FieldCount(), kPlayerFieldCount);
    EXPECT_EQ(table->RecordCount(), 0);
    // The index definitions are brought up to date from the table before they are counted.
    table->IndexDefs().Update();
    ASSERT_EQ(table->IndexDefs().Count(), kPlayerIndexCount);
    // The last name is checked as well as the count, so the indexes are known to end where the
    // schema does.
    EXPECT_EQ(table->IndexDefs()[kPlayerIndexCount - 1].Name, "ByWeek6TeamLeader_3Desc");
  }
  // Each table is bound to a database component of its own.
  EXPECT_NE(Db().QBXTable1.Database(), Db().QBXTable2.Database());
  EXPECT_NE(Db().QBXTable2.Database(), Db().QBXTable3.Database());
}

TEST_F(PlayerDatabaseTest, CreatingOverAnExistingFileChangesNothingAndLeavesAllClosed) {
  CreateDatabase();
  AddPlayer("Rex");

  // The refused call also closes all the connections, which is why the file has to be opened again
  // below before the row can be counted.
  EXPECT_EQ(Db().CreatePlayerDatabase(kPlayerDatabaseStem), CreateOutcome::kAlreadyExists);
  for (qbx::TQBXTable* table : {&Db().QBXTable1, &Db().QBXTable2, &Db().QBXTable3}) {
    EXPECT_FALSE(table->Active());
  }
  EXPECT_FALSE(Db().QBXDatabase1.Connected());
  EXPECT_FALSE(Db().QBXDatabase2.Connected());
  EXPECT_FALSE(Db().QBXDatabase3.Connected());

  Db().OpenPlayerDatabase(kPlayerDatabaseStem);
  // Rex is still there, so the second call did not overwrite the file.
  EXPECT_EQ(Db().QBXTable1.RecordCount(), 1);
}

TEST_F(PlayerDatabaseTest, OpeningTheFileAgainShowsTheSamePlayersOnEveryConnection) {
  CreateDatabase();
  AddPlayer("Rex");
  AddPlayer("[APR]Kilo");
  Db().Close();

  Db().OpenPlayerDatabase(kPlayerDatabaseStem);
  for (qbx::TQBXTable* table : {&Db().QBXTable1, &Db().QBXTable2, &Db().QBXTable3}) {
    SCOPED_TRACE(table->DatabaseName());
    // Counting and locating need an open table, so a closed one ends the test here.
    ASSERT_TRUE(table->Active());
    EXPECT_EQ(table->RecordCount(), 2);
    EXPECT_TRUE(table->Locate(f::PlayerName, {host::Variant("[APR]Kilo")}, 0));
  }
}

TEST_F(PlayerDatabaseTest, OpeningAMissingFileRaisesAndCreatesNothing) {
  EXPECT_ANY_THROW(Db().OpenPlayerDatabase(kPlayerDatabaseStem));
  // The failed open must not leave a new file behind.
  EXPECT_FALSE(platform::FileExists(Path()));
}

TEST_F(PlayerDatabaseTest, CreatingTheTableOnAnOpenDatabaseReplacesItAndItsRows) {
  CreateDatabase();
  AddPlayer("Rex");
  AddPlayer("Zed");
  // Another connection's open table keeps the old one from going.
  EXPECT_EQ(qbx::testing_support::RaisedCode([this] { Db().CreatePlayerTable(); }), 10783);
  Db().QBXTable1.Open();
  // Both rows survive the refused replacement.
  EXPECT_EQ(Db().QBXTable1.RecordCount(), 2);

  // With the other two tables closed, nothing holds the old table any more and the same call goes
  // through.
  Db().QBXTable2.Close();
  Db().QBXTable3.Close();
  Db().CreatePlayerTable();
  // Replacing the table leaves it closed, so it must be opened before its rows can be counted.
  EXPECT_FALSE(Db().QBXTable1.Active());
  Db().QBXTable1.Open();
  EXPECT_EQ(Db().QBXTable1.RecordCount(), 0);
  EXPECT_EQ(Db().QBXTable1.FieldCount(), kPlayerFieldCount);
}

TEST_F(PlayerDatabaseTest, ANewPlayerStartsWithTheInitialValues) {
  CreateDatabase();
  // Locate finds only records that pass the filter, so the filter is switched off before looking
  // for Rex.
  Db().QBXTable1.SetFiltered(false);
  Db().InsertNewPlayer({"Rex", "10.0.0.7", "acc-17", 1'700'000'000});

  qbx::TQBXTable& table = Db().QBXTable1;
  ASSERT_TRUE(table.Locate(f::PlayerName, {host::Variant("Rex")}, 0));
  // The inputs carry no ID; the record gets a positive one by itself.
  EXPECT_GT(table.FieldByName(f::ID)->AsInteger(), 0);
  EXPECT_EQ(table.FieldByName(f::PlayerIP)->AsString(), "10.0.0.7");
  EXPECT_EQ(table.FieldByName(f::PlayerAccountNumber)->AsString(), "acc-17");
  EXPECT_EQ(table.FieldByName(f::TimesLoggedOn)->AsInteger(), 1);
  EXPECT_EQ(table.FieldByName(f::LastTimeLoggedOn)->AsLargeInt(), 1'700'000'000);
  EXPECT_EQ(table.FieldByName(f::PlayerID)->AsInteger(), 0);
  EXPECT_EQ(table.FieldByName(f::Team)->AsString(), "");
  EXPECT_FALSE(table.FieldByName(f::AdminSpecial)->AsBoolean());
  EXPECT_EQ(table.FieldByName(f::WeeklyKDRatio)->AsFloat(), 0.0);
  for (const PlayerFieldRow& row : PlayerFieldRows()) {
    if (row.Initial != InitialValue::kZero) continue;
    SCOPED_TRACE(row.Name);
    // Null is tested apart from the value, so a field that was never written cannot pass as a
    // zero.
    EXPECT_FALSE(table.FieldByName(row.Name)->IsNull());
    EXPECT_EQ(table.FieldByName(row.Name)->AsFloat(), 0.0);
  }
}

TEST_F(PlayerDatabaseTest, ASecondRecordOfOneNameIsRefusedButAnotherCaseIsAnotherPlayer) {
  CreateDatabase();
  AddPlayer("Rex");

  EXPECT_ANY_THROW(Db().InsertNewPlayer({"Rex", "10.0.0.8", "acc-18", 1'700'000'100}));
  // The refused record is not left pending: the next event can look up at once.
  EXPECT_EQ(Db().QBXTable1.State(), host::dsBrowse);
  EXPECT_EQ(Db().QBXTable1.RecordCount(), 1);

  // The unique index on the name respects case, so "rex" is accepted beside "Rex" and makes a
  // second row.
  AddPlayer("rex");
  EXPECT_EQ(Db().QBXTable1.RecordCount(), 2);
}

TEST(PlayerNameRule, TheLimitIsThePlayerNameField) {
  EXPECT_EQ(PlayerFieldRows()[1].Name, player_fields::PlayerName);
  // Ties the constant used for cutting names to the size of the schema field; changing one without
  // the other fails here.
  EXPECT_EQ(static_cast<std::size_t>(PlayerFieldRows()[1].Size), kPlayerNameMaxBytes);
}

TEST(PlayerNameRule, ALongNameIsCutToThirtyTwoBytesOnACharacterBoundary) {
  struct Case {
    std::string printed;
    std::string name;
  };
  // The parentheses matter: braces would build a string of two characters instead of 32 copies.
  const std::string thirty_two(32, 'a');
  const Case cases[] = {
      {"Rex", "Rex"},
      {"", ""},
      {thirty_two, thirty_two},
      {thirty_two + "bcd", thirty_two},
      // "é" is two bytes: one that would straddle byte 32 goes whole.
      {std::string(31, 'a') + "\xC3\xA9" + "z", std::string(31, 'a')},
      {std::string(30, 'a') + "\xC3\xA9" + "z", std::string(30, 'a') + "\xC3\xA9"},
  };
  // With 30 letters before it, the two-byte character ends exactly at byte 32 and stays, and only
  // the "z" is lost.
  for (const Case& c : cases) EXPECT_EQ(PlayerNameOf(c.printed), c.name) << c.printed;
}

TEST_F(PlayerDatabaseTest, ALongNameIsStoredAndFoundAgainByTheNameRule) {
  CreateDatabase();
  // Five bytes of tag and 40 letters make 45 bytes, of which the tag and 27 letters are stored.
  const std::string printed = "[APR]" + std::string(40, 'x');
  AddPlayer(printed);

  qbx::TQBXTable& table = Db().QBXTable1;
  // The uncut name finds nothing, so code that looks up a player must pass the printed name
  // through PlayerNameOf first.
  EXPECT_FALSE(table.Locate(f::PlayerName, {host::Variant(printed)}, 0));
  ASSERT_TRUE(table.Locate(f::PlayerName, {host::Variant(PlayerNameOf(printed))}, 0));
  EXPECT_EQ(table.FieldByName(f::PlayerName)->AsString(), PlayerNameOf(printed));
  // The same printed name again is the same player.
  EXPECT_ANY_THROW(Db().InsertNewPlayer({printed, "", "", 0}));
}

}  // namespace
}  // namespace stats::testing
