// Registered as the process's local cursor, TQBXLocalCursor is what the
// table layer opens on the other table of a foreign key.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/engine/dataset/cursor/local_cursor_test_support.h"

namespace qbx::local_cursor_testing {
namespace {

// Checks what NewLocalCursor hands out and that a foreign key holds between two memory tables in
// both directions. The first test looks at a fresh cursor that has no table open. The second makes
// parent P first, then child C, whose key names P, and reads each outcome from Status and
// ErrorText, since a refused insert or delete is reported there and the cursors stay usable.
TEST_F(LocalCursorTest, NewLocalCursorMakesALocalCursor) {
  std::unique_ptr<TQBXCursor> cursor = NewLocalCursor();
  EXPECT_NE(dynamic_cast<TQBXLocalCursor*>(cursor.get()), nullptr);
  EXPECT_FALSE(cursor->TableOpen);
  EXPECT_EQ(cursor->IndexObjectID, -1);
  EXPECT_EQ(cursor->MemoryTableAllocBy, 1000);
}

TEST_F(LocalCursorTest, ForeignKeysAreCheckedThroughLocalCursors) {
  auto parent = MemoryTable({1, 2}, "P");
  auto child = MemoryCursor("C");
  TQBXFieldDefs fields;
  MakeFields(fields);
  AddField(fields, "PID", kAdvInteger);
  TQBXIndexDefs indexes;
  TQBXConstraintDefs constraints;
  TQBXConstraintDefForeignKey& key = constraints.AddForeignKey();
  key.Name = "FK_C_P";
  key.Reference1.Name = "P";
  // Only the child's column is named; the inserts below match PID against P's IDs 1 and 2.
  key.Columns.push_back({"PID", 0});
  child->CreateTable(fields, indexes, constraints);
  child->Open();

  const auto insert_child = [&](std::int64_t id, std::int64_t parent_id) {
    child->BeginInsert();
    child->InitRecord(child->RecordBuffer, true);
    child->SetInt("ID", id);
    child->SetInt("PID", parent_id);
    child->PostRecord(true);
  };
  insert_child(10, 1);
  EXPECT_EQ(child->Status, kCursorStatusOk) << child->ErrorText;
  insert_child(11, 3);  // no parent 3
  EXPECT_EQ(child->Status, kCursorStatusConstraintFailed);
  EXPECT_NE(child->ErrorText.find("FK_C_P"), std::string::npos) << child->ErrorText;
  EXPECT_EQ(child->IDs(), (std::vector<std::int64_t>{10}));

  // The parent row that a child references stays.
  ASSERT_TRUE(parent->Find(1));
  // Find has just put the parent on row 1, which child row 10 refers to, so the delete is refused
  // and both parent rows remain.
  parent->DeleteRecord();
  EXPECT_EQ(parent->Status, kCursorStatusDeleteFailed);
  EXPECT_NE(parent->ErrorText, "");
  EXPECT_EQ(parent->IDs(), (std::vector<std::int64_t>{1, 2}));
}

}  // namespace
}  // namespace qbx::local_cursor_testing
