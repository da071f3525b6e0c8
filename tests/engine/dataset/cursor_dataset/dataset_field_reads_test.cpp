// A dataset works out once per open cursor how each field reads from a
// record. Reads must follow every change that moves a value after the
// first read: the cursor's field list and a host field's own number or
// size.
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/engine/dataset/cursor_dataset/dataset_test_support.h"

namespace qbx::dataset_testing {
namespace {

class FieldReadsTest : public DataSetTest {
 protected:
  FieldReadsTest() {
    database_ = DiskDatabase("DB", "reads.qbd");
    CreateTable(*database_, "Scores", [](TQBXFieldDefs& fields) {
      AddField(fields, "A", kAdvInteger);
      AddField(fields, "B", kAdvInteger);
      AddField(fields, "T", kAdvVarchar, 10);
      AddField(fields, "L", kAdvLargeInt);
    });
    TestTable writer("DB", "Scores");
    writer.Open();
    for (const auto& [a, b, t] : {std::tuple{1, 10, "abcdefgh"}, {2, 20, ""}, {3, 30, "xy"}}) {
      writer.Append();
      writer.FieldByName("A")->SetAsInteger(a);
      writer.FieldByName("B")->SetAsInteger(b);
      if (*t != '\0') writer.FieldByName("T")->SetAsString(t);
      writer.FieldByName("L")->SetAsLargeInt(static_cast<std::int64_t>(a) << 40);
      writer.Post();
    }
  }

  // The engine's own value of cursor field n of the active record: whether
  // it is NULL, and the integer it holds.
  static bool EngineNull(TestTable& table, int n) {
    TQBXVariant value;
    table.GetFieldValue(value, n, TQBXFieldNumbering::kCursorFields, TQBXValueCopy::kCopy);
    return value.IsNull();
  }
  static std::int64_t EngineInteger(TestTable& table, int n) {
    TQBXVariant value;
    table.GetFieldValue(value, n, TQBXFieldNumbering::kCursorFields, TQBXValueCopy::kCopy);
    return value.GetAsLargeInt();
  }

  std::unique_ptr<TQBXDatabase> database_;
};

// The cursor's own list changes under open fields: field n is then
// another table field, and a read must show that one.
TEST_F(FieldReadsTest, ReadsFollowTheCursorsFieldListChangedAfterTheFirstRead) {
  TestTable table("DB", "Scores");
  table.Open();
  table.First();
  ASSERT_EQ(table.FieldByName("A")->AsInteger(), 1);
  ASSERT_EQ(table.FieldByName("B")->AsInteger(), 10);
  table.Cursor()->SetProjection({"B", "A", "T", "L"}, {"", "", "", ""});
  for (table.First(); !table.Eof(); table.Next()) {
    const std::int64_t a = EngineInteger(table, 1);
    SCOPED_TRACE("row " + std::to_string(a));
    EXPECT_EQ(table.FieldByName("A")->AsInteger(), EngineInteger(table, 0));
    EXPECT_EQ(table.FieldByName("A")->AsInteger(), a * 10);
    EXPECT_EQ(table.FieldByName("B")->AsInteger(), a);
  }
}

// A host field renumbered or shortened while open reads by its new shape:
// another column, or a text cut to its new size that stays inside the
// caller's buffer.
TEST_F(FieldReadsTest, AFieldsNewNumberAndSizeTakeEffectAtTheNextRead) {
  TestTable table("DB", "Scores");
  table.Open();
  table.First();
  host::TField& a = *table.FieldByName("A");
  host::TField& text = *table.FieldByName("T");
  ASSERT_EQ(a.AsInteger(), 1);
  ASSERT_EQ(text.AsString(), "abcdefgh");
  std::vector<char> before(static_cast<std::size_t>(text.DataSize()), '\x7F');
  ASSERT_TRUE(text.GetData(before.data()));
  EXPECT_STREQ(before.data(), "abcdefgh");

  const int a_number = a.FieldNo();
  a.SetFieldNo(table.FieldByName("B")->FieldNo());
  EXPECT_EQ(a.AsInteger(), 10);
  a.SetFieldNo(a_number);
  EXPECT_EQ(a.AsInteger(), 1);

  text.SetSize(3);
  constexpr char kGuard = '\x5A';
  std::vector<char> after(static_cast<std::size_t>(text.DataSize()) + 4, kGuard);
  ASSERT_TRUE(text.GetData(after.data()));
  EXPECT_STREQ(after.data(), "abc");
  for (std::size_t i = static_cast<std::size_t>(text.DataSize()); i < after.size(); ++i) {
    EXPECT_EQ(after[i], kGuard) << "written past the field's buffer at " << i;
  }
  EXPECT_EQ(text.AsString(), "abc");
}

// Field reads answer the NULLs and values of each record the walk steps
// onto, reading the same fields again and again, forwards and backwards,
// and while the record is being changed.
TEST_F(FieldReadsTest, RepeatedReadsFollowEachRecordAndTheRecordBeingChanged) {
  TestTable table("DB", "Scores");
  table.Open();
  std::vector<std::string> forward;
  for (table.First(); !table.Eof(); table.Next()) {
    host::TField& text = *table.FieldByName("T");
    forward.push_back(text.IsNull() ? "<null>" : text.AsString());
    EXPECT_EQ(text.IsNull(), EngineNull(table, 2));
  }
  EXPECT_EQ(forward, (std::vector<std::string>{"abcdefgh", "<null>", "xy"}));
  std::vector<std::string> backward;
  for (table.Last(); !table.Bof(); table.Prior()) {
    host::TField& text = *table.FieldByName("T");
    backward.insert(backward.begin(), text.IsNull() ? "<null>" : text.AsString());
  }
  EXPECT_EQ(backward, forward);

  table.First();
  table.Edit();
  table.FieldByName("T")->SetAsString("changed");
  table.FieldByName("B")->Clear();
  EXPECT_EQ(table.FieldByName("T")->AsString(), "changed");
  EXPECT_TRUE(table.FieldByName("B")->IsNull());
  table.Cancel();
  EXPECT_EQ(table.FieldByName("T")->AsString(), "abcdefgh");
  EXPECT_EQ(table.FieldByName("B")->AsInteger(), 10);
}

}  // namespace
}  // namespace qbx::dataset_testing
