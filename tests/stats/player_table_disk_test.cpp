// The player table on a database file: created from the schema through the
// table layer, filled with new players, closed and reopened.
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/stats/player_table_test_support.h"

namespace stats::testing {
namespace {

// Exercises the player table in a real database file: its layout after creation, the values of new
// players as seen by three connections, and the unique index on the name. Each test first calls
// CreateFileAndTable, which drops its own session, then connects again and opens a cursor, so what
// is checked has been read back through a new session. Records go in through InsertRecord, whose
// outcome is read from the cursor's Status, and HoldsValue compares stored fields with the values
// that were inserted.
TEST_F(PlayerTableTest, ReopenedFileHoldsTheTableWithItsFieldsIndexesAndOptions) {
  CreateFileAndTable();

  auto session = Connect(PlayerConnection::kEvents);
  // A new file's format version: its index leaves store narrowed keys.
  EXPECT_DOUBLE_EQ(session->GetFormatVersion(), 4.3);
  EXPECT_EQ(session->PageSize, 4096);
  EXPECT_EQ(session->ExtentPageCount, 8);
  EXPECT_EQ(session->MaxSessionCount, 367);
  EXPECT_FALSE(session->IsEncrypted());
  std::vector<std::string> names;
  session->GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{kPlayerTableName});

  auto cursor = OpenTable(*session);
  const std::vector<PlayerFieldRow>& rows = PlayerFieldRows();
  ASSERT_EQ(cursor->TableFieldDefs->GetCount(), kPlayerFieldCount);
  for (int i = 0; i < kPlayerFieldCount; ++i) {
    EXPECT_EQ(cursor->TableFieldDefs->GetFieldDef(i).Name, rows[i].Name) << "field " << i + 1;
  }
  const std::vector<PlayerIndexRow>& indexes = PlayerIndexRows();
  ASSERT_EQ(cursor->CursorIndexDefs->GetCount(), kPlayerIndexCount);
  for (int i = 0; i < kPlayerIndexCount; ++i) {
    const qbx::TQBXIndexDef& index = cursor->CursorIndexDefs->GetIndexDef(i);
    EXPECT_EQ(index.Name, indexes[i].Name) << "index " << i + 1;
    ASSERT_EQ(index.GetColumnCount(), 1) << indexes[i].Name;
    EXPECT_EQ(index.Columns[0].FieldName, indexes[i].Field) << indexes[i].Name;
  }
  EXPECT_EQ(cursor->GetRecordCount(), 0);
}

// Three players as the console leaves its last-seen values when each connects.
std::vector<NewPlayerInputs> ThreeNewPlayers() {
  // The insertion and the later check both call this function, so the order here is also the order
  // in which the records are expected back.
  return {{"Rex", "10.0.0.7", "acc-17", 1'700'000'000},
          {"[APR]Kilo", "192.168.1.20", "acc-4", 1'700'000'060},
          {"Zed Z", "", "", 1'700'000'120}};
}

// Whether the cursor's current record holds the value in the field.
::testing::AssertionResult HoldsValue(PlayerCursor& cursor, const PlayerFieldValue& expected) {
  qbx::TQBXVariant stored;
  cursor.GetFieldValue(stored, cursor.FieldNo(expected.FieldName), true, false);
  qbx::TQBXVariant wanted;
  // The expected value takes the same conversion that SetValues uses when storing, so both sides
  // of the comparison are engine variants.
  ToEngineValue(expected.Value, wanted);
  // NULL is settled before Compare is called: two NULLs count as equal, a NULL against a value
  // fails, and only two real values are compared.
  if (stored.IsNull() != wanted.IsNull() ||
      (!stored.IsNull() && stored.Compare(wanted) != qbx::kCompareEqual)) {
    return ::testing::AssertionFailure()
           << expected.FieldName << " holds " << (stored.IsNull() ? "NULL" : stored.GetAsString())
           << ", not " << (wanted.IsNull() ? "NULL" : wanted.GetAsString());
  }
  return ::testing::AssertionSuccess();
}

TEST_F(PlayerTableTest, NewPlayersKeepTheirInitialValuesOnEveryConnection) {
  CreateFileAndTable();
  {
    // The inner block ends the writing session before the file is opened again. The cursor is
    // declared after the session it works on, so it is destroyed first.
    auto session = Connect(PlayerConnection::kEvents);
    auto cursor = OpenTable(*session);
    for (const NewPlayerInputs& player : ThreeNewPlayers()) {
      InsertRecord(*cursor, NewPlayerValues(player));
      ASSERT_EQ(cursor->Status, qbx::kCursorStatusOk) << player.PlayerName << ": " << cursor->ErrorText;
    }
  }

  // Reopened on all three connections at once, as the main window holds them.
  auto events = Connect(PlayerConnection::kEvents);
  auto browser = Connect(PlayerConnection::kBrowser);
  auto walks = Connect(PlayerConnection::kWalks);
  // The pointers are borrowed; the three unique_ptrs above keep their sessions connected while
  // each one is read in turn.
  for (qbx::TQBXLocalSession* session : {events.get(), browser.get(), walks.get()}) {
    auto cursor = OpenTable(*session);
    const std::vector<std::int64_t> ids = cursor->IDs();
    ASSERT_EQ(ids.size(), 3u) << session->DatabaseName;
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);
    // GetRecord moves forward from the current position, so the walk has to be set before the
    // first record to meet the players in insertion order.
    cursor->SetBOF();
    for (const NewPlayerInputs& player : ThreeNewPlayers()) {
      // A missing record ends the test, as the field checks below would otherwise look at the
      // wrong record.
      ASSERT_EQ(cursor->GetRecord(qbx::kGetNext), qbx::kGetRecordOk);
      for (const PlayerFieldValue& value : NewPlayerValues(player)) {
        EXPECT_TRUE(HoldsValue(*cursor, value)) << player.PlayerName << " on " << session->DatabaseName;
      }
    }
  }
}

TEST_F(PlayerTableTest, UniquePlayerNameRefusesTheSameNameButNotAnotherCase) {
  CreateFileAndTable();
  auto session = Connect(PlayerConnection::kEvents);
  auto cursor = OpenTable(*session);
  InsertRecord(*cursor, NewPlayerValues({"Rex", "10.0.0.7", "acc-17", 1'700'000'000}));
  ASSERT_EQ(cursor->Status, qbx::kCursorStatusOk) << cursor->ErrorText;

  // The address, account and time differ from the first record, which leaves the name as the
  // repeated input.
  InsertRecord(*cursor, NewPlayerValues({"Rex", "10.0.0.8", "acc-18", 1'700'000'100}));
  EXPECT_EQ(cursor->Status, qbx::kCursorStatusConstraintFailed);
  // The error text has to name the index, which shows that this constraint, and not another,
  // refused the record.
  EXPECT_THAT(cursor->ErrorText, ::testing::HasSubstr(kByPlayerNameUnique));
  EXPECT_EQ(cursor->GetRecordCount(), 1);

  // ByPlayerNameUnique is defined with ixUnique alone, without ixCaseInsensitive, so rex is a
  // different key from Rex. The same cursor also has to accept this insert after the refused one.
  InsertRecord(*cursor, NewPlayerValues({"rex", "10.0.0.9", "acc-19", 1'700'000'200}));
  EXPECT_EQ(cursor->Status, qbx::kCursorStatusOk) << cursor->ErrorText;
  EXPECT_EQ(cursor->GetRecordCount(), 2);
}

}  // namespace
}  // namespace stats::testing
