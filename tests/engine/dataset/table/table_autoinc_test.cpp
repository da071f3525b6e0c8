// AutoInc values through TQBXTable: each insert takes the next value, the
// session's last value can be read by field number and by name, and the
// sequence can be moved on.
#include <gtest/gtest.h>

#include "tests/engine/dataset/table/table_test_support.h"

namespace qbx::table_testing {
namespace {

class TableAutoIncTest : public TableTest {
 protected:
  void SetUp() override {
    table_ = NewTable("Log");
    table_->FieldDefs().Add("Text", host::ftString, 10);
    table_->FieldDefs().Add("ID", host::ftAutoInc);
    table_->CreateTable();
    table_->Open();
  }
  std::int32_t Insert(const char* text) {
    table_->AppendRecord({host::Variant(text)});
    return table_->FieldByName("ID")->AsInteger();
  }

  std::unique_ptr<TQBXTable> table_;
};

TEST_F(TableAutoIncTest, InsertsTakeTheNextValueAndTheLastOneCanBeRead) {
  EXPECT_EQ(Insert("a"), 1);
  EXPECT_EQ(Insert("b"), 2);
  EXPECT_EQ(table_->GetLastAutoIncValue(1), 2);
  EXPECT_EQ(table_->GetLastAutoIncValueByName("id"), 2);
  EXPECT_THROW(table_->GetLastAutoIncValueByName("Missing"), host::DatabaseError);
}

TEST_F(TableAutoIncTest, SettingTheSequenceMovesTheNextValue) {
  Insert("a");
  table_->SetAutoIncValue(1, 100);
  EXPECT_EQ(Insert("b"), 101);
  // Another table component on the same table continues the sequence.
  auto other = NewTable("Log");
  other->Open();
  other->AppendRecord({host::Variant("c")});
  EXPECT_EQ(other->FieldByName("ID")->AsInteger(), 102);
  EXPECT_EQ(other->GetLastAutoIncValueByName("ID"), 102);
}

TEST_F(TableAutoIncTest, AClosedTableHasNoValuesToGive) {
  table_->Close();
  EXPECT_EQ(RaisedDatabaseError([&] { table_->GetLastAutoIncValue(1); }), "Dataset not open");
  EXPECT_EQ(RaisedDatabaseError([&] { table_->SetAutoIncValue(1, 5); }), "Dataset not open");
}

}  // namespace
}  // namespace qbx::table_testing
