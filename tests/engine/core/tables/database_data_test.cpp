// Database object, the process-wide list and the table-lock entry layout.
#include "engine/core/tables/database_data.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/support/table_data_test_support.h"

namespace qbx {
namespace {

using testing_support::TestDatabase;
using testing_support::TestSession;

// Checks a database object's ID counter, its table and session lists, its place in the
// process-wide list, and the byte layout of a table-lock entry. Tables are made on first request
// and then found by name whatever the case, until they are freed; a destroyed database must drop
// out of the process list by itself.
TEST(DatabaseData, FirstObjectIDIsOne) {
  TestDatabase database;
  EXPECT_EQ(database.GetNextObjectID(), 1);
  EXPECT_EQ(database.GetNextObjectID(), 2);
}

TEST(DatabaseData, TablesAreFoundWithoutRegardToCase) {
  TestDatabase database;
  testing_support::ExprTestCursor cursor;
  cursor.TableName = "Players";
  EXPECT_EQ(database.FindTableData(cursor), nullptr);
  // Creates the table data that FindTableData, which only looks, did not find.
  TQBXTableData* made = database.GetTableData(cursor);
  ASSERT_NE(made, nullptr);
  cursor.TableName = "PLAYERS";
  EXPECT_EQ(database.GetTableData(cursor), made);
  EXPECT_TRUE(database.TableExists("players"));
  EXPECT_FALSE(database.TableExists("Teams"));
  std::vector<std::string> names;
  database.GetTableNames(names);
  // The listed name keeps the spelling it was created with, not that of the later lookups.
  EXPECT_EQ(names, std::vector<std::string>{"Players"});
  database.FreeTableData(made);
  EXPECT_FALSE(database.TableExists("Players"));
}

TEST(DatabaseData, SessionsConnectAndDisconnect) {
  TestDatabase database;
  TestSession one(1);
  TestSession two(2);
  database.ConnectSession(one);
  database.ConnectSession(two);
  database.DisconnectSession(one);
  EXPECT_EQ(database.ConnectedSessions(), std::vector<TQBXBaseSession*>{&two});
}

TEST(DatabaseData, ObjectLeavesTheProcessListWhenDestroyed) {
  auto database = std::make_unique<TestDatabase>("Lists.qbd");
  DatabaseDataList().Add(database.get());
  EXPECT_EQ(DatabaseDataList().FindByName("LISTS.QBD"), database.get());
  // Only the address is kept, since the object is gone when the list is asked about it.
  const TQBXDatabaseData* address = database.get();
  database.reset();
  EXPECT_FALSE(DatabaseDataList().Contains(address));
}

TEST(TableLockEntry, GoldenBytes) {
  TQBXTableLockEntry entry;
  entry.SetTableName("Players");
  entry.XCount = 1;
  entry.ISCount = 2;
  entry.SCount = 3;
  entry.IRWCount = 4;
  // Four different bytes reveal the order: they must appear as 4, 3, 2, 1, lowest first.
  entry.RWCount = 0x01020304;
  entry.RecordLocked = 1;
  entry.RecordPageNo = 0x0A0B0C0D;
  entry.RecordPageItemNo = 0xBEEF;
  // One length byte, 255 name bytes and a 27-byte tail make 283.
  std::uint8_t bytes[283];
  std::memcpy(bytes, &entry, sizeof bytes);
  EXPECT_EQ(bytes[0], 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 1), 7), "PLAYERS");
  EXPECT_EQ(bytes[8], 0);
  EXPECT_EQ(bytes[255], 0);
  const std::uint8_t tail[] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0,
                               4, 3, 2, 1, 1, 0x0D, 0x0C, 0x0B, 0x0A, 0xEF, 0xBE};
  EXPECT_EQ(std::memcmp(bytes + 256, tail, sizeof tail), 0);
}

TEST(TableLockEntry, LongNamesAreCutOnACharacterBoundary) {
  TQBXTableLockEntry entry;
  std::string name(254, 'a');
  name += "\xC3\xA9";  // a two-byte character across the 255-byte limit
  entry.SetTableName(name);
  // Including both bytes of the last character would need 254 + 2 = 256, so it is dropped whole.
  EXPECT_EQ(entry.NameLength, 254);
  EXPECT_EQ(entry.TableName(), std::string(254, 'A'));
}

}  // namespace
}  // namespace qbx
