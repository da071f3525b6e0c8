// Temporary tables through a cursor: appended records and their numbers,
// records that spill to disk and read back, refused changes, creation
// checks, the table object freeing itself, and indexes built and searched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/cursor/index.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/temporary_table_test_support.h"

namespace qbx {
namespace {

using temporary_testing::AddIndexDef;
using temporary_testing::EngineTestCursor;
using temporary_testing::MakeFields;
using temporary_testing::TemporaryTableTest;
using testing_support::RaisedCode;

// Each call gives the same object, and the list of databases finds it whatever the case of the
// name: "temp" finds "TEMP".
TEST(TemporaryDatabaseTest, OneListedTempDatabaseForTheProcess) {
  TQBXTemporaryDatabaseData& database = TemporaryDatabase();
  EXPECT_EQ(&TemporaryDatabase(), &database);
  EXPECT_EQ(database.DatabaseName(), "TEMP");
  EXPECT_EQ(DatabaseDataList().FindByName("temp"), &database);
}

// --- records and positions ------------------------------------------------------

TEST_F(TemporaryTableTest, FirstRecordIsRecordZeroAndRecordNumberOne) {
  auto cursor = CreateTable(false);
  for (std::int64_t id : {10, 20, 30}) Insert(*cursor, id, "n" + std::to_string(id));
  TQBXTemporaryTableData& table = Table(*cursor);

  cursor->First();
  EXPECT_EQ(cursor->Int("ID"), 10);
  // Two ways of counting meet here: the number inside a position starts at 0, while the record
  // numbers a cursor reports start at 1.
  EXPECT_EQ(TemporaryRecordNumber(cursor->RecordID), 0);
  EXPECT_TRUE(table.RecordExists(*cursor));
  EXPECT_EQ(table.TemporaryRecords()->GetRecNoByPosition(cursor->RecordID), 1);
  EXPECT_EQ(cursor->GetRecNo(), 1);
  EXPECT_EQ(cursor->GetRecordCount(), 3);

  struct Case {
    std::int64_t physical_rec_no;
    std::int64_t id;
  };
  // Physical record number 0 is taken as 1: both lead to ID 10, and both read back as 1.
  for (const Case& c : {Case{0, 10}, Case{1, 10}, Case{2, 20}, Case{3, 30}}) {
    cursor->SetRecNo(c.physical_rec_no == 3 ? 2 : 3);  // stand elsewhere first
    table.SetPhysicalRecNo(*cursor, c.physical_rec_no);
    ASSERT_EQ(table.GetRecord(*cursor, kGetCurrent), kGetRecordOk);
    EXPECT_EQ(cursor->Int("ID"), c.id) << "physical record number " << c.physical_rec_no;
    EXPECT_EQ(table.GetPhysicalRecNo(*cursor), c.physical_rec_no < 2 ? 1 : c.physical_rec_no);
  }
}

// The table stays empty, since converting and comparing positions needs no stored record.
TEST_F(TemporaryTableTest, PositionsAreRecordNumbersBeyondThirtyTwoBits) {
  auto cursor = CreateTable(false);
  TQBXTemporaryTableData& table = Table(*cursor);
  // Cut to 32 bits, this number would come back as 7.
  const std::int64_t high = (std::int64_t{1} << 40) + 7;
  EXPECT_EQ(table.RecordIDFromPosition(table.PositionFromRecordID(high)), high);
  const TQBXRecordID low = table.PositionFromRecordID(0xFFFFFFFF);
  // The two numbers are neighbours on either side of the 32-bit limit. Compared by their low 32
  // bits alone, 2^32 would count as 0 and sort before 0xFFFFFFFF.
  const TQBXRecordID above = table.PositionFromRecordID(std::int64_t{1} << 32);
  EXPECT_EQ(table.ComparePositions(low, above), -1);
  EXPECT_EQ(table.ComparePositions(above, low), 1);
  EXPECT_EQ(table.ComparePositions(above, above), 0);
}

// Quotas of records kept in memory: 0 spills every record, 3 spills all but three.
class TemporaryTableSpillTest : public TemporaryTableTest,
                                public ::testing::WithParamInterface<std::int32_t> {};

// Writes 25 records, far more than either quota, so the walk in each direction has to cover the
// spill file and, at a quota of 3, cross between file and memory.
TEST_P(TemporaryTableSpillTest, SpilledRecordsReadBackBothWays) {
  const std::int32_t quota = GetParam();
  auto cursor = CreateTable(false, quota);
  TQBXTemporaryRecordManager& store = *Table(*cursor).TemporaryRecords();
  ASSERT_EQ(store.Quota(), quota);
  std::vector<std::string> expected;
  for (std::int64_t id = 0; id < 25; ++id) {
    Insert(*cursor, id, "r" + std::to_string(id));
    expected.push_back(std::to_string(id) + ":r" + std::to_string(id));
  }
  // Memory is filled exactly to the quota and holds nothing at a quota of 0; the total count still
  // includes the spilled records.
  EXPECT_EQ(store.RecordsInMemory(), quota);
  EXPECT_TRUE(store.HasSpillFile());
  EXPECT_EQ(Table(*cursor).GetTableRecordCount(), 25);

  EXPECT_EQ(Rows(*cursor), expected);
  const std::vector<std::string> backwards(expected.rbegin(), expected.rend());
  EXPECT_EQ(Rows(*cursor, false), backwards);
}

TEST_P(TemporaryTableSpillTest, ReadingTheLastSpilledRecordWritesOutTheWaitingOne) {
  auto cursor = CreateTable(false, GetParam());
  TQBXTemporaryRecordManager& store = *Table(*cursor).TemporaryRecords();
  // Two records more than the quota means two go to the spill file. At a quota of 3 the IDs are 0
  // to 4, so record number 5 carries ID 4.
  for (std::int64_t id = 0; id < GetParam() + 2; ++id) Insert(*cursor, id, "w");
  // Without a waiting record the read below would have nothing to write out, and the test would
  // prove nothing.
  ASSERT_GT(store.WaitingRecords(), 0);

  cursor->SetRecNo(GetParam() + 2);
  ASSERT_EQ(cursor->GetRecord(kGetCurrent), kGetRecordOk);
  EXPECT_EQ(cursor->Int("ID"), GetParam() + 1);
  // The read itself empties the write buffer: afterwards no record is waiting, and the file holds
  // both spilled records in full.
  EXPECT_EQ(store.WaitingRecords(), 0);
  EXPECT_EQ(store.SpillFileSize(), 2 * store.RecordSize());
}

INSTANTIATE_TEST_SUITE_P(Quotas, TemporaryTableSpillTest, ::testing::Values(0, 3));

// Caps the engine's memory for a scope.
class MemoryLimitScope {
 public:
  // The limit is kept in 32 bits, so the sum passed in must stay below 4 GiB.
  explicit MemoryLimitScope(std::uint64_t bytes) {
    MemoryManager().SetLimit(static_cast<std::uint32_t>(bytes));
  }
  // A limit of 0 means none. The scope does not bring back an earlier limit, so scopes must not be
  // nested.
  ~MemoryLimitScope() { MemoryManager().SetLimit(0); }
  // A copy would lift the limit in its own destructor while the first scope is still meant to hold
  // it.
  MemoryLimitScope(const MemoryLimitScope&) = delete;
  MemoryLimitScope& operator=(const MemoryLimitScope&) = delete;
};

// The quota of 5000 keeps all the records in memory, so record 1001 needs the block to grow and
// cannot go to a spill file instead.
TEST_F(TemporaryTableTest, InsertTheStoreCannotTakeFailsWithoutRaising) {
  auto cursor = CreateTable(false, 5000);
  Insert(*cursor, 1, "kept");
  // The block grows 1000 records at a time; a limit just above what is in
  // use now refuses the next growth but not the small buffers around it.
  for (std::int64_t id = 2; id <= 1000; ++id) Insert(*cursor, id, "x");
  // The insert is begun and filled before the limit applies, so that storing the record is the
  // only step that can run short of memory.
  cursor->BeginInsert();
  cursor->SetInt("ID", 1001);
  cursor->SetText("Name", "refused");
  {
    MemoryLimitScope limit(MemoryManager().BytesInUse() + 4096);
    cursor->PostRecord(true);
  }

  // The failure shows in the cursor's status and error text and not as a raised error; otherwise
  // PostRecord would have ended the test.
  EXPECT_EQ(cursor->Status, kCursorStatusInsertFailed);
  // The refusal says why, for the statement that reports it.
  EXPECT_NE(cursor->ErrorText.find("Memory limit exceeded"), std::string::npos) << cursor->ErrorText;
  EXPECT_EQ(cursor->GetRecordCount(), 1000);
  // With the limit gone the same ID goes in as record 1001, so the refused insert left nothing
  // behind in the store.
  Insert(*cursor, 1001, "later");
  cursor->SetRecNo(1001);
  ASSERT_EQ(cursor->GetRecord(kGetCurrent), kGetRecordOk);
  EXPECT_EQ(Row(*cursor), "1001:later");
}

// A batch commits the index pages once, after its last record stored: the
// records before one the store refuses stay, in the index as one by one,
// and no page the batch changed is left waiting for a commit.
TEST_F(TemporaryTableTest, ABatchRefusedHalfwayKeepsAndCommitsTheRecordsBefore) {
  TQBXIndexDefs indexes;
  // The index is descending, which decides the order checked at the end: "c", then the "b"
  // records, then "a".
  AddIndexDef(indexes, "ByName", "Name", true);
  auto cursor = CreateTable(false, 5000, &indexes);
  for (std::int64_t id = 1; id <= 998; ++id) Insert(*cursor, id, "b");
  // Records 999 and 1000 fit the block, which grows 1000 records at a time;
  // 1001 needs it to grow.
  const auto size = static_cast<std::size_t>(cursor->RecordBufferSize);
  std::vector<std::vector<std::uint8_t>> images;
  for (const auto& [id, name] : {std::pair<std::int64_t, const char*>{999, "c"}, {1000, "a"}, {1001, "d"}}) {
    // Each image is built in the cursor's own buffer and copied out, because the next round starts
    // by initialising that buffer again.
    cursor->InitRecord(cursor->RecordBuffer, true);
    cursor->SetInt("ID", id);
    cursor->SetText("Name", name);
    images.emplace_back(cursor->RecordBuffer, cursor->RecordBuffer + size);
  }
  std::vector<const std::uint8_t*> records;
  // InsertRecords gets pointers into images, so images has to outlive the call and stay unchanged
  // until it returns.
  for (const auto& image : images) records.push_back(image.data());
  std::size_t stored = 0;
  {
    // Room for an index page, not for a thousand more records.
    MemoryLimitScope limit(MemoryManager().BytesInUse() + 16384);
    stored = Table(*cursor).InsertRecords(*cursor, records);
  }

  // Of the three, 999 and 1000 fill the block to its 1000 records, and 1001 is refused. The count
  // returned is thus also the index of the refused record in the batch.
  EXPECT_EQ(stored, 2u);
  EXPECT_NE(cursor->ErrorText.find("Memory limit exceeded"), std::string::npos) << cursor->ErrorText;
  // A count of 0 means the session has no changed page left uncommitted, although the batch ended
  // early.
  EXPECT_EQ(Table(*cursor).GetPageManager()->SessionPageCount(CursorSessionID(*cursor)), 0u);
  cursor->SetIndexName("ByName");
  const std::vector<std::string> rows = Rows(*cursor);
  ASSERT_EQ(rows.size(), 1000u);
  // The refused "d" would come first in this descending index, so "999:c" at the front also shows
  // that no key was left behind for it. The equal "b" keys follow in the order they were stored,
  // starting with ID 1.
  EXPECT_EQ(rows.front(), "999:c");
  EXPECT_EQ(rows[1], "1:b");
  EXPECT_EQ(rows.back(), "1000:a");
}

// Changing or deleting one record fails through the cursor's status, while deleting them all
// raises 11301.
TEST_F(TemporaryTableTest, RecordsAreNeitherChangedNorDeleted) {
  auto cursor = CreateTable(false);
  for (std::int64_t id : {1, 2}) Insert(*cursor, id, "n" + std::to_string(id));

  cursor->First();
  cursor->Edit();
  cursor->SetText("Name", "changed");
  cursor->PostRecord(false);
  EXPECT_EQ(cursor->Status, kCursorStatusUpdateFailed);

  cursor->First();
  cursor->DeleteRecord();
  EXPECT_EQ(cursor->Status, kCursorStatusDeleteFailed);

  EXPECT_EQ(RaisedCode([&] { cursor->DeleteRecords(); }), 11301);
  // Read again from the store: neither the edited name nor the refused deletions had an effect.
  EXPECT_EQ(Rows(*cursor), (std::vector<std::string>{"1:n1", "2:n2"}));
}

// --- creation checks ----------------------------------------------------------------

TEST_F(TemporaryTableTest, CreationChecksRunBeforeTheForeignKeyRefusal) {
  struct Case {
    const char* what;
    bool fields;
    bool duplicate_field;
    bool foreign_key;
    std::int32_t code;
  };
  // The first two cases combine a fault with a foreign key, so the code shows which check ran
  // first: missing fields (10132) and duplicate names (11430) both win over the foreign key
  // (11426). The third shows the foreign key refused on its own.
  const Case cases[] = {
      {"no fields, foreign key", false, false, true, 10132},
      {"duplicate field, foreign key", true, true, true, 11430},
      {"valid, foreign key", true, false, true, 11426},
      {"valid", true, false, false, 0},
  };
  for (const Case& c : cases) {
    const std::string name = UniqueTempName("TEMP_CHECK_");
    TQBXFieldDefs fields;
    if (c.fields) MakeFields(fields, false);
    if (c.duplicate_field) {
      TQBXFieldDef& again = fields.AddFieldDef();
      // Differs from the existing "ID" only in case, so the duplicate is found only if names are
      // compared without regard to case.
      again.Name = "id";
      again.SetDataType(kAdvInteger, 0);
      // The added field changes the record layout, so the offsets are worked out again before the
      // definitions are used.
      fields.CalcFieldOffsets();
    }
    TQBXIndexDefs indexes;
    TQBXConstraintDefs constraints;
    if (c.foreign_key) {
      TQBXConstraintDefForeignKey& key = constraints.AddForeignKey();
      key.Name = "FK_PARENT";
      key.Reference1.Name = "PARENT";
      key.Columns.push_back({"ID", 0});
    }
    auto cursor = NewCursor(name);
    EXPECT_EQ(RaisedCode([&] { cursor->CreateTable(fields, indexes, constraints); }), c.code) << c.what;
    // A refused creation must not leave the table in the database's list.
    EXPECT_EQ(TableListed(name), c.code == 0) << c.what;
    // The creating cursor holds the new table: closing it removes a
    // temporary table.
    cursor.reset();
    EXPECT_FALSE(TableListed(name)) << c.what;
  }
}

// --- the table object's life ------------------------------------------------------

TEST_F(TemporaryTableTest, ClosingTheLastCursorFreesTheTableUnlessItIsKept) {
  // Runs once per setting, each time with a new name, so a table left from one round cannot affect
  // the next.
  for (const bool keep : {false, true}) {
    name_ = UniqueTempName("TEMP_CLOSE_");
    auto first = CreateTable(false);
    Insert(*first, 1, "one");
    auto second = OpenCursor(name_);
    first->CloseTable();
    EXPECT_TRUE(TableListed(name_)) << "a cursor is still open";

    // The flag is set on the cursor that closes last, and that close decides whether the table
    // stays.
    second->KeepTemporaryTable = keep;
    second->CloseTable();
    EXPECT_EQ(TableListed(name_), keep);
    if (keep) {
      auto reopened = OpenCursor(name_);
      EXPECT_EQ(Rows(*reopened), std::vector<std::string>{"1:one"});
      // Set again on the new cursor, because otherwise its close would remove the table before
      // DeleteTable gets to do so.
      reopened->KeepTemporaryTable = true;
      reopened->CloseTable();
      // No cursor is open now, so DeleteTable needs no special option. The pointer must not be
      // used afterwards.
      TemporaryDatabase().FindTableByName(name_)->DeleteTable(nullptr, {});
      EXPECT_FALSE(TableListed(name_));
    }
  }
}

// Covers a deletion while a cursor is open: refused with 20017 by default, and with ignore_cursors
// carried out only as far as the open cursor allows.
TEST_F(TemporaryTableTest, DeleteIgnoringCursorsDropsIndexesButKeepsTheObject) {
  TQBXIndexDefs indexes;
  AddIndexDef(indexes, "ByID", "ID");
  auto cursor = CreateTable(false, {}, &indexes);
  Insert(*cursor, 1, "one");
  TQBXTemporaryTableData& table = Table(*cursor);

  EXPECT_EQ(RaisedCode([&] { table.DeleteTable(&session_, {}); }), 20017);
  table.DeleteTable(&session_, {.ignore_cursors = true});
  // The open cursor still refers to the table object, so it stays listed with its indexes gone.
  // Closing that cursor then removes it, after which the table reference here is no longer valid.
  EXPECT_TRUE(TableListed(name_));
  EXPECT_EQ(table.IndexDefs().GetCount(), 0);

  cursor->CloseTable();
  EXPECT_FALSE(TableListed(name_));
}

TEST_F(TemporaryTableTest, EmptyTableIsRefusedWhileACursorIsOpenThenEmptiesEverything) {
  // With a BLOB field and a quota of 0, the one record lies in the spill file and its value in the
  // BLOB file, so emptying has both to clear.
  auto cursor = CreateTable(true, 0);
  Insert(*cursor, 1, "one", "value one");
  TQBXTemporaryTableData& table = Table(*cursor);

  EXPECT_EQ(RaisedCode([&] { table.EmptyTable(nullptr); }), 10072);
  // A refused empty leaves the table whole, BLOB values included.
  EXPECT_EQ(Rows(*cursor), std::vector<std::string>{"1:one:value one"});

  // Without this the close would free the table, and the reference used in the next lines would
  // point to nothing.
  cursor->KeepTemporaryTable = true;
  cursor->CloseTable();
  table.EmptyTable(nullptr);
  EXPECT_EQ(table.GetTableRecordCount(), 0);
  EXPECT_FALSE(table.TemporaryRecords()->HasSpillFile());
  // Emptying keeps the BLOB file object and only sets its size to 0, while the spill file is gone
  // altogether.
  ASSERT_NE(table.BlobFile(), nullptr);
  EXPECT_EQ(table.BlobFile()->GetSize(), 0);

  auto reopened = OpenCursor(name_);
  // The emptied table must still take records and BLOB values, spilling again from the first one.
  Insert(*reopened, 2, "two", "value two");
  EXPECT_EQ(Rows(*reopened), std::vector<std::string>{"2:two:value two"});
}

TEST_F(TemporaryTableTest, EveryOperationNeedingTheStoreRaisesItsOwnCodeWithoutOne) {
  EngineTestCursor cursor;
  // Built directly and never created through a cursor, so it has no record store. The separate
  // codes tell which operation was tried.
  TQBXTemporaryTableData table(nullptr, 1000, 10);
  std::uint8_t buffer[8] = {};
  // InsertRecord also refuses a cursor without a record buffer, with 10135. Giving it one here
  // makes sure that 10134 stands for the missing store.
  cursor.RecordBuffer = buffer;
  EXPECT_EQ(RaisedCode([&] { table.GetTableRecordCount(); }), 10133);
  EXPECT_EQ(RaisedCode([&] { table.InsertRecord(cursor); }), 10134);
  EXPECT_EQ(RaisedCode([&] { table.SetPhysicalRecNo(cursor, 1); }), 10136);
  EXPECT_EQ(RaisedCode([&] { table.GetPhysicalRecNo(cursor); }), 10137);
  EXPECT_EQ(RaisedCode([&] { table.OpenBLOBStream(cursor, false, kBlobRead, 0); }), 10140);
  TQBXMemoryStream stream;
  EXPECT_EQ(RaisedCode([&] { table.WriteBLOBToRecord(cursor, 0, stream); }), 10144);

  // The reverse case: the store exists and the cursor has no buffer.
  auto created = CreateTable(false);
  EngineTestCursor without_buffer;
  EXPECT_EQ(RaisedCode([&] { Table(*created).InsertRecord(without_buffer); }), 10135);
}

// --- indexes ------------------------------------------------------------------------------

TEST_F(TemporaryTableTest, IndexBuiltOverSpilledRecordsOrdersReadsAndSearches) {
  // At a quota of 2, three of the first five records are already spilled when the index is built,
  // so the build has to read them from the file.
  auto cursor = CreateTable(false, 2);
  for (std::int64_t id : {5, 3, 9, 1, 7}) Insert(*cursor, id, "n" + std::to_string(id));
  TQBXIndexDef index;
  index.Name = "ByID";
  index.Columns.push_back({"ID", false, false});
  cursor->AddIndex(index);
  // Keys of records added after the build go in as they are stored.
  for (std::int64_t id : {4, 8}) Insert(*cursor, id, "n" + std::to_string(id));

  // The index was added after this cursor opened its table, so its definitions are fetched before
  // the index is chosen by name. Tests that give the index at creation do without this call.
  cursor->GetIndexDefs();
  cursor->SetIndexName("ByID");
  ASSERT_TRUE(cursor->HasIndex());
  // IDs 4 and 8 were stored after the build and stand in their places among the others, so the
  // later inserts reached the index too.
  EXPECT_EQ(cursor->Column("ID"), (std::vector<std::int64_t>{1, 3, 4, 5, 7, 8, 9}));

  cursor->SetFilter("ID >= 4", false, false);
  EXPECT_EQ(cursor->Column("ID"), (std::vector<std::int64_t>{4, 5, 7, 8, 9}));
  // With a filter set the count covers only the matching records: 5 of the 7, as 1 and 3 fall
  // below 4.
  EXPECT_EQ(cursor->GetRecordCount(), 5);
}

TEST_F(TemporaryTableTest, IndexGivenAtCreationKeepsDescendingOrder) {
  TQBXIndexDefs indexes;
  AddIndexDef(indexes, "ByNameDown", "Name", true);
  auto cursor = CreateTable(false, 0, &indexes);
  // All four records share ID 0, so only the names can bring about the order that is checked.
  for (const char* name : {"b", "d", "a", "c"}) Insert(*cursor, 0, name);
  cursor->SetIndexName("ByNameDown");
  std::vector<std::string> names;
  // SetBOF puts the cursor before the first record, so the first step meets "d"; the loop ends at
  // the first result other than kGetRecordOk.
  cursor->SetBOF();
  while (cursor->GetRecord(kGetNext) == kGetRecordOk) names.push_back(cursor->Text("Name"));
  EXPECT_EQ(names, (std::vector<std::string>{"d", "c", "b", "a"}));
}

// Records appended in their index's order are stepped through in storage
// order; one that breaks the order sends every later step back to the
// index. Either way the steps meet the records as the index orders them,
// equal keys in the order they were appended, from either end and turning
// back on the way, in memory and spilled.
TEST_F(TemporaryTableTest, StepsAlongTheIndexMeetTheIndexOrderWhateverOrderRecordsCameIn) {
  struct Case {
    const char* what;
    bool descending;
    std::vector<std::vector<std::string>> batches;  // names appended, the rows read after each
  };
  // In "out of order later" the second batch adds "a" after "b". Rows must then read 1:a, 4:a,
  // 2:b, 3:b, 5:c, the new "a" behind the older one. The "d" of the third batch is in order again
  // but arrives after the order was broken.
  const Case cases[] = {
      {"in order, equal keys", false, {{"a", "b", "b", "c"}, {"c", "d"}}},
      {"descending in order", true, {{"d", "c", "c", "a"}, {"a"}}},
      {"out of order at once", false, {{"b", "a", "c"}}},
      {"out of order later", false, {{"a", "b", "b"}, {"a", "c"}, {"d"}}},
      {"descending out of order later", true, {{"c", "b"}, {"c"}}},
      {"one record", false, {{"a"}}},
  };
  // An empty quota leaves the table at its default; 2 spills every record after the second.
  for (const std::optional<std::int32_t> quota : {std::optional<std::int32_t>{}, std::optional<std::int32_t>{2}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (quota ? ", spilled" : ""));
      name_ = UniqueTempName("TEMP_TEST_");
      TQBXIndexDefs indexes;
      AddIndexDef(indexes, "ByName", "Name", c.descending);
      auto cursor = CreateTable(false, quota, &indexes);
      cursor->SetIndexName("ByName");
      std::vector<std::string> model;  // "ID:Name" in the index's order
      std::int64_t id = 0;
      for (const std::vector<std::string>& batch : c.batches) {
        for (const std::string& name : batch) {
          Insert(*cursor, ++id, name);
          model.push_back(std::to_string(id) + ":" + name);
        }
        // The sort must be stable. New names are added at the end of a model already in order, so
        // equal keys stay in the order they were appended. The key is the part after the colon,
        // which keeps the ID out of the comparison.
        std::stable_sort(model.begin(), model.end(), [&](const std::string& a, const std::string& b) {
          const std::string key_a = a.substr(a.find(':') + 1);
          const std::string key_b = b.substr(b.find(':') + 1);
          return c.descending ? key_a > key_b : key_a < key_b;
        });
        // Checked after each batch and not just at the end, so the table is read, added to and
        // read again, as the order may break between two reads.
        EXPECT_EQ(Rows(*cursor), model);
        std::vector<std::string> backward(model.rbegin(), model.rend());
        EXPECT_EQ(Rows(*cursor, false), backward);
        // Steps that turn back on the way, and off either end.
        cursor->SetBOF();
        ASSERT_EQ(cursor->GetRecord(kGetNext), kGetRecordOk);
        EXPECT_EQ(Row(*cursor), model[0]);
        // The step forward and back needs a second record; the case "one record" goes straight to
        // the ends.
        if (model.size() > 1) {
          ASSERT_EQ(cursor->GetRecord(kGetNext), kGetRecordOk);
          EXPECT_EQ(Row(*cursor), model[1]);
          ASSERT_EQ(cursor->GetRecord(kGetPrior), kGetRecordOk);
          EXPECT_EQ(Row(*cursor), model[0]);
        }
        EXPECT_EQ(cursor->GetRecord(kGetPrior), kGetRecordBOF);
        cursor->SetEOF();
        // After SetEOF a step forward first lands on the last record, and only the next one
        // reports the end. The same holds in mirror image below: after SetBOF a step back gives
        // the first record and then kGetRecordBOF.
        EXPECT_EQ(cursor->GetRecord(kGetNext), kGetRecordOk);
        EXPECT_EQ(Row(*cursor), model.back());
        EXPECT_EQ(cursor->GetRecord(kGetNext), kGetRecordEOF);
        cursor->SetBOF();
        EXPECT_EQ(cursor->GetRecord(kGetPrior), kGetRecordOk);
        EXPECT_EQ(Row(*cursor), model.front());
        EXPECT_EQ(cursor->GetRecord(kGetPrior), kGetRecordBOF);
      }
    }
  }
}

}  // namespace
}  // namespace qbx
