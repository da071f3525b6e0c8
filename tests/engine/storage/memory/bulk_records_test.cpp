// The bulk delete and update of what a cursor sees (with the foreign-key
// actions they set off), and the in-record BLOB copies a cancelled edit
// frees.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/cursor/blob_blocks.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/values/variant.h"
#include "tests/engine/support/foreign_key_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::foreign_key_testing {
namespace {

using Rows = std::vector<std::string>;
using testing_support::RaisedCode;

// Every test body runs on each storage engine.
class BulkRecords : public ::testing::TestWithParam<engine_testing::EngineKind> {};
INSTANTIATE_TEST_SUITE_P(Engines, BulkRecords, ::testing::ValuesIn(engine_testing::AllEngines()),
                         engine_testing::EngineName);

// Parent(ID, Score) with rows 1..5 scoring 10..50; Child(ID, P) whose key
// references Parent by the rules given, one child per parent (ID 10 * P).
void MakeFamily(Schema& schema, std::uint8_t on_delete, std::uint8_t on_update) {
  schema.Create("Parent", {{{"ID"}, {"Score"}}, {"ID"}});
  schema.Create("Child", {{{"ID"}, {"P"}}, {"ID"}, {{"FK", "Parent", {"P"}, on_delete, on_update}}});
  for (std::int64_t i = 1; i <= 5; ++i) {
    // The parent row goes in before its child, because inserting a child tests its key against the
    // rows Parent already holds.
    schema.Insert("Parent", {{"ID", i}, {"Score", i * 10}});
    schema.Insert("Child", {{"ID", i * 10}, {"P", i}});
  }
}

// The result points into the caller's vector and copies nothing, so that vector must stay alive
// and keep its size until the UpdateRecords call that uses the pointers has returned.
std::vector<const TQBXVariant*> Pointers(const std::vector<TQBXVariant>& values) {
  std::vector<const TQBXVariant*> pointers;
  for (const TQBXVariant& value : values) pointers.push_back(&value);
  return pointers;
}

// Score > 20 shows rows 3, 4 and 5. Their children 30, 40 and 50 go with them by cascade, while
// rows 1 and 2 keep children 10 and 20, which shows that the cascade follows the deleted rows and
// not the whole table.
TEST_P(BulkRecords, DeletingWhatAFilterShowsDeletesOnlyThatWithItsChildren) {
  Schema schema(GetParam());
  MakeFamily(schema, kRuleCascade, kRuleRestrict);
  auto parents = schema.Open("Parent");
  parents->SetFilter("Score > 20", false, false);
  parents->DeleteRecords();  // the record set is built by the delete itself
  EXPECT_EQ(schema.Rows("Parent"), (Rows{"1:10", "2:20"}));
  EXPECT_EQ(schema.Rows("Child"), (Rows{"10:1", "20:2"}));
}

// Without actions the memory table could empty itself in one step; a
// filtered cursor must still delete only what it sees.
TEST_P(BulkRecords, DeletingWhatAFilterShowsOnATableWithoutActions) {
  Schema schema(GetParam());
  schema.Create("Plain", {{{"ID"}, {"Score"}}, {"ID"}});
  for (std::int64_t i = 1; i <= 5; ++i) schema.Insert("Plain", {{"ID", i}, {"Score", i * 10}});
  auto plain = schema.Open("Plain");
  plain->SetFilter("Score > 20", false, false);
  plain->DeleteRecords();
  EXPECT_EQ(schema.Rows("Plain"), (Rows{"1:10", "2:20"}));
  // The highest score left is 20, so this filter shows nothing. An empty record set must delete
  // nothing; taking it for "no restriction" would empty the table.
  plain->SetFilter("Score > 90", false, false);
  plain->DeleteRecords();
  EXPECT_EQ(schema.Rows("Plain"), (Rows{"1:10", "2:20"}));
}

// Under cascade both tables end up empty. Under set null the five children stay and their P
// becomes NULL, which Rows prints as "-", so a parent skipped by the walk would show as a child
// that still has its number.
TEST_P(BulkRecords, DeletingAWholeTableWithActionsMissesNoRecord) {
  for (const std::uint8_t rule : {kRuleCascade, kRuleSetNull}) {
    SCOPED_TRACE("rule " + std::to_string(rule));
    Schema schema(GetParam());
    // The bulk delete applies the on-delete rule whatever the on-update rule.
    MakeFamily(schema, rule, kRuleNoAction);
    schema.Open("Parent")->DeleteRecords();
    EXPECT_EQ(schema.Rows("Parent"), Rows{});
    EXPECT_EQ(schema.Rows("Child"),
              rule == kRuleCascade ? Rows{} : (Rows{"10:-", "20:-", "30:-", "40:-", "50:-"}));
  }
}

// Deleting row 1 cascades to 2 (Up 1), then to 3 (Up 2), then back to 1 (Up 3). The bulk delete
// set out to remove 2 and 3 as well, so it must pass over rows a cascade has already taken,
// without an error, and still reach 4 and its child 5.
TEST_P(BulkRecords, DeletingATreeWhoseRowsCascadeIntoLaterOnesOfTheWalk) {
  Schema schema(GetParam());
  schema.Create("T", {{{"ID"}, {"Up"}}, {"ID"}, {{"FK_T", "T", {"Up"}, kRuleCascade}}});
  schema.InsertAll("T", {{{"ID", 1}, {"Up", std::nullopt}}, {{"ID", 2}, {"Up", 1}},
                         {{"ID", 3}, {"Up", 2}}, {{"ID", 4}, {"Up", std::nullopt}},
                         {{"ID", 5}, {"Up", 4}}});
  // Row 1 is stored with NULL first because row 3 does not exist at that time; the link that
  // closes the cycle can be made once all the rows are in.
  schema.Update("T", 1, {{"Up", 3}});  // and a cycle 1 -> 3 -> 2 -> 1
  EXPECT_EQ(RaisedCode([&] { schema.Open("T")->DeleteRecords(); }), 0);
  EXPECT_EQ(schema.Rows("T"), Rows{});
}

// Child 30 still references row 3, so restrict raises 11455 and all five parents remain.
TEST_P(BulkRecords, DeletingWhatARestrictedParentStillHasIsRefused) {
  Schema schema(GetParam());
  MakeFamily(schema, kRuleRestrict, kRuleCascade);
  auto parents = schema.Open("Parent");
  parents->SetFilter("ID = 3", false, false);
  EXPECT_EQ(RaisedCode([&] { parents->DeleteRecords(); }), 11455);
  EXPECT_EQ(schema.Rows("Parent").size(), 5u);
}

// The one value is written to rows 3, 4 and 5. The update changes the very field the filter tests:
// once row 3 scores 7 it no longer meets Score >= 30, and the walk must still go on to rows 4 and
// 5. Restrict does not interfere, since the key ID is unchanged.
TEST_P(BulkRecords, UpdatingWhatAFilterShowsSetsOnlyThoseRows) {
  Schema schema(GetParam());
  MakeFamily(schema, kRuleRestrict, kRuleRestrict);
  auto parents = schema.Open("Parent");
  parents->SetFilter("Score >= 30", false, false);
  std::vector<TQBXVariant> values(1);
  values[0].SetAsInteger(7);
  parents->UpdateRecords({"Score"}, 0, Pointers(values));
  EXPECT_EQ(schema.Rows("Parent"), (Rows{"1:10", "2:20", "3:7", "4:7", "5:7"}));
}

// The child must be found by the key the parent had before the update: child 20 holds 2 and ends
// with 9. A search by the new key 9 would find no child and leave 20:2 behind. The changed parent
// keeps its second place in the expected list, so Rows does not sort by ID.
TEST_P(BulkRecords, UpdatingAParentKeyInBulkCascadesWithTheOldKey) {
  Schema schema(GetParam());
  MakeFamily(schema, kRuleRestrict, kRuleCascade);
  auto parents = schema.Open("Parent");
  parents->SetFilter("ID = 2", false, false);
  std::vector<TQBXVariant> values(1);
  values[0].SetAsInteger(9);
  parents->UpdateRecords({"ID"}, 0, Pointers(values));
  EXPECT_EQ(schema.Rows("Parent"), (Rows{"1:10", "9:20", "3:30", "4:40", "5:50"}));
  EXPECT_EQ(schema.Rows("Child"), (Rows{"10:1", "20:9", "30:3", "40:4", "50:5"}));
}

TEST_P(BulkRecords, UpdatedKeysAreCheckedAgainstTheirParentUnlessSkipped) {
  Schema schema(GetParam());
  MakeFamily(schema, kRuleRestrict, kRuleRestrict);
  auto children = schema.Open("Child");
  children->SetFilter("ID = 10", false, false);
  std::vector<TQBXVariant> values(1);
  values[0].SetAsInteger(8);
  // No parent has ID 8, so with 0 as the second argument the update is refused with 11420 and
  // child 10 keeps its old key.
  EXPECT_EQ(RaisedCode([&] { children->UpdateRecords({"P"}, 0, Pointers(values)); }), 11420);
  EXPECT_EQ(schema.Rows("Child")[0], "10:1");
  // The same update with 1 passes without the parent test and leaves child 10 with a key that
  // matches no parent row.
  EXPECT_EQ(RaisedCode([&] { children->UpdateRecords({"P"}, 1, Pointers(values)); }), 0);
  EXPECT_EQ(schema.Rows("Child")[0], "10:8");
}

TEST_P(BulkRecords, UpdateRecordsRefusesMismatchedListsAndUnknownFields) {
  Schema schema(GetParam());
  MakeFamily(schema, kRuleRestrict, kRuleRestrict);
  auto parents = schema.Open("Parent");
  std::vector<TQBXVariant> values(1);
  values[0].SetAsInteger(1);
  try {
    // Two field names come with one value, so the item at index 1 has no partner. The message
    // counts from zero and gives the number of names: ItemNo = 1, ItemCount = 2.
    parents->UpdateRecords({"Score", "ID"}, 0, Pointers(values));
    // This is reached when no exception came, and it ends the test there. The try block stands in
    // for RaisedCode because the message text is tested along with the code.
    FAIL() << "updated";
  } catch (const EQBXException& error) {
    EXPECT_EQ(error.NativeError(), 11448);
    EXPECT_NE(std::string(error.what()).find("Invalid item number - ItemNo = 1, ItemCount = 2"),
              std::string::npos);
  }
  try {
    parents->UpdateRecords({"Nope"}, 0, Pointers(values));
    FAIL() << "updated";
  } catch (const EQBXException& error) {
    EXPECT_EQ(error.NativeError(), 11447);
    EXPECT_NE(std::string(error.what()).find("Cannot find field Nope in table Parent"),
              std::string::npos);
  }
  // Score is a valid name at the head of the refused list, so the first row is read back to show
  // that it was not written before the error.
  EXPECT_EQ(schema.Rows("Parent")[0], "1:10");
}

// --- in-record BLOB copies --------------------------------------------------------

class BlobCopiesTest : public ::testing::Test {
 protected:
  // Fields count from zero, with ID as 0, so B1 is field 1 and B2 is field 2 in the tests below.
  // InitRecord leaves both BLOB fields NULL until a test fills them.
  void SetUp() override {
    TQBXFieldDefs fields;
    TQBXFieldDef& id = fields.AddFieldDef();
    id.Name = "ID";
    id.SetDataType(kAdvInteger, 0);
    for (const char* name : {"B1", "B2"}) {
      TQBXFieldDef& blob = fields.AddFieldDef();
      blob.Name = name;
      blob.SetDataType(kAdvBlob, 0);
    }
    TQBXIndexDefs no_indexes;
    TQBXConstraintDefs no_constraints;
    // The temporary cursor that creates the table is gone at the end of this statement, before the
    // table is opened again for the tests.
    EngineTestCursor(schema_.Session(), "Blobs").CreateTable(fields, no_indexes, no_constraints);
    cursor_ = schema_.Open("Blobs");
    cursor_->InitRecord(cursor_->RecordBuffer, false);
  }
  // A borrowed block is left alone by the code under test, so it has to be released here. Handles
  // the test has already freed are passed again.
  void TearDown() override {
    for (std::uint32_t handle : handles_) ProcessBlobBlocks().FreeBlock(handle);
  }

  const TQBXFieldDef& Field(std::int32_t n) { return cursor_->TableFieldDefs->GetFieldDef(n); }
  // Puts a new block into field n of the record buffer with the given owner marker.
  std::uint32_t PutCopy(std::int32_t n, bool owned) {
    const std::uint32_t handle = ProcessBlobBlocks().AddBlock(MakeQBXMem(kBlobCopyHeaderSize + 4, true));
    // The handle is noted at once, so TearDown releases the block even when the test stops early.
    handles_.push_back(handle);
    SetBlobHandle(cursor_->RecordBuffer, Field(n), handle);
    // The null bit must be cleared, because cancelling, marking and freeing pass over a NULL field
    // whatever handle it holds.
    SetNullBit(false, n, cursor_->RecordBuffer);
    TQBXTableData::SetBLOBCopyMarker(owned, cursor_->RecordBuffer, Field(n));
    return handle;
  }

  // Members are destroyed in reverse order, so the cursor goes before the schema whose session it
  // uses. Keep this order of declaration.
  Schema schema_;
  std::unique_ptr<EngineTestCursor> cursor_;
  std::vector<std::uint32_t> handles_;  // freed at the end (freeing twice is harmless)
};

TEST_F(BlobCopiesTest, CancellingAnEditFreesExactlyTheCopiesTheBufferOwns) {
  const std::uint32_t owned = PutCopy(1, true);
  const std::uint32_t borrowed = PutCopy(2, false);
  // The owned copy in B1 loses its block and its field becomes NULL, so no stale handle is left in
  // the buffer. The borrowed one in B2 keeps its block, its handle and its non-NULL state.
  cursor_->Table()->CancelEdit(*cursor_, false);
  EXPECT_EQ(ProcessBlobBlocks().Block(owned), nullptr);
  EXPECT_TRUE(IsNullBit(1, cursor_->RecordBuffer));
  EXPECT_NE(ProcessBlobBlocks().Block(borrowed), nullptr);
  EXPECT_FALSE(IsNullBit(2, cursor_->RecordBuffer));
  EXPECT_EQ(GetBlobHandle(cursor_->RecordBuffer, Field(2)), borrowed);
}

TEST_F(BlobCopiesTest, MarkingTouchesOnlyBlobFieldsThatAreNotNull) {
  // The copy starts without the owner marker, so the marker found after MarkRecordBLOBs(true) must
  // come from that call.
  PutCopy(1, false);
  TQBXTableData::SetBLOBCopyMarker(false, cursor_->RecordBuffer, Field(2));  // B2 stays NULL
  cursor_->Table()->MarkRecordBLOBs(true, *cursor_);
  EXPECT_TRUE(TQBXTableData::HasBLOBCopy(cursor_->RecordBuffer, Field(1)));
  EXPECT_FALSE(TQBXTableData::HasBLOBCopy(cursor_->RecordBuffer, Field(2)));
  // Marking with false takes the marker back to its clear value and does not free the block.
  cursor_->Table()->MarkRecordBLOBs(false, *cursor_);
  EXPECT_EQ(GetBlobMarker(cursor_->RecordBuffer, Field(1)), kBlobCopyMarkerClear);
}

TEST_F(BlobCopiesTest, FreeingAFieldWithoutItsBlockRaises10118) {
  SetNullBit(false, 1, cursor_->RecordBuffer);
  // Handle 0 in a field that is not NULL stands for a BLOB whose block cannot be found, which must
  // raise 10118 and not pass silently.
  SetBlobHandle(cursor_->RecordBuffer, Field(1), 0);
  EXPECT_EQ(RaisedCode([&] { cursor_->Table()->FreeRecordBLOB(cursor_->RecordBuffer, 1); }), 10118);
  // A NULL field has nothing to free.
  SetNullBit(true, 1, cursor_->RecordBuffer);
  EXPECT_EQ(RaisedCode([&] { cursor_->Table()->FreeRecordBLOB(cursor_->RecordBuffer, 1); }), 0);
  // Field 1 is NULL again by now, so freeing all the BLOBs of the record skips it without an error
  // and frees the block of field 2.
  const std::uint32_t handle = PutCopy(2, true);
  cursor_->Table()->FreeRecordBLOBs(cursor_->RecordBuffer);
  EXPECT_EQ(ProcessBlobBlocks().Block(handle), nullptr);
}

}  // namespace
}  // namespace qbx::foreign_key_testing
