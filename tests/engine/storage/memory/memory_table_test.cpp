// Memory table records through cursors: insert, read, update and delete with
// B-tree indexes, record-set upkeep, the cursor's move after a delete, bulk
// delete and update, slots and record numbers, autoincrement values, and the
// table-level refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/values/variant.h"
#include "tests/engine/support/memory_table_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::memory_testing {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using testing_support::Raised;
using testing_support::RaisedCode;
using testing_support::RaisedError;

// Fixture for tests that follow records through indexes. Its sample rows have IDs, names and
// scores that each sort differently, so an index that misses a change shows up as a wrong ID
// order.
class MemoryTableRecordsTest : public MemoryTableTest {
 protected:
  // Table T with the three indexes and records 1..5: "e", "c", "a", "d", "b"
  // scoring 30, 10, 50, 20, 40.
  std::unique_ptr<EngineTestCursor> CreateIndexedTable() {
    auto cursor = CreateEmptyIndexedTable(false);
    // By name the IDs run 3, 5, 2, 4, 1 and by falling score 3, 5, 1, 4, 2. The tests below rely
    // on these orders, so changing a value here changes their expected lists.
    const char* names[] = {"e", "c", "a", "d", "b"};
    const std::int64_t scores[] = {30, 10, 50, 20, 40};
    for (int i = 0; i < 5; ++i) Insert(*cursor, i + 1, names[i], scores[i]);
    return cursor;
  }
  // Table T with the three indexes, empty; with_blob adds the BLOB field Data.
  std::unique_ptr<EngineTestCursor> CreateEmptyIndexedTable(bool with_blob) {
    // The layout only points to these definitions, so they must stay alive until CreateTable
    // returns.
    TQBXIndexDefs indexes;
    MakeThreeIndexes(indexes);
    TableLayout layout;
    layout.indexes = &indexes;
    layout.with_blob = with_blob;
    return CreateTable("T", layout);
  }

  // Moves the cursor to the record of that ID (storage order).
  static void GoTo(EngineTestCursor& cursor, std::int64_t id) {
    // ASSERT_TRUE returns from the function it stands in, which is why the helper returns void. A
    // failure is recorded, but the calling test runs on.
    ASSERT_TRUE(cursor.ScanTo("ID", id)) << "no record " << id;
  }

  // Changes the record the cursor stands on, so GoTo comes first. PostRecord takes false for a
  // change to an existing record and true after BeginInsert. The ID stays as it was, which keeps
  // the record findable by GoTo.
  static void Edit(EngineTestCursor& cursor, const std::string& name, std::int64_t score) {
    cursor.Edit();
    cursor.SetText("Name", name);
    cursor.SetInt("Score", score);
    cursor.PostRecord(false);
    ASSERT_EQ(cursor.Status, kCursorStatusOk);
  }
};

// Walks one table through an insert, an update and a delete and compares every index after each
// step. IDsBy with an empty index name gives storage order.
TEST_F(MemoryTableRecordsTest, EveryIndexFollowsInsertUpdateAndDelete) {
  auto cursor = CreateIndexedTable();
  EXPECT_THAT(IDsBy(*cursor, ""), ElementsAre(1, 2, 3, 4, 5));
  EXPECT_THAT(IDsBy(*cursor, "ByID"), ElementsAre(1, 2, 3, 4, 5));
  EXPECT_THAT(IDsBy(*cursor, "ByName"), ElementsAre(3, 5, 2, 4, 1));
  EXPECT_THAT(IDsBy(*cursor, "ByScore"), ElementsAre(3, 5, 1, 4, 2));

  GoTo(*cursor, 3);
  // Record 3 had the first key in both ByName ("a") and ByScore (50, falling). With "z" and 0 it
  // must go last in both, so an old key left behind or a new one not added would show. In storage
  // order it keeps its place, the third row.
  Edit(*cursor, "z", 0);
  EXPECT_THAT(IDsBy(*cursor, "ByName"), ElementsAre(5, 2, 4, 1, 3));
  EXPECT_THAT(IDsBy(*cursor, "ByScore"), ElementsAre(5, 1, 4, 2, 3));
  EXPECT_EQ(Rows(*cursor)[2], "3:z:0");

  GoTo(*cursor, 5);
  cursor->DeleteRecord();
  ASSERT_EQ(cursor->Status, kCursorStatusOk);
  EXPECT_THAT(IDsBy(*cursor, ""), ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(IDsBy(*cursor, "ByName"), ElementsAre(2, 4, 1, 3));
  EXPECT_THAT(IDsBy(*cursor, "ByScore"), ElementsAre(1, 4, 2, 3));
  EXPECT_EQ(cursor->GetRecordCount(), 4);

  // A second cursor on the same table sees the same keys.
  auto other = OpenCursor("T");
  EXPECT_THAT(IDsBy(*other, "ByName"), ElementsAre(2, 4, 1, 3));
}

TEST_F(MemoryTableRecordsTest, AnIndexAddedLaterCoversTheStoredRecords) {
  auto cursor = CreateTable("T");
  InsertNumbered(*cursor, 4);
  // The record is deleted before the index exists, so the build has to pass over a freed slot.
  // Scores left are 10, 30 and 40, which fall in the order 4, 3, 1.
  GoTo(*cursor, 2);
  cursor->DeleteRecord();
  cursor->CloseTable();
  auto adding = OpenCursor("T");
  TQBXIndexDef index;
  index.Name = "ByScoreDown";
  // The true asks for falling order. Record 9 with score 35 then lands between 40 and 30, which
  // shows that the new index is also kept up by later inserts.
  index.Columns.push_back({"Score", true, false});
  adding->AddIndex(index);
  EXPECT_THAT(IDsBy(*adding, "ByScoreDown"), ElementsAre(4, 3, 1));
  Insert(*adding, 9, "x", 35);
  EXPECT_THAT(IDsBy(*adding, "ByScoreDown"), ElementsAre(4, 9, 3, 1));
}

// A key index over keys that already repeat is refused with its constraint's
// error; the failed build leaves no definition, no key check and no page
// change pending, so the next index is built over clean state.
TEST_F(MemoryTableRecordsTest, AKeyIndexOverRepeatedKeysIsRefusedAndLeavesNothingPending) {
  auto cursor = CreateTable("T");
  // Enough records for a tree of several pages; the repeat comes last.
  InsertNumbered(*cursor, 400);
  // InsertNumbered gives record n the score n * 10, so record 400 already holds 4000. Scores 10 to
  // 4000 are distinct until this record, and the build fails only after most of its work is done.
  Insert(*cursor, 401, "n401", 4000);
  struct Case {
    const char* name;
    bool primary;
    std::int32_t code;
  };
  // Both kinds of key meet the same repeated score but raise different codes: 30320 for a unique
  // key and 30319 for a primary key.
  const Case cases[] = {{"UScore", false, 30320}, {"PScore", true, 30319}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQBXIndexDef index;
    index.Name = c.name;
    index.Unique = !c.primary;
    index.Primary = c.primary;
    index.Columns.push_back({"Score", false, false});
    const RaisedError raised = Raised([&] { cursor->AddIndex(index); });
    EXPECT_EQ(raised.code, c.code);
    EXPECT_NE(raised.message.find(std::string("'") + c.name + "'"), std::string::npos)
        << raised.message;
    EXPECT_EQ(Table(*cursor).IndexDefs().GetCount(), 0);
    // A count of zero for this cursor's session shows that pages the failed build had changed are
    // no longer waiting to be written.
    EXPECT_EQ(Table(*cursor).GetPageManager()->SessionPageCount(CursorSessionID(*cursor)), 0u);

    // ID has no repeats, so this build must succeed. It covers all 401 records in falling order,
    // hence 401 at the front.
    TQBXIndexDef by_id;
    by_id.Name = "ByID";
    by_id.Unique = true;
    by_id.Columns.push_back({"ID", true, false});
    cursor->AddIndex(by_id);
    EXPECT_EQ(IDsBy(*cursor, "ByID").size(), 401u);
    EXPECT_EQ(IDsBy(*cursor, "ByID").front(), 401);
    // Only the new index's key is checked: the repeated score is taken again.
    Insert(*cursor, 402, "n402", 4000);
    // Both cases run on the same table, so the index and record 402 are removed again. Otherwise
    // the second pass would find an extra definition and 402 records instead of 401.
    cursor->DeleteIndex("ByID");
    GoTo(*cursor, 402);
    cursor->DeleteRecord();
    ASSERT_EQ(cursor->Status, kCursorStatusOk);
  }
}

TEST_F(MemoryTableRecordsTest, DeleteMovesToTheNextRecordElseThePriorElseBOF) {
  auto cursor = CreateTable("T");
  InsertNumbered(*cursor, 3);
  // Starts in the middle of three records so that the deletes meet each case in turn: from 2 to
  // the next record 3, from 3 back to 1, and from 1 to an empty table with the cursor at BOF.
  GoTo(*cursor, 2);
  cursor->DeleteRecord();
  EXPECT_EQ(Row(*cursor), "3:n3:30") << "the next record, without another read";
  cursor->DeleteRecord();
  EXPECT_EQ(Row(*cursor), "1:n1:10") << "no next record: the prior one";
  cursor->DeleteRecord();
  EXPECT_TRUE(cursor->AtBOF);
  EXPECT_EQ(cursor->GetRecord(kGetNext), kGetRecordEOF);
}

TEST_F(MemoryTableRecordsTest, DeleteMovesToTheNextRecordInIndexOrder) {
  auto cursor = CreateIndexedTable();
  cursor->SetIndexName("ByName");
  cursor->SetBOF();
  ASSERT_EQ(cursor->GetRecord(kGetNext), kGetRecordOk);  // "a", ID 3
  // The next record is the next key, not the next slot: "b" is ID 5, while storage order would
  // give ID 4. The GetNext after it must return "c", so the move neither skips nor repeats a
  // record.
  cursor->DeleteRecord();
  EXPECT_EQ(cursor->Int("ID"), 5);  // "b"
  EXPECT_EQ(cursor->GetRecord(kGetNext), kGetRecordOk);
  EXPECT_EQ(cursor->Int("ID"), 2);  // "c"
}

TEST_F(MemoryTableRecordsTest, AFilteredCursorsRecordSetFollowsItsChanges) {
  auto cursor = CreateIndexedTable();
  cursor->SetIndexName("ByScore");
  cursor->SetFilter("Score >= 30", false, false);
  // Scores 30, 50 and 40 match, which are IDs 1, 3 and 5. Counting under a filter builds the
  // record set, so the changes below act on a set that already exists.
  EXPECT_EQ(cursor->GetRecordCount(), 3);
  ASSERT_TRUE(cursor->RecordSet->IsValid());

  Insert(*cursor, 6, "f", 45);  // matches: joins the set in key order
  EXPECT_EQ(cursor->RecordSet->GetCount(), 4);
  EXPECT_THAT(cursor->Column("ID"), ElementsAre(3, 6, 5, 1));

  GoTo(*cursor, 6);
  Edit(*cursor, "f", 5);  // no longer matches: leaves the set
  EXPECT_EQ(cursor->RecordSet->GetCount(), 3);

  GoTo(*cursor, 5);
  cursor->DeleteRecord();
  EXPECT_EQ(cursor->RecordSet->GetCount(), 2);
  EXPECT_THAT(cursor->Column("ID"), ElementsAre(3, 1));

  Insert(*cursor, 7, "g", 1);  // does not match: the set stays
  EXPECT_EQ(cursor->RecordSet->GetCount(), 2);
  // The table's own count ignores the filter: five records, two inserts and one delete leave six,
  // while the set holds two.
  EXPECT_EQ(Table(*cursor).GetTableRecordCount(), 6);
}

TEST_F(MemoryTableRecordsTest, UpdatingARecordThatIsGoneIsRefusedAndLeavesTheIndexes) {
  auto cursor = CreateIndexedTable();
  // Both cursors stand on record 2 before one of them deletes it, so the first one edits a record
  // that no longer exists.
  GoTo(*cursor, 2);
  auto other = OpenCursor("T");
  GoTo(*other, 2);
  other->DeleteRecord();
  cursor->Edit();
  cursor->SetText("Name", "q");
  cursor->PostRecord(false);
  // The refusal comes back as a status, not as an exception. The name index must hold neither the
  // deleted "c" nor the "q" that was never stored.
  EXPECT_EQ(cursor->Status, kCursorStatusUpdateFailed);
  EXPECT_THAT(IDsBy(*cursor, "ByName"), ElementsAre(3, 5, 4, 1));
}

// A memory table that cannot grow refuses the record, keeps what it holds
// and says why, so the statement that reports it names the memory limit.
TEST_F(MemoryTableRecordsTest, ARecordTheMemoryLimitLeavesNoRoomForIsRefusedWithTheReason) {
  auto cursor = CreateTable("T");
  Insert(*cursor, 1, "kept", 1);
  // The limit is set relative to what is in use now, leaving 4096 bytes of room, so the test does
  // not depend on what was allocated before it.
  MemoryManager().SetLimit(static_cast<std::uint32_t>(MemoryManager().BytesInUse() + 4096));
  // Counts the record already kept and then each successful post, so it must equal the record
  // count at the end. The bound of 1000000 ends the loop if the limit never takes effect.
  std::int64_t stored = 1;
  while (stored < 1000000) {
    cursor->BeginInsert();
    cursor->SetInt("ID", stored + 1);
    cursor->SetText("Name", "x");
    cursor->SetInt("Score", 0);
    cursor->PostRecord(true);
    if (cursor->Status != kCursorStatusOk) break;
    ++stored;
  }
  // The limit is lifted before the checks, since the checks themselves and the tests that follow
  // need memory from the same manager.
  MemoryManager().SetLimit(0);

  EXPECT_EQ(cursor->Status, kCursorStatusInsertFailed);
  EXPECT_NE(cursor->ErrorText.find("Memory limit exceeded"), std::string::npos) << cursor->ErrorText;
  EXPECT_EQ(cursor->GetRecordCount(), stored);
}

TEST_F(MemoryTableRecordsTest, DeleteRecordsOfTheWholeTableEmptiesStoreIndexesAndBlobs) {
  auto cursor = CreateEmptyIndexedTable(true);
  std::vector<std::uint32_t> handles;
  for (int i = 1; i <= 3; ++i) {
    Insert(*cursor, i, "n", i, std::string(200, static_cast<char>('a' + i)));
    // The handle is read while the cursor is still on the record just inserted. Once the records
    // are gone it is the only way to ask whether the block was freed.
    handles.push_back(DataHandle(*cursor));
  }
  cursor->DeleteRecords();
  EXPECT_TRUE(cursor->AtBOF);
  EXPECT_EQ(Table(*cursor).GetTableRecordCount(), 0);
  EXPECT_EQ(Store(*cursor).Capacity(), 0);
  for (std::uint32_t handle : handles) EXPECT_FALSE(BlockAlive(handle));
  EXPECT_TRUE(IDsBy(*cursor, "ByName").empty());
  Insert(*cursor, 8, "again", 1);
  EXPECT_THAT(IDsBy(*cursor, "ByScore"), ElementsAre(8));
}

TEST_F(MemoryTableRecordsTest, DeleteRecordsOfAFilteredCursorDeletesOnlyWhatItSees) {
  auto cursor = CreateEmptyIndexedTable(true);
  std::vector<std::uint32_t> handles;
  for (int i = 1; i <= 4; ++i) {
    Insert(*cursor, i, "n" + std::to_string(i), i * 10, "value " + std::to_string(i));
    handles.push_back(DataHandle(*cursor));
  }
  // Scores are 10, 20, 30 and 40. The comparison is strict, so record 2 with exactly 20 stays, and
  // only records 3 and 4 and their blocks may go.
  cursor->SetFilter("Score > 20", false, false);
  ASSERT_EQ(cursor->GetRecordCount(), 2);
  cursor->DeleteRecords();
  EXPECT_TRUE(cursor->AtBOF);
  cursor->ClearFilter();
  EXPECT_THAT(Rows(*cursor), ElementsAre("1:n1:10:value 1", "2:n2:20:value 2"));
  EXPECT_THAT(IDsBy(*cursor, "ByScore"), ElementsAre(2, 1));
  EXPECT_TRUE(BlockAlive(handles[0]));
  EXPECT_TRUE(BlockAlive(handles[1]));
  EXPECT_FALSE(BlockAlive(handles[2]));
  EXPECT_FALSE(BlockAlive(handles[3]));
}

TEST_F(MemoryTableRecordsTest, UpdateRecordsSetsTheFieldsOfWhatTheCursorSees) {
  auto cursor = CreateIndexedTable();
  cursor->SetFilter("Score < 30", false, false);
  ASSERT_EQ(cursor->GetRecordCount(), 2);  // builds the record set the update walks
  TQBXVariant name;
  name.SetAsString("low");
  TQBXVariant score;
  score.SetAsLargeInt(99);
  // Names and values pair up by position, and the values are passed as pointers to the variants
  // above. The update changes the filtered field itself: record 2 stops matching once its score is
  // 99, yet record 4 must still be reached.
  cursor->UpdateRecords({"Name", "Score"}, 0, {&name, &score});
  cursor->ClearFilter();
  EXPECT_THAT(Rows(*cursor), ElementsAre("1:e:30", "2:low:99", "3:a:50", "4:low:99", "5:b:40"));
  // Records 2 and 4 now share the score 99, and the test leaves their order open. The other scores
  // fall as 50, 40, 30, giving 3, 5, 1.
  EXPECT_THAT(IDsBy(*cursor, "ByScore"), ElementsAre(AnyOf(2, 4), AnyOf(2, 4), 3, 5, 1));
}

// --- slots and record numbers -----------------------------------------------------------

TEST_F(MemoryTableTest, ThousandAndOneInsertsWithStepThousandLeaveCapacityTwoThousand) {
  TableLayout layout;
  layout.allocation_step = 1000;
  auto cursor = CreateTable("T", layout);
  // The first 1000 records fill the first step exactly. The last one needs a slot, and the store
  // grows by a whole step, from 1000 to 2000.
  InsertNumbered(*cursor, 1001);
  EXPECT_EQ(Store(*cursor).Capacity(), 2000);
  EXPECT_EQ(cursor->GetRecordCount(), 1001);
}

TEST_F(MemoryTableTest, OnlyTheHighestFreedSlotIsTakenAgain) {
  auto cursor = CreateTable("T");
  InsertNumbered(*cursor, 4);  // slots 0..3
  cursor->SetRecNo(4);
  cursor->DeleteRecord();      // slot 3
  Insert(*cursor, 5, "e", 0);
  // The unary plus passes the field's value as a temporary, so the test macro does not bind a
  // reference to the field itself.
  EXPECT_EQ(+cursor->RecordID.PageNo, 3);
  cursor->SetRecNo(2);
  cursor->DeleteRecord();      // slot 1, below occupied slots
  Insert(*cursor, 6, "f", 0);
  EXPECT_EQ(+cursor->RecordID.PageNo, 4);
  EXPECT_TRUE(Store(*cursor).IsSlotFree(1));
}

TEST_F(MemoryTableTest, RecordNumbersSkipADeletedSlot) {
  auto cursor = CreateTable("T");
  InsertNumbered(*cursor, 10);  // slots 0..9
  cursor->SetRecNo(3);
  ASSERT_EQ(+cursor->RecordID.PageNo, 2);
  cursor->DeleteRecord();
  // Slots 0, 1, 3, 4 and 5 are the first five occupied ones, so record number 5 is slot 5. IDs are
  // the slot plus one, hence ID 6.
  cursor->SetRecNo(5);
  EXPECT_EQ(+cursor->RecordID.PageNo, 5);
  cursor->GetRecord(kGetCurrent);
  EXPECT_EQ(cursor->Int("ID"), 6);
  EXPECT_EQ(cursor->GetRecNo(), 5);
  cursor->SetRecNo(100);  // beyond the count: the last record
  EXPECT_EQ(+cursor->RecordID.PageNo, 9);
  EXPECT_EQ(cursor->GetRecNo(), 9);
}

TEST_F(MemoryTableTest, PositionsAreSlotNumbers) {
  auto cursor = CreateTable("T");
  InsertNumbered(*cursor, 3);
  cursor->SetRecNo(3);
  cursor->DeleteRecord();
  TQBXMemoryTableData& table = Table(*cursor);
  EXPECT_EQ(table.GetRecordIDSpace(), 2);  // highest occupied slot 1, plus 1
  EXPECT_EQ(table.RecordIDFromPosition(TQBXRecordID{7, 0}), 7);
  // Only the low 32 bits of a record ID become the slot, so the 5 in the high half is dropped and
  // 9 remains.
  const TQBXRecordID position = table.PositionFromRecordID((std::int64_t{5} << 32) | 9);
  EXPECT_EQ(+position.PageNo, 9);
  EXPECT_EQ(+position.PageItemNo, 0);
  EXPECT_EQ(table.ComparePositions(TQBXRecordID{2, 5}, TQBXRecordID{3, 0}), -1);
  // The order depends on PageNo alone; PageItemNo 5 against 0 makes no difference.
  EXPECT_EQ(table.ComparePositions(TQBXRecordID{3, 5}, TQBXRecordID{3, 0}), 0);
  EXPECT_EQ(table.ComparePositions(TQBXRecordID{4, 0}, TQBXRecordID{3, 9}), 1);
}

// --- autoincrement ------------------------------------------------------------------

TEST_F(MemoryTableTest, AutoIncrementValuesFollowTheSequence) {
  TQBXFieldDefs fields;
  engine_testing::AddField(fields, "ID", kAdvAutoIncInteger);
  engine_testing::AddField(fields, "Name", kAdvChar, 10);
  fields.CalcFieldOffsets();
  TQBXIndexDefs indexes;
  TQBXConstraintDefs constraints;
  auto cursor = NewCursor("A");
  cursor->CreateTable(fields, indexes, constraints);
  cursor->Open();
  for (const char* text : {"x", "y"}) {
    cursor->BeginInsert();
    cursor->SetText("Name", text);
    cursor->PostRecord(true);
  }
  EXPECT_EQ(cursor->GetLastAutoIncValue(0), 2);
  // The value set counts as the last one used, so the next insert gets 101, not 100.
  cursor->SetAutoIncValue(0, 100);
  cursor->BeginInsert();
  cursor->SetText("Name", "z");
  cursor->PostRecord(true);
  EXPECT_EQ(cursor->Int("ID"), 101);
  EXPECT_EQ(cursor->GetLastAutoIncValue(0), 101);
  EXPECT_EQ(cursor->GetLastAutoIncValue(1), 0) << "a field without a sequence";
  // The table has fields 0 and 1 only. Reading or setting a field number past them raises, unlike
  // field 1, which exists but has no sequence and reads as 0.
  EXPECT_EQ(RaisedCode([&] { cursor->GetLastAutoIncValue(2); }), 30335);
  EXPECT_EQ(RaisedCode([&] { cursor->SetAutoIncValue(2, 5); }), 10575);
}

// --- the table as a whole --------------------------------------------------------------

TEST_F(MemoryTableTest, RenamingOntoAnExistingTableIsRefused) {
  CreateTable("A")->CloseTable();
  CreateTable("B")->CloseTable();
  auto cursor = NewCursor("A");
  // The name "b" collides with table "B", so names are compared without regard to case. The
  // message quotes the new name as it was given. The refused call leaves the table able to take
  // the free name "C".
  EXPECT_EQ(Raised([&] { cursor->RenameTable("b"); }),
            (RaisedError{11491, "Cannot rename table 'A' to 'b' - table with such name already exists"
                         " - Native error: 11491"}));
  cursor->RenameTable("C");
  EXPECT_TRUE(database_.TableExists("C"));
  EXPECT_FALSE(database_.TableExists("A"));
}

TEST_F(MemoryTableTest, EmptyingIsRefusedWhileAForeignKeyDeletesWithThisTable) {
  engine_testing::ScopedTestCursorFactory factory;
  TQBXIndexDefs parent_indexes;
  AddIndexDef(parent_indexes, "PK", "ID", false, true);
  TableLayout parent_layout;
  parent_layout.indexes = &parent_indexes;
  CreateTable("Parent", parent_layout)->CloseTable();
  auto child = CreateTable("Child");
  TQBXConstraintDefForeignKey key;
  key.Name = "FK";
  key.Reference1.Name = "Parent";
  key.Columns.push_back({"Score", 0});
  // The delete rule is what the refusal names: emptying the parent would delete rows that a
  // cascading key has to follow.
  key.DeleteRule = kRuleCascade;
  key.UpdateRule = kRuleNoAction;
  child->Exclusive = true;
  child->AddForeignKey(key);
  child->CloseTable();

  // Both cursors are closed by now, so an open cursor, which raises 10072 in the test below,
  // cannot be the cause of this refusal.
  TQBXTableData* table = database_.FindTableByName("Parent");
  EXPECT_EQ(Raised([&] { table->EmptyTable(nullptr); }),
            (RaisedError{11494, "Cannot empty table 'Parent' - foreign key(s) with delete action referencing "
                         "this table exists - Native error: 11494"}));
}

TEST_F(MemoryTableRecordsTest, EmptyingNeedsNoCursorThenClearsRecordsIndexesAndBlobs) {
  auto cursor = CreateEmptyIndexedTable(true);
  Insert(*cursor, 1, "a", 1, "blob");
  const std::uint32_t handle = DataHandle(*cursor);
  // The reference stays usable after the cursor closes, because the database keeps a memory table
  // that has no cursors.
  TQBXMemoryTableData& table = Table(*cursor);
  EXPECT_EQ(RaisedCode([&] { table.EmptyTable(nullptr); }), 10072);
  cursor->CloseTable();
  table.EmptyTable(nullptr);
  EXPECT_FALSE(BlockAlive(handle));
  auto reopened = OpenCursor("T");
  EXPECT_EQ(reopened->GetRecordCount(), 0);
  EXPECT_TRUE(IDsBy(*reopened, "ByID").empty());
  Insert(*reopened, 2, "b", 2);
  EXPECT_THAT(IDsBy(*reopened, "ByName"), ElementsAre(2));
}

TEST_F(MemoryTableTest, DeletingTheTableFreesItUnlessCursorsKeepIt) {
  CreateTable("Gone")->CloseTable();
  NewCursor("Gone")->DeleteTable(false);
  EXPECT_EQ(database_.FindTableByName("Gone"), nullptr);

  auto cursor = CreateTable("Kept");
  TQBXTableData* table = cursor->Table();
  EXPECT_EQ(RaisedCode([&] { table->DeleteTable(&session_, {}); }), 20017);
  // Ignoring cursors lets the call pass, but the table object must outlive it, since the open
  // cursor still uses it. The database therefore still returns the same pointer.
  table->DeleteTable(&session_, {.ignore_cursors = true});
  EXPECT_EQ(database_.FindTableByName("Kept"), table);
}

TEST_F(MemoryTableTest, ClosingTheLastCursorKeepsTheTable) {
  auto cursor = CreateTable("T");
  InsertNumbered(*cursor, 2);
  cursor->CloseTable();
  EXPECT_EQ(OpenCursor("T")->GetRecordCount(), 2);
}

TEST_F(MemoryTableTest, CreatingWithoutFieldsIsRefused) {
  // The table is made directly, without a cursor, so the empty field list is the only thing
  // CreateTable can object to here.
  TQBXMemoryTableData table(&database_, 10, "T");
  TQBXFieldDefs fields;
  TQBXIndexDefs indexes;
  TQBXConstraintDefs constraints;
  EXPECT_EQ(RaisedCode([&] { table.CreateTable(nullptr, fields, indexes, constraints); }), 10025);
}

TEST_F(MemoryTableTest, OperationsNeedingTheStoreRaiseTheirCodeWithoutOne) {
  // CreateTable is never called on this table, so it has no record store. Each operation has its
  // own code, which tells the caller which one was tried.
  TQBXMemoryTableData table(&database_, 10, "T");
  EngineTestCursor cursor(session_, "T");
  std::uint8_t buffer[16] = {};
  // With a buffer in place, a missing one (codes 10018 and 10017 in the next test) cannot be what
  // insert and update complain about.
  cursor.RecordBuffer = buffer;
  const std::vector<std::pair<std::function<void()>, std::int32_t>> cases = {
      {[&] { table.GetTableRecordCount(); }, 10009},
      {[&] { table.InsertRecord(cursor); }, 10010},
      {[&] { table.DeleteRecord(cursor); }, 10013},
      {[&] { table.UpdateRecord(cursor); }, 10014},
      {[&] { table.GetPhysicalRecNo(cursor); }, 10033},
      {[&] { table.SetPhysicalRecNo(cursor, 1); }, 10074},
      {[&] { table.DeleteRecords(cursor); }, 11312},
      {[&] { table.UpdateRecords(cursor, {}, {}, false); }, 11450},
      {[&] { table.LoadFromStream(nullptr, *std::make_unique<TQBXMemoryStream>()); }, 11607},
  };
  for (const auto& [call, code] : cases) EXPECT_EQ(RaisedCode(call), code);
}

TEST_F(MemoryTableTest, InsertAndUpdateNeedARecordBuffer) {
  auto cursor = CreateTable("T");
  InsertNumbered(*cursor, 1);
  // The table is open and holds a record, so only the missing buffer is left to refuse. Insert and
  // update report it with different codes.
  cursor->RecordBuffer = nullptr;
  EXPECT_EQ(RaisedCode([&] { Table(*cursor).InsertRecord(*cursor); }), 10018);
  EXPECT_EQ(RaisedCode([&] { Table(*cursor).UpdateRecord(*cursor); }), 10017);
}

// --- the process's memory database ------------------------------------------------------

TEST(MemoryDatabase, IsListedOnceAndGivesEverySessionIDZero) {
  TQBXMemoryDatabaseData& database = MemoryDatabase();
  EXPECT_EQ(&database, &MemoryDatabase());
  EXPECT_EQ(database.DatabaseName(), "MEMORY");
  EXPECT_TRUE(DatabaseDataList().Contains(&database));
  EngineTestSession first(database);
  EngineTestSession second(database);
  EXPECT_EQ(first.SessionID, 0);
  EXPECT_EQ(second.SessionID, 0);
}

TEST(MemoryDatabase, MakesMemoryTablesWithTheCursorsStepAndName) {
  // A database object of its own, so the table made here does not end up in the process's shared
  // one.
  TQBXMemoryDatabaseData database;
  EngineTestSession session(database);
  EngineTestCursor cursor(session, "Made");
  cursor.MemoryTableAllocBy = 7;
  // The cast checks the concrete type behind the returned pointer. The table is entered in the
  // database as it is made, and the lookup at the end finds it by a name in another case.
  auto* table = dynamic_cast<TQBXMemoryTableData*>(database.CreateTableData(cursor));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->AllocationStep(), 7);
  EXPECT_EQ(table->TableName(), "Made");
  EXPECT_TRUE(table->MemoryTable);
  EXPECT_EQ(database.FindTableByName("made"), table);
}

}  // namespace
}  // namespace qbx::memory_testing
