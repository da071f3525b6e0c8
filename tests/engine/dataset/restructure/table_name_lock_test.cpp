// The lock a rebuild holds on a table's name: it outlives the cursor it was
// taken beside, keeps other sessions out until released, and lets its own
// session delete and replace the table.
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/dataset/restructure/table_name_lock.h"
#include "tests/engine/dataset/restructure/restructure_test_support.h"

namespace qbx::restructure_testing {
namespace {

class TableNameLockTest : public RestructureTest {
 protected:
  void SetUp() override { MakeScores(); }

  // Whether a session of another database component can open the table.
  bool OtherSessionOpens(const std::string& name) {
    auto other = NewTable(name, ReadOnlyDatabase().DatabaseName());
    try {
      other->Open();
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }
};

TEST_F(TableNameLockTest, OtherSessionsStayOutAfterTheCursorClosesUntilItIsReleased) {
  auto table = NewTable("Scores");
  table->Exclusive = true;
  table->Open();
  TQBXTableNameLock lock(*Database().Handle(), "Scores");
  table->Close();
  EXPECT_FALSE(OtherSessionOpens("Scores"));
  EXPECT_TRUE(lock.Release());
  EXPECT_TRUE(OtherSessionOpens("Scores"));
}

TEST_F(TableNameLockTest, ItsOwnSessionReplacesTheTableUnderIt) {
  auto copy = NewTable("Copy");
  copy->FieldDefs().Add("ID", host::ftInteger);
  copy->CreateTable();
  {
    auto table = NewTable("Scores");
    table->Exclusive = true;
    table->Open();
    TQBXTableNameLock lock(*Database().Handle(), "Scores");
    table->Close();
    table->DeleteTable(true);
    copy->RenameTable("Scores");
    EXPECT_FALSE(OtherSessionOpens("Scores"));
  }
  EXPECT_TRUE(OtherSessionOpens("Scores"));
  EXPECT_THAT(FieldNames("Scores"), ::testing::ElementsAre("ID"));
}

TEST_F(TableNameLockTest, ATableAnotherSessionReadsIsRefused) {
  auto other = NewTable("Scores", ReadOnlyDatabase().DatabaseName());
  other->Open();
  other->BeginRead();
  EXPECT_EQ(RaisedCode([&] { TQBXTableNameLock lock(*Database().Handle(), "Scores"); }), 10783);
  other->EndRead();
}

}  // namespace
}  // namespace qbx::restructure_testing
