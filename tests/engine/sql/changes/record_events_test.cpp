// UPDATE and DELETE with record events on the database component: each
// changed row fires its events, and a handler that refuses a row stops the
// statement there with the earlier rows changed.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/sql/changes/change_test_support.h"

namespace qbx::change_testing {
namespace {

using ::testing::ElementsAre;

// The events belong to the database component of the file.
class RecordEventTest : public ChangeTest {};

INSTANTIATE_TEST_SUITE_P(FileDatabase, RecordEventTest, ::testing::Values(DatabaseKind::kFile),
                         KindName);

// Leaving the last handler argument untouched lets the deletion go ahead. The values arrive in
// field order, so index 0 is A, and the texts collected show both that each row fired once and
// that rows 3 and 4 were visited in that order.
TEST_P(RecordEventTest, DeleteFiresOncePerRow) {
  FillFour();
  std::vector<std::string> seen;
  Database().BeforeDeleteRecord = [&](TQBXDataSet&, const std::string&,
                                      const TQBXArrayOfTQBXVariant& values, bool&) {
    seen.push_back(values[0]->GetAsString());
  };
  EXPECT_EQ(Run("DELETE FROM T WHERE A > 2"), 2);
  EXPECT_THAT(seen, ElementsAre("3", "4"));
  EXPECT_THAT(Records(), ElementsAre("1|10|a|<null>", "2|20|b|<null>"));
}

// Every row gets the same value here, yet the event still has to report each row's own old value.
// Index 1 is B, so the rows with 10 and 20 yield "10>0" and "20>0".
TEST_P(RecordEventTest, AConstantUpdateStillFiresOncePerRow) {
  FillFour();
  std::vector<std::string> seen;
  Database().AfterUpdateRecord = [&](TQBXDataSet&, const std::string&,
                                     const TQBXArrayOfTQBXVariant& old_values,
                                     const TQBXArrayOfTQBXVariant& new_values) {
    seen.push_back(old_values[1]->GetAsString() + ">" + new_values[1]->GetAsString());
  };
  EXPECT_EQ(Run("UPDATE T SET B = 0 WHERE A < 3"), 2);
  EXPECT_THAT(seen, ElementsAre("10>0", "20>0"));
}

// Rows 1 and 2 are deleted, row 3 sets abort and row 4 is never reached. The statement raises, and
// RowsAffected reads 0 although two rows are already gone.
TEST_P(RecordEventTest, ARefusedRowStopsTheStatementThere) {
  FillFour();
  Database().BeforeDeleteRecord = [](TQBXDataSet&, const std::string&,
                                     const TQBXArrayOfTQBXVariant& values, bool& abort) {
    abort = values[0]->GetAsInteger() == 3;
  };
  EXPECT_FALSE(table_testing::RaisedDatabaseError([&] { Run("DELETE FROM T"); }).empty());
  EXPECT_EQ(processor_->RowsAffected, 0);
  EXPECT_THAT(Records(), ElementsAre("3|30|c|<null>", "4|40|d|<null>"));

  // The update starts from the two rows the delete left: row 3 goes from 30 to 31 before row 4 is
  // refused, so B stays 40 there.
  Database().BeforeDeleteRecord = nullptr;
  Database().BeforeUpdateRecord = [](TQBXDataSet&, const std::string&,
                                     const TQBXArrayOfTQBXVariant& old_values,
                                     const TQBXArrayOfTQBXVariant&, bool& abort) {
    abort = old_values[0]->GetAsInteger() == 4;
  };
  EXPECT_FALSE(table_testing::RaisedDatabaseError([&] { Run("UPDATE T SET B = B + 1"); }).empty());
  EXPECT_THAT(Records(), ElementsAre("3|31|c|<null>", "4|40|d|<null>"));
}

}  // namespace
}  // namespace qbx::change_testing
