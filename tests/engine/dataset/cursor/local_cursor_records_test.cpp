// The local cursor's record operations: status codes and their texts on
// every storage engine (and the refusals of temporary tables), filters,
// Locate, ranges, saved state.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/expressions/expression.h"
#include "tests/engine/dataset/cursor/local_cursor_test_support.h"

namespace qbx::local_cursor_testing {
namespace {

using testing_support::ExpectRaises;
using testing_support::Raised;

// Every status test body runs on each storage engine.
class LocalCursorStatusTest : public LocalCursorEngineTest {};
INSTANTIATE_TEST_SUITE_P(Engines, LocalCursorStatusTest,
                         ::testing::ValuesIn(engine_testing::AllEngines()),
                         engine_testing::EngineName);

// One operation on a table holding IDs 1, 2 and 3, with its expected outcome. An empty
// error_text_start matches whatever text there is, so the loop adds stricter checks for successes
// and constraint failures.
struct StatusCase {
  const char* name;
  std::function<void(TestLocalCursor&)> act;       // on a cursor on record ID 2
  std::int32_t status;
  const char* error_text_start;                    // ErrorText begins with it
  std::vector<std::int64_t> ids_after;             // what the table holds then
};

// Failures of these operations show in Status and ErrorText, not as exceptions. Every case is
// checked twice: by what the cursor reports and by what a second cursor then finds in the table.
TEST_P(LocalCursorStatusTest, EditOperationsReportTheirStatusAndText) {
  const std::vector<StatusCase> cases = {
      {"edit", [](TestLocalCursor& c) { c.BeginEdit(); }, kCursorStatusOk, "", {1, 2, 3}},
      {"insert", [](TestLocalCursor& c) { c.Insert(9, "nine"); }, kCursorStatusOk, "",
       {1, 2, 3, 9}},
      {"update",
       [](TestLocalCursor& c) {
         c.Edit();
         // The changed record keeps its place in storage order, hence 1, 7, 3 and not 1, 3, 7.
         c.SetInt("ID", 7);
         c.PostRecord(false);
       },
       kCursorStatusOk, "", {1, 7, 3}},
      {"delete", [](TestLocalCursor& c) { c.DeleteRecord(); }, kCursorStatusOk, "", {1, 3}},
      {"insert breaking the primary key", [](TestLocalCursor& c) { c.Insert(3, "again"); },
       kCursorStatusConstraintFailed, "", {1, 2, 3}},
      {"update breaking the primary key",
       [](TestLocalCursor& c) {
         c.Edit();
         // Moves record 2 onto the key of record 1. The post fails and the table keeps its three
         // records.
         c.SetInt("ID", 1);
         c.PostRecord(false);
       },
       kCursorStatusConstraintFailed, "", {1, 2, 3}},
      {"update of a record deleted meanwhile",
       [this](TestLocalCursor& c) {
         // A second cursor deletes the record while the first still has it in its buffer, so the
         // first learns of the loss only when it posts.
         auto other = Cursor();
         other->Open();
         ASSERT_TRUE(other->Find(2));
         other->DeleteRecord();
         ASSERT_EQ(other->Status, kCursorStatusOk);
         // This case does not call Edit, so it fills the old image by hand. The copy must come
         // before SetText, or the old image would already hold the new name.
         std::memcpy(c.OldRecordBuffer, c.RecordBuffer, static_cast<std::size_t>(c.RecordBufferSize));
         c.SetText("Name", "late");
         c.PostRecord(false);
       },
       kCursorStatusUpdateFailed, kUpdateFailedText, {1, 3}},
      {"delete of a record deleted meanwhile",
       [this](TestLocalCursor& c) {
         auto other = Cursor();
         other->Open();
         ASSERT_TRUE(other->Find(2));
         other->DeleteRecord();
         // Nothing tells this cursor that its record is gone; the delete itself finds out and
         // reports it as a status.
         c.DeleteRecord();
       },
       kCursorStatusDeleteFailed, "", {1, 3}},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto cursor = Table({1, 2, 3});
    ASSERT_TRUE(cursor->Find(2));
    // Leftover text from an earlier failure must not survive a success; the check for an empty
    // text below relies on this value.
    cursor->ErrorText = "stale";
    c.act(*cursor);
    EXPECT_EQ(cursor->Status, c.status);
    // rfind with position 0 looks only at the start of the text, so this is a prefix test.
    EXPECT_EQ(cursor->ErrorText.rfind(c.error_text_start, 0), 0u) << cursor->ErrorText;
    if (c.status == kCursorStatusConstraintFailed) {
      // The constraint's own message.
      EXPECT_NE(cursor->ErrorText.find("Native error"), std::string::npos) << cursor->ErrorText;
    }
    // "edit" is left out, so the test makes no claim about the text after BeginEdit. The
    // std::string makes this a comparison of characters instead of pointers.
    if (c.status == kCursorStatusOk && c.name != std::string("edit")) {
      EXPECT_EQ(cursor->ErrorText, "");
    }
    // A fresh cursor reads what the table really holds, free of any state in the cursor that
    // acted.
    auto reader = Cursor();
    reader->Open();
    EXPECT_EQ(reader->IDs(), c.ids_after);
    // The reader lets go of the table before it is closed and deleted, which clears the way for
    // the next case to create it again.
    reader.reset();
    cursor->CloseTable();
    cursor->DeleteTable(true);
  }
}

struct RefusalCase {
  const char* name;
  std::function<void(TestLocalCursor&)> act;  // on a cursor on record ID 2
  std::int32_t status;
};

// The three refusals are statuses, each with its own code, and the records are the same before and
// after.
TEST_F(LocalCursorTest, ATemporaryTableRefusesEditCancelAndDelete) {
  const std::vector<RefusalCase> cases = {
      {"edit", [](TestLocalCursor& c) { c.BeginEdit(); }, kCursorStatusEditRefused},
      {"cancel", [](TestLocalCursor& c) { c.CancelEdit(false); }, kCursorStatusCancelRefused},
      {"delete", [](TestLocalCursor& c) { c.DeleteRecord(); }, kCursorStatusDeleteRefused},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A temporary table takes records through its own inserts only.
    auto cursor = TemporaryCursor();
    CreateAndFill(*cursor, {1, 2, 3});
    ASSERT_TRUE(cursor->Find(2));
    c.act(*cursor);
    EXPECT_EQ(cursor->Status, c.status);
    auto reader = TemporaryCursor();
    // The second temporary cursor opens the table the first one filled, so the unchanged records
    // are read from the table itself.
    reader->Open();
    EXPECT_EQ(reader->IDs(), (std::vector<std::int64_t>{1, 2, 3}));
    reader.reset();
    cursor->CloseTable();
  }
}

TEST_F(LocalCursorTest, InsertLeavesTheNewRecordIDAndTheAppendedFlagInTheBuffer) {
  auto cursor = MemoryTable({1, 2});
  cursor->Insert(5, "five");
  ASSERT_EQ(cursor->Status, kCursorStatusOk);
  // The record ID lies directly behind the RecordDataSize bytes of field data, and the flag byte
  // follows after another kRecordIDSize bytes.
  const TQBXRecordID stored = LoadRecordID(cursor->RecordBuffer + cursor->RecordDataSize);
  EXPECT_EQ(stored, cursor->RecordID);
  EXPECT_EQ(cursor->RecordBuffer[cursor->RecordDataSize + kRecordIDSize], kBookmarkFlagAppended);
  // The ID names the record just written.
  cursor->GetRecord(kGetCurrent);
  EXPECT_EQ(cursor->Int("ID"), 5);
}

TEST_F(LocalCursorTest, FiltersNarrowCountsWalksAndLocate) {
  auto cursor = MemoryTable({1, 2, 3, 4, 5});
  cursor->SetFilter("ID > 2", false, false);
  // The count, the walk and Locate must all agree on the filter: "ID > 2" leaves 3, 4 and 5 of the
  // five records.
  EXPECT_EQ(cursor->GetRecordCount(), 3);
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{3, 4, 5}));
  // Locate does not find what the filter rejects, and stays where it was.
  ASSERT_TRUE(cursor->Find(4));
  // Record 1 exists but is hidden by the filter, so the search fails and the cursor stays on 4.
  EXPECT_FALSE(cursor->Find(1));
  EXPECT_EQ(cursor->Int("ID"), 4);
  // A filter text that does not parse leaves the filter in force.
  EXPECT_NE(Raised([&] { cursor->SetFilter("ID >", false, false); }).code, 0);
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{3, 4, 5}));
  cursor->ClearFilter();
  EXPECT_EQ(cursor->GetRecordCount(), 5);
}

TEST_F(LocalCursorTest, PartialFilterComparesAStarredTextAsPrefix) {
  auto cursor = MemoryTable({1, 12, 2, 21});
  // The names are "n" and the ID, so "n1*" matches n1 and n12 but neither n2 nor n21. With the
  // last argument false the star is an ordinary character, and no name equals "n1*".
  cursor->SetFilter("Name = 'n1*'", false, true);
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{1, 12}));
  cursor->SetFilter("Name = 'n1*'", false, false);
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{}));
}

// A filter text and a filter expression apply together: of 1 to 4 the text drops 2 and the
// expression drops 4, leaving 1 and 3.
TEST_F(LocalCursorTest, ClearFilterKeepsTheTextWhileAnExpressionIsSet) {
  auto cursor = MemoryTable({1, 2, 3, 4});
  cursor->SetFilter("ID <> 2", false, false);
  auto expression = std::make_shared<TQBXExpression>();
  expression->ParseFilter(cursor.get(), "ID <> 4", false, false);
  cursor->SetFilterExpression(expression);
  cursor->ClearRecordBitmap();
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{1, 3}));
  // This call has no visible effect while the expression is set. Record 2 returns only after the
  // expression is removed and ClearFilter is called again.
  cursor->ClearFilter();
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{1, 3}));
  cursor->SetFilterExpression(nullptr);
  cursor->ClearFilter();
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST_F(LocalCursorTest, LocateThatFindsNothingLeavesTheCursorWhereItWas) {
  auto cursor = MemoryTable({1, 2, 3});
  ASSERT_TRUE(cursor->Find(2));
  // A failed search has to bring back the whole position: the record ID, and neither end flag set
  // by the search.
  const TQBXRecordID at = cursor->RecordID;
  EXPECT_FALSE(cursor->Find(42));
  EXPECT_EQ(cursor->RecordID, at);
  EXPECT_FALSE(cursor->AtBOF);
  EXPECT_FALSE(cursor->AtEOF);
  // Names and values must pair up.
  TQBXVariant one;
  one.SetAsLargeInt(1);
  // Two field names with a single value raise 30112.
  ExpectRaises(30112, [&] { cursor->Locate("ID;Name", {&one}, false, false); });
}

TEST_F(LocalCursorTest, RangesFollowTheIndexAndCancelRangeLeavesTheKeyBuffers) {
  // The records go in out of order, so the ascending results below can come only from the index,
  // not from storage order.
  auto cursor = MemoryTable({5, 1, 4, 2, 3});
  cursor->GetIndexDefs();
  cursor->SetIndexName("ByID");
  QBXMemPtr start = cursor->AllocKeyBuffer();
  QBXMemPtr end = cursor->AllocKeyBuffer();
  cursor->InitKeyBuffer(start.get());
  cursor->InitKeyBuffer(end.get());
  TQBXVariant low;
  low.SetAsLargeInt(2);
  TQBXVariant high;
  high.SetAsLargeInt(4);
  cursor->SetFieldValue(low, cursor->FieldNo("ID"), start.get(), false);
  cursor->SetFieldValue(high, cursor->FieldNo("ID"), end.get(), false);
  // A copy of the key bytes, compared after CancelRange to show that the cursor did not touch the
  // caller's buffer.
  const std::vector<std::uint8_t> start_bytes(start.get(), start.get() + cursor->KeyBufferSize);

  // The two flags leave out the start and the end key, and the last two arguments count the key
  // fields used. From 2 to 4 this gives 2, 3, 4 with both ends kept and only 3 with both left out.
  cursor->SetRange(start.get(), end.get(), false, false, 1, 1);
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{2, 3, 4}));
  EXPECT_EQ(cursor->GetRecordCount(), 3);
  cursor->SetRange(start.get(), end.get(), true, true, 1, 1);
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{3}));
  // No start key and a start count of 0 leave the range open below; the end key 4 is left out, so
  // it yields 1, 2 and 3.
  cursor->SetRange(nullptr, end.get(), false, true, 0, 1);
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{1, 2, 3}));

  // The cursor only drops its pointers. The key buffers belong to the test and keep their
  // contents.
  cursor->CancelRange();
  EXPECT_EQ(cursor->RangeStartKey, nullptr);
  EXPECT_EQ(cursor->RangeEndKey, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(start.get(), start.get() + cursor->KeyBufferSize), start_bytes);
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
}

TEST_F(LocalCursorTest, GotoKeyMovesToTheKeyWithoutReadingIt) {
  auto cursor = MemoryTable({10, 20, 30});
  cursor->GetIndexDefs();
  cursor->SetIndexName("ByID");
  QBXMemPtr key = cursor->AllocKeyBuffer();
  cursor->InitKeyBuffer(key.get());
  TQBXVariant v;
  v.SetAsLargeInt(20);
  cursor->SetFieldValue(v, cursor->FieldNo("ID"), key.get(), false);
  // The cursor borrows the key buffer for the search. The pointer is cleared right afterwards,
  // because the buffer is declared after the cursor and so is freed before it.
  cursor->GotoKeyBuffer = key.get();
  cursor->GotoKeyFieldCount = 1;
  cursor->SetBOF();
  ASSERT_TRUE(cursor->GotoKey(SearchCondition::kEqual));
  cursor->GotoKeyBuffer = nullptr;
  cursor->GotoKeyFieldCount = 0;
  // GotoKey only sets the position; this read brings the record into the buffer.
  ASSERT_EQ(cursor->GetRecord(kGetCurrent), kGetRecordOk);
  EXPECT_EQ(cursor->Int("ID"), 20);
}

TEST_F(LocalCursorTest, RecordNumbersAndBookmarks) {
  auto cursor = MemoryTable({1, 2, 3});
  cursor->SetRecNo(2);
  EXPECT_EQ(cursor->GetRecNo(), 2);
  EXPECT_TRUE(cursor->BookmarkValid());
  cursor->SetBOF();
  // Before the first record there is no record number, and -1 says so.
  EXPECT_EQ(cursor->GetRecNo(), -1);
  ExpectRaises(11393, [&] { cursor->ReservedOperation35(); });
}

TEST_F(LocalCursorTest, BulkDeleteAndUpdateWorkOnTheFilteredRecords) {
  auto cursor = MemoryTable({1, 2, 3, 4});
  cursor->SetFilter("ID >= 3", false, false);
  TQBXVariant name;
  name.SetAsString("bulk");
  // Both bulk calls return the number of records they touched, here 3 and 4. Changing Name does
  // not affect a filter on ID, so the delete meets the same two records.
  EXPECT_EQ(cursor->UpdateRecords({"Name"}, 0, {&name}), 2);
  EXPECT_EQ(cursor->DeleteRecords(), 2);
  cursor->ClearFilter();
  EXPECT_EQ(cursor->IDs(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(LocalCursorTest, RestoreStatePutsBackPositionAndRecordBuffer) {
  auto cursor = MemoryTable({1, 2, 3});
  ASSERT_TRUE(cursor->Find(2));
  cursor->SaveState();
  ASSERT_TRUE(cursor->Find(3));
  // The change is only in the record buffer. Restoring has to undo it along with the position, so
  // the name is "n2" again.
  cursor->SetText("Name", "changed");
  cursor->RestoreState();
  EXPECT_EQ(cursor->Int("ID"), 2);
  EXPECT_EQ(cursor->Text("Name"), "n2");
  // Restoring again does nothing: the state is gone.
  cursor->SetBOF();
  cursor->RestoreState();
  EXPECT_TRUE(cursor->AtBOF);

  // Saved without a record buffer: the buffer is dropped on restore.
  std::uint8_t* buffer = cursor->RecordBuffer;
  // The buffer is detached by hand and its pointer kept, because the restore sets RecordBuffer
  // back to the null it was saved with. The last line gives the cursor its buffer back.
  cursor->RecordBuffer = nullptr;
  cursor->SaveState();
  cursor->RecordBuffer = buffer;
  cursor->RestoreState();
  EXPECT_EQ(cursor->RecordBuffer, nullptr);
  cursor->RecordBuffer = buffer;
}

TEST_F(LocalCursorTest, AutoIncValuesComeFromTheTable) {
  auto cursor = MemoryCursor("A");
  TQBXFieldDefs fields;
  AddField(fields, "ID", kAdvAutoInc);
  AddField(fields, "Name", kAdvVarchar, 20);
  TQBXIndexDefs indexes;
  TQBXConstraintDefs constraints;
  cursor->CreateTable(fields, indexes, constraints);
  cursor->Open();
  // Sets the last value of field 0 to 41, so the next insert is given 42.
  cursor->SetAutoIncValue(0, 41);
  cursor->BeginInsert();
  cursor->InitRecord(cursor->RecordBuffer, true);
  cursor->SetText("Name", "x");
  cursor->PostRecord(true);
  ASSERT_EQ(cursor->Status, kCursorStatusOk);
  // The test never sets ID: the post draws it from the table and leaves it in the cursor's own
  // buffer.
  EXPECT_EQ(cursor->Int("ID"), 42);
  EXPECT_EQ(cursor->GetLastAutoIncValue(0), 42);
}

}  // namespace
}  // namespace qbx::local_cursor_testing
