// Disk tables: their life over the table list, records kept across a close
// and reopen, changes committed at once or rolled back as a unit, and
// transactions whose rows others see only after the commit.
#include "engine/storage/disk/tables/disk_table_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/tables/constraint_manager.h"
#include "tests/engine/support/disk_table_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using disk_testing::Connect;
using disk_testing::CreatePeople;
using disk_testing::DiskDatabaseFile;
using disk_testing::EngineTestCursor;
using disk_testing::GoToPerson;
using disk_testing::InsertPerson;
using disk_testing::OpenTable;
using disk_testing::People;
using disk_testing::RenamePerson;
using engine_testing::EngineTestSession;
using testing_support::ExpectRaises;

// The members outlive the sessions and cursors, which the tests hold as locals: those are
// destroyed when the test body ends, before the file and then the factory go. The factory is
// declared first, so it is in place before the database file is set up.
class DiskTableTest : public ::testing::Test {
 protected:
  engine_testing::ScopedTestCursorFactory factory_;
  DiskDatabaseFile file_;
};

TEST_F(DiskTableTest, RowsSurviveClosingAndReopeningTheFile) {
  {
    // The inner block is what ends the session: the cursor, declared later, is destroyed first,
    // then the session. Without that scope the database would still be in use at the check that it
    // is closed.
    auto session = Connect(file_.Database());
    CreatePeople(*session);
    auto cursor = OpenTable(*session);
    for (int id = 1; id <= 300; ++id) InsertPerson(*cursor, id, "p" + std::to_string(id));
    RenamePerson(*cursor, 7, "seven");
    ASSERT_TRUE(GoToPerson(*cursor, 9));
    cursor->DeleteRecord();
  }
  EXPECT_FALSE(file_.Database().IsOpen());
  auto session = Connect(file_.Reopen());
  std::vector<std::string> names;
  file_.Database().GetTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"people"});
  auto cursor = OpenTable(*session);
  const std::vector<std::string> rows = People(*cursor);
  // 300 rows went in and the one with ID 9 was deleted, so 299 are left. The walk over the rows
  // and the table's own record count are checked apart, since both have to come back right from
  // the file.
  ASSERT_EQ(rows.size(), 299u);
  EXPECT_EQ(cursor->GetRecordCount(), 299);
  EXPECT_TRUE(GoToPerson(*cursor, 7));
  EXPECT_EQ(cursor->Text("NAME"), "seven");
  EXPECT_FALSE(GoToPerson(*cursor, 9));
  // The primary index came back with the table.
  TQBXVariant key;
  key.SetAsInteger(250);
  ASSERT_TRUE(cursor->Locate("ID", {&key}, false, false));
  EXPECT_EQ(cursor->Text("NAME"), "p250");
}

TEST_F(DiskTableTest, TheSameObjectOpensTheFileAgainAfterItsLastSessionLeft) {
  {
    auto session = Connect(file_.Database());
    CreatePeople(*session);
    auto cursor = OpenTable(*session);
    InsertPerson(*cursor, 1, "one");
  }
  EXPECT_FALSE(file_.Database().IsOpen());
  // The database object is not replaced here, unlike the tests that call Reopen: the second
  // Connect has to open the file again through the object that closed it when its last session
  // left.
  auto session = Connect(file_.Database());
  auto cursor = OpenTable(*session);
  // A row added after the second opening shows that the file takes changes again, and the list
  // below shows that the earlier row is still there beside it.
  InsertPerson(*cursor, 2, "two");
  EXPECT_EQ(People(*cursor), (std::vector<std::string>{"1=one", "2=two"}));
}

TEST_F(DiskTableTest, StoredMemosAreReadBackAfterReopening) {
  const std::string big(20000, 'x');
  {
    auto session = Connect(file_.Database());
    CreatePeople(*session, "people", true);
    auto cursor = OpenTable(*session);
    for (int id = 1; id <= 3; ++id) {
      cursor->BeginInsert();
      cursor->SetInt("ID", id);
      cursor->SetText("NAME", "n");
      // The three rows cover three cases: row 1 gets a short memo, row 2 none at all, and row 3
      // the one of 20000 characters.
      if (id != 2) cursor->WriteBlob("NOTE", id == 1 ? std::string("short note") : big);
      cursor->PostRecord(true);
      ASSERT_EQ(cursor->Status, kCursorStatusOk);
    }
  }
  auto session = Connect(file_.Reopen());
  auto cursor = OpenTable(*session);
  ASSERT_TRUE(GoToPerson(*cursor, 1));
  EXPECT_EQ(cursor->ReadBlob("NOTE"), "short note");
  ASSERT_TRUE(GoToPerson(*cursor, 2));
  // A memo that was never written has to come back as NULL, not as an empty text.
  EXPECT_TRUE(cursor->IsNull("NOTE"));
  ASSERT_TRUE(GoToPerson(*cursor, 3));
  EXPECT_EQ(cursor->ReadBlob("NOTE"), big);
}

TEST_F(DiskTableTest, CreatingAnExistingNameReplacesOnlyOnRequest) {
  auto session = Connect(file_.Database());
  CreatePeople(*session);
  {
    auto cursor = OpenTable(*session);
    InsertPerson(*cursor, 1, "kept");
  }
  // The refusal must come before the old table is touched, which the next block checks by reading
  // the row back. The cursor that inserted it has been closed by then, so an open table is not
  // what stands in the way.
  ExpectRaises(30394, [&] { CreatePeople(*session); });
  {
    auto cursor = OpenTable(*session);
    EXPECT_EQ(People(*cursor), std::vector<std::string>{"1=kept"});
  }
  // The last argument asks for the replacement. The new table takes over the name and starts
  // without the row of the old one.
  CreatePeople(*session, "people", false, true);
  auto cursor = OpenTable(*session);
  EXPECT_TRUE(People(*cursor).empty());
}

TEST_F(DiskTableTest, RenameDeleteAndEmpty) {
  auto session = Connect(file_.Database());
  CreatePeople(*session, "a");
  CreatePeople(*session, "b");
  {
    auto cursor = OpenTable(*session, "a");
    InsertPerson(*cursor, 1, "x");
    InsertPerson(*cursor, 2, "y");
  }
  EngineTestCursor renamer(*session, "a");
  // The name b belongs to the other table, so the rename is refused. The same cursor then renames
  // to c, which shows that the refusal left both the cursor and the table a fit for another try.
  ExpectRaises(11490, [&] { renamer.RenameTable("b"); });
  renamer.RenameTable("c");
  EXPECT_TRUE(file_.Database().TableExists("c"));
  EXPECT_FALSE(file_.Database().TableExists("a"));
  {
    auto cursor = OpenTable(*session, "c");
    EXPECT_EQ(People(*cursor), (std::vector<std::string>{"1=x", "2=y"}));
  }
  {
    EngineTestCursor emptier(*session, "c");
    emptier.Table();  // not open: EmptyTable opens and closes it itself
    auto* table = file_.Database().FindTableByName("c");
    ASSERT_NE(table, nullptr);
    table->EmptyTable(&emptier);
    auto cursor = OpenTable(*session, "c");
    EXPECT_TRUE(People(*cursor).empty());
    // The emptied table has to take rows again, and the list must hold just the new one: neither
    // of the rows 1 and 2 may come back once the table has been written to.
    InsertPerson(*cursor, 3, "z");
    EXPECT_EQ(People(*cursor), std::vector<std::string>{"3=z"});
  }
  EngineTestCursor deleter(*session, "b");
  deleter.DeleteTable(false);
  EXPECT_FALSE(file_.Database().TableExists("b"));
  ExpectRaises(10797, [&] { OpenTable(*session, "b"); });
}

// The table list keeps 255 bytes of a name: a longer name finds its table by
// those bytes, so the table opens by the name it was given, before and after
// the file is reopened, and a second name with the same 255 bytes clashes.
TEST_F(DiskTableTest, ANameLongerThanTheListHoldsFindsItsTableByItsFirst255Bytes) {
  // The name has 300 bytes: 254 letters, a character of two bytes, and 44 more letters. A plain
  // cut at 255 would keep half of the two-byte character, so the stored form stops at 254.
  const std::string long_name = std::string(254, 'l') + "\xC3\xA9" + std::string(44, 'x');
  const std::string stored = std::string(254, 'l');  // the two-byte character would cross the end
  {
    auto session = Connect(file_.Database());
    CreatePeople(*session, "a");
    CreatePeople(*session, "b");
    {
      auto cursor = OpenTable(*session, "a");
      InsertPerson(*cursor, 1, "x");
    }
    EngineTestCursor renamer(*session, "a");
    renamer.RenameTable(long_name);
    EXPECT_TRUE(file_.Database().TableExists(long_name));
    {
      auto cursor = OpenTable(*session, long_name);
      EXPECT_EQ(People(*cursor), std::vector<std::string>{"1=x"});
    }
    EngineTestCursor other(*session, "b");
    // This name differs from the first only after its 256th byte. Cut to what the list holds, both
    // become the same 254 letters, so the rename clashes and table b has to keep its name.
    ExpectRaises(11490, [&] { other.RenameTable(stored + "\xC3\xA9 another"); });
    EXPECT_TRUE(file_.Database().TableExists("b"));
  }
  auto session = Connect(file_.Reopen());
  std::vector<std::string> names;
  file_.Database().GetTableNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{stored, "b"}));
  // The full name and the stored one must lead to the same table after the reopening, when the
  // list read from the file has only the short form to offer.
  for (const std::string& name : {long_name, stored}) {
    auto cursor = OpenTable(*session, name);
    EXPECT_EQ(People(*cursor), std::vector<std::string>{"1=x"}) << name.size();
  }
}

TEST_F(DiskTableTest, EmptyingInsideATransactionIsRefused) {
  auto session = Connect(file_.Database());
  CreatePeople(*session);
  session->StartTransaction();
  EngineTestCursor emptier(*session, "people");
  // The table data is fetched for a cursor that was not opened with OpenTable, so the refusal
  // comes from the running transaction and not from a cursor holding the table.
  auto* table = file_.Database().GetTableData(emptier);
  ExpectRaises(10836, [&] { table->EmptyTable(&emptier); });
  session->Rollback();
}

// Integer tables with a primary key on ID and foreign keys that cascade deletes.
void CreateIntTable(EngineTestSession& session, const std::string& name,
                    const std::vector<std::string>& columns, const std::string& parent = "",
                    const std::string& parent_column = "") {
  TQBXFieldDefs fields;
  for (const std::string& column : columns) engine_testing::AddField(fields, column, kAdvInteger);
  TQBXIndexDefs indexes;
  TQBXConstraintDefs constraints;
  disk_testing::AddIdPrimaryKey(name, indexes, constraints);
  // Without a parent the table gets its primary key only. With one, parent_column names the column
  // of this table that refers to the parent, so it has to be among the columns passed in.
  if (!parent.empty()) {
    TQBXConstraintDefForeignKey& key = constraints.AddForeignKey();
    key.Name = "FK_" + name;
    key.Reference1.Name = parent;
    key.Columns.push_back({parent_column, 0});
    // Deleting a parent row deletes the rows that refer to it. Updates do not cascade: the rule
    // for them is to restrict.
    key.DeleteRule = kRuleCascade;
    key.UpdateRule = kRuleRestrict;
    key.MatchType = kMatchSimple;
  }
  EngineTestCursor cursor(session, name);
  cursor.CreateTable(fields, indexes, constraints);
}

void InsertInts(EngineTestSession& session, const std::string& table,
                const std::vector<std::vector<std::pair<std::string, std::int64_t>>>& rows) {
  auto cursor = OpenTable(session, table);
  for (const auto& row : rows) {
    cursor->BeginInsert();
    for (const auto& [column, value] : row) cursor->SetInt(column, value);
    cursor->PostRecord(true);
    // A failed assertion leaves only this helper, not the test that called it. The test goes on
    // and fails again at its own checks of the rows.
    ASSERT_EQ(cursor->Status, kCursorStatusOk);
  }
}

std::vector<std::int64_t> Ids(EngineTestSession& session, const std::string& table) {
  // Each call opens a cursor of its own in the given session, so the result is what that session
  // sees at that moment, and nothing stays open afterwards.
  auto cursor = OpenTable(session, table);
  return cursor->Column("ID");
}

TEST_F(DiskTableTest, ACascadeThatFailsHalfWayUndoesTheWholeDelete) {
  auto session = Connect(file_.Database());
  auto other_session = Connect(file_.Database());
  CreateIntTable(*session, "G", {"ID"});
  CreateIntTable(*session, "P", {"ID", "GID"}, "G", "GID");
  CreateIntTable(*session, "C", {"ID", "PID"}, "P", "PID");
  {
    auto g = OpenTable(*session, "G");
    // The test means something only if G knows that deletes from it go on into other tables, so
    // this is made sure of before any row is stored.
    ASSERT_TRUE(g->Table()->ConstraintManager()->ConstraintDefs().HasDeleteActions());
  }
  // Parents go in before their children, so each foreign key finds its row. The tree is 1 in G,
  // then 10 and 11 in P, then 100 under 10 and 110 under 11.
  InsertInts(*session, "G", {{{"ID", 1}}});
  InsertInts(*session, "P", {{{"ID", 10}, {"GID", 1}}, {{"ID", 11}, {"GID", 1}}});
  InsertInts(*session, "C", {{{"ID", 100}, {"PID", 10}}, {{"ID", 110}, {"PID", 11}}});
  {
    auto p = OpenTable(*session, "P");
    p->SetFilter("GID = 1", false, false);
    EXPECT_EQ(p->GetRecordCount(), 2);
    // The filter on the foreign key gives 10 before 11. The test relies on that order: the branch
    // of 10 is deleted first, and the lock on 110 is met only when work has already been done.
    EXPECT_EQ(p->Column("ID"), (std::vector<std::int64_t>{10, 11}));
  }
  // Another session edits the child of the second parent row: the cascade
  // deletes the first parent row and its child, then meets the lock.
  auto editor = OpenTable(*other_session, "C");
  ASSERT_TRUE(GoToPerson(*editor, 110));
  editor->Table()->LockRecord(*editor);
  {
    auto g = OpenTable(*session, "G");
    ASSERT_TRUE(GoToPerson(*g, 1));
    ExpectRaises(10562, [&] { g->DeleteRecord(); });
  }
  // Rows 10 and 100 were already deleted when the lock on 110 stopped the cascade, so finding them
  // again shows that the work was undone. The other session is asked too, because it must not be
  // left with a half-deleted state.
  EXPECT_EQ(Ids(*session, "G"), std::vector<std::int64_t>{1});
  EXPECT_EQ(Ids(*session, "P"), (std::vector<std::int64_t>{10, 11}));
  EXPECT_EQ(Ids(*session, "C"), (std::vector<std::int64_t>{100, 110}));
  EXPECT_EQ(Ids(*other_session, "C"), (std::vector<std::int64_t>{100, 110}));
  // With the lock released, the same delete goes through, and it empties C by way of P although
  // only the row in G was named.
  editor->Table()->CancelEdit(*editor, false);
  {
    auto g = OpenTable(*session, "G");
    ASSERT_TRUE(GoToPerson(*g, 1));
    g->DeleteRecord();
    EXPECT_EQ(g->Status, kCursorStatusOk);
  }
  EXPECT_TRUE(Ids(*other_session, "P").empty());
  EXPECT_TRUE(Ids(*other_session, "C").empty());
}

// What a disk table refuses leaves it as it was: each refusal names its code.
TEST_F(DiskTableTest, RefusalsNameTheirCodeAndChangeNothing) {
  auto session = Connect(file_.Database());
  auto other_session = Connect(file_.Database());
  CreatePeople(*session);
  {
    auto cursor = OpenTable(*session);
    InsertPerson(*cursor, 1, "x");
    InsertPerson(*cursor, 2, "y");
  }
  CreateIntTable(*session, "G", {"ID"});
  CreateIntTable(*session, "P", {"ID", "GID"}, "G", "GID");
  InsertInts(*session, "G", {{{"ID", 1}}});
  struct Case {
    const char* what;
    std::int32_t code;
    std::function<void()> act;
  };
  const std::vector<Case> cases = {
      {"a second cursor on a table open exclusively", 10810,
       [&] {
         // The exclusive cursor is a local of the case, so the exception that the second open
         // raises also closes it. The table is free again when the loop opens it to compare the
         // rows.
         auto exclusive = OpenTable(*session, "people", true);
         OpenTable(*other_session, "people");
       }},
      {"the same, from the session holding it", 10810,
       [&] {
         auto exclusive = OpenTable(*session, "people", true);
         OpenTable(*session, "people");
       }},
      {"emptying a table a foreign key deletes through", 11493,
       [&] {
         // P refers to G with a cascading delete, so G may not be emptied as a whole. Its single
         // row has to be there after the refusal.
         EngineTestCursor emptier(*session, "G");
         file_.Database().GetTableData(emptier)->EmptyTable(&emptier);
       }},
      {"a physical record number one past the end", 10580,
       [&] {
         auto cursor = OpenTable(*session);
         // The table holds two records, so 3 is the first number out of range. Number 2 is tried
         // after the loop, which pins the limit from both sides.
         cursor->Table()->SetPhysicalRecNo(*cursor, 3);
       }},
  };
  for (const Case& c : cases) {
    ExpectRaises(c.code, c.act);
    EXPECT_EQ(People(*OpenTable(*session)), (std::vector<std::string>{"1=x", "2=y"})) << c.what;
    EXPECT_EQ(Ids(*session, "G"), std::vector<std::int64_t>{1}) << c.what;
  }
  // The last record is still reached by number.
  auto cursor = OpenTable(*session);
  cursor->Table()->SetPhysicalRecNo(*cursor, 2);
  EXPECT_EQ(cursor->Table()->GetPhysicalRecNo(*cursor), 2);
}

TEST_F(DiskTableTest, ATransactionsRowsAreSeenByOthersOnlyAfterCommit) {
  auto writer_session = Connect(file_.Database());
  auto reader_session = Connect(file_.Database());
  CreatePeople(*writer_session);
  auto writer = OpenTable(*writer_session);
  auto reader = OpenTable(*reader_session);
  InsertPerson(*writer, 1, "before");
  writer_session->StartTransaction();
  InsertPerson(*writer, 2, "inside");
  RenamePerson(*writer, 1, "changed");
  EXPECT_EQ(People(*writer), (std::vector<std::string>{"1=changed", "2=inside"}));
  // The writer sees its own insert and rename at once, while the reader still gets the state from
  // before the transaction. Row 1 was inserted before StartTransaction, so it was already visible
  // to both.
  EXPECT_EQ(People(*reader), std::vector<std::string>{"1=before"});
  writer_session->Commit(false);
  EXPECT_EQ(People(*reader), (std::vector<std::string>{"1=changed", "2=inside"}));
  writer_session->StartTransaction();
  InsertPerson(*writer, 3, "rolled back");
  writer_session->Rollback();
  // The rollback takes away row 3 only. The changes committed just before stay, for the writer as
  // well as for the reader.
  EXPECT_EQ(People(*writer), (std::vector<std::string>{"1=changed", "2=inside"}));
  EXPECT_EQ(People(*reader), (std::vector<std::string>{"1=changed", "2=inside"}));
}

TEST_F(DiskTableTest, BulkOperationsRespectAnotherSessionsRecordLock) {
  auto owner_session = Connect(file_.Database());
  auto bulk_session = Connect(file_.Database());
  CreatePeople(*owner_session);
  auto owner = OpenTable(*owner_session);
  for (int id = 1; id <= 5; ++id) InsertPerson(*owner, id, "p");
  ASSERT_TRUE(GoToPerson(*owner, 3));
  owner->Table()->LockRecord(*owner);  // an edit in progress
  auto bulk = OpenTable(*bulk_session);
  // The delete covers all five rows and the locked one has ID 3, so others could have gone before
  // the lock was met. The count of 5 below shows that a refused bulk delete takes no row at all.
  ExpectRaises(10562, [&] { bulk->DeleteRecords(); });
  TQBXVariant value;
  value.SetAsString("all");
  ExpectRaises(10562, [&] { bulk->UpdateRecords({"NAME"}, 0, {&value}); });
  EXPECT_EQ(bulk->GetRecordCount(), 5);
  EXPECT_EQ(People(*bulk).size(), 5u);
  owner->Table()->CancelEdit(*owner, false);
  bulk->DeleteRecords();
  EXPECT_EQ(bulk->GetRecordCount(), 0);
}

// A bulk change over the whole table walks the stored rows: rows deleted
// across several pages leave gaps and emptied pages it must step over.
TEST_F(DiskTableTest, AWholeTableBulkChangeReachesEveryStoredRowAndNoOther) {
  for (const bool in_transaction : {false, true}) {
    SCOPED_TRACE(in_transaction ? "inside a transaction" : "outside a transaction");
    auto session = Connect(file_.Database());
    // Both passes work in the same database file, and the first one leaves its table behind,
    // empty, so the second needs a name of its own.
    const std::string table = in_transaction ? "people_t" : "people";
    CreatePeople(*session, table);
    auto cursor = OpenTable(*session, table);
    for (int id = 1; id <= 300; ++id) InsertPerson(*cursor, id, "p");
    // This removes 1 to 120, 201 to 260, and the single rows 150 and 299: 182 rows in all, so 118
    // remain. The long runs empty whole stretches of the table, while the single ones leave a gap
    // between rows that stay.
    cursor->SetFilter("ID <= 120 OR (ID > 200 AND ID <= 260) OR ID = 150 OR ID = 299", false,
                      false);
    cursor->DeleteRecords();
    // The filter has to go before the update, which would otherwise be limited to rows that were
    // just deleted.
    cursor->ClearFilter();
    // Only the update runs inside the transaction. The deletes before and after it are outside in
    // both passes.
    if (in_transaction) session->StartTransaction();
    TQBXVariant value;
    value.SetAsString("kept");
    cursor->UpdateRecords({"NAME"}, 0, {&value});
    if (in_transaction) session->Commit(false);
    std::vector<std::string> expected;
    for (int id = 121; id <= 300; ++id) {
      if ((id <= 200 || id > 260) && id != 150 && id != 299) {
        expected.push_back(std::to_string(id) + "=kept");
      }
    }
    EXPECT_EQ(People(*cursor), expected);
    cursor->DeleteRecords();
    EXPECT_EQ(cursor->GetRecordCount(), 0);
  }
}

TEST_F(DiskTableTest, CancellingAnEditOnAnotherSessionsRecordKeepsEveryLock) {
  auto owner_session = Connect(file_.Database());
  auto other_session = Connect(file_.Database());
  auto bulk_session = Connect(file_.Database());
  CreatePeople(*owner_session);
  auto owner = OpenTable(*owner_session);
  for (int id = 1; id <= 3; ++id) InsertPerson(*owner, id, "p");
  ASSERT_TRUE(GoToPerson(*owner, 3));
  owner->Table()->LockRecord(*owner);
  auto other = OpenTable(*other_session);
  auto bulk = OpenTable(*bulk_session);
  TQBXVariant value;
  value.SetAsString("all");
  // The filter narrows the bulk update to a single record, so a refusal proves that this very
  // record is still locked. The filter is cleared again for the next use of the cursor.
  const auto expect_held = [&](const char* filter) {
    SCOPED_TRACE(filter);
    bulk->SetFilter(filter, false, false);
    ExpectRaises(10562, [&] { bulk->UpdateRecords({"NAME"}, 0, {&value}); });
    bulk->ClearFilter();
  };
  // Without a record lock of its own, and then with one on another record.
  ASSERT_TRUE(GoToPerson(*other, 3));
  other->Table()->CancelEdit(*other, false);
  ASSERT_TRUE(GoToPerson(*other, 2));
  other->Table()->LockRecord(*other);
  ASSERT_TRUE(GoToPerson(*other, 3));
  // The other session now holds record 2 and cancels while standing on record 3, which belongs to
  // the owner. Neither lock may be released by that: not 3, because it is not this session's, and
  // not 2, because the cursor is not on it.
  other->Table()->CancelEdit(*other, false);
  expect_held("ID = 2");
  expect_held("ID = 3");
  // Each session now cancels on the record that it locked itself. Only after both have done so can
  // the update reach all three rows.
  owner->Table()->CancelEdit(*owner, false);
  ASSERT_TRUE(GoToPerson(*other, 2));
  other->Table()->CancelEdit(*other, false);
  bulk->UpdateRecords({"NAME"}, 0, {&value});
  EXPECT_EQ(People(*bulk), (std::vector<std::string>{"1=all", "2=all", "3=all"}));
}

TEST_F(DiskTableTest, AnEditRefusedWhileAnotherSessionChangesTheTableHoldsNothingAfter) {
  auto writer_session = Connect(file_.Database());
  auto editor_session = Connect(file_.Database());
  CreatePeople(*writer_session);
  auto writer = OpenTable(*writer_session);
  InsertPerson(*writer, 1, "p");
  InsertPerson(*writer, 2, "p");
  auto editor = OpenTable(*editor_session);
  ASSERT_TRUE(GoToPerson(*editor, 1));
  writer_session->StartTransaction();
  RenamePerson(*writer, 2, "w");  // the transaction now owns the table
  // The code differs from the 10562 of a locked record: here the transaction's hold on the table
  // is in the way, although record 1 itself was not touched by the writer.
  ExpectRaises(10552, [&] { editor->Table()->LockRecord(*editor); });
  writer_session->Commit(false);
  TQBXVariant value;
  value.SetAsString("all");
  // The update covers record 1 as well, so it would be refused if the failed attempt had left a
  // lock behind.
  writer->UpdateRecords({"NAME"}, 0, {&value});
  EXPECT_EQ(People(*writer), (std::vector<std::string>{"1=all", "2=all"}));
  ASSERT_TRUE(GoToPerson(*editor, 1));
  editor->Table()->LockRecord(*editor);
  // The counterpart: once the editor does get its lock, the same update is refused. This shows
  // that the update above really would have noticed a lock left over.
  ExpectRaises(10562, [&] { writer->UpdateRecords({"NAME"}, 0, {&value}); });
  editor->Table()->CancelEdit(*editor, false);
}

TEST_F(DiskTableTest, ALocateReadsNothingBeforeItHoldsTheSharedLock) {
  auto writer_session = Connect(file_.Database());
  auto reader_session = Connect(file_.Database());
  CreatePeople(*writer_session);
  auto writer = OpenTable(*writer_session);
  InsertPerson(*writer, 1, "one");
  auto reader = OpenTable(*reader_session);
  TQBXVariant id;
  id.SetAsInteger(1);
  TQBXVariant name;
  name.SetAsString("one");
  // By the unique key (its index entry and its row must be one state) and
  // by a field no index leads.
  const struct {
    const char* field;
    const TQBXVariant* value;
  } kLocates[] = {{"ID", &id}, {"NAME", &name}};
  TQBXTableData& table = *writer->Table();
  // The lock is taken on the table directly and in the name of the writer's session, so the
  // session ID has to be set first. This holds the table as a change would, without changing a
  // row.
  table.CurrentSessionID = writer_session->SessionID;
  ASSERT_TRUE(table.LockReadWrite());  // a change of the writer's under way
  for (const auto& locate : kLocates) {
    SCOPED_TRACE(locate.field);
    ExpectRaises(11281, [&] { reader->Locate(locate.field, {locate.value}, false, false); });
  }
  // The session is set once more because the reader's attempts came in between, and the lock has
  // to be given back in the name of the session that took it.
  table.CurrentSessionID = writer_session->SessionID;
  ASSERT_TRUE(table.UnlockReadWrite());
  for (const auto& locate : kLocates) {
    SCOPED_TRACE(locate.field);
    // The same two locates succeed once the lock is gone, so it was the lock that refused them
    // before, not the field or the value.
    ASSERT_TRUE(reader->Locate(locate.field, {locate.value}, false, false));
    EXPECT_EQ(reader->Int("ID"), 1);
  }
}

}  // namespace
}  // namespace qbx
