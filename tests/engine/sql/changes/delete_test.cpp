// DELETE on a file and a memory database: the rows the condition picks go,
// the count says how many, and every refusal deletes nothing.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/sql/changes/change_test_support.h"

namespace qbx::change_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class DeleteTest : public ChangeTest {};

INSTANTIATE_TEST_SUITE_P(BothDatabases, DeleteTest,
                         BothDatabaseKinds(), KindName);

TEST_P(DeleteTest, TheChosenRowsGo) {
  MakeTable("U");
  FillFour("U");
  const std::vector<ChangeCase> cases = {
      {"DELETE FROM T", 4, {}},
      {"delete from t where a > 2", 2, {"1|10|a|<null>", "2|20|b|<null>"}},
      {"DELETE FROM T X WHERE X.S = 'b' OR X.B = 40", 2, {"1|10|a|<null>", "3|30|c|<null>"}},
      {"DELETE FROM T WHERE S = 'zz'", 0, kFourRecords},
      {"DELETE FROM T WHERE S = 'a'' OR ''1''=''1'", 0, kFourRecords},
      {"DELETE FROM T WHERE A IN (SELECT A FROM U WHERE B > 20)", 2,
       {"1|10|a|<null>", "2|20|b|<null>"}},
      {"DELETE FROM T WHERE A = 1; DELETE FROM T WHERE A = 4", 2,
       {"2|20|b|<null>", "3|30|c|<null>"}},
  };
  for (const auto& c : cases) {
    Empty("T");
    FillFour();
    ExpectChange(c);
  }
}

TEST_P(DeleteTest, AnEmptyTableReportsNoRows) {
  EXPECT_EQ(Run("DELETE FROM T"), 0);
  EXPECT_THAT(Records(), IsEmpty());
}

TEST_P(DeleteTest, RefusalsRaiseTheirCodeAndDeleteNothing) {
  const std::vector<RefusalCase> cases = {
      // A misspelled WHERE must never delete every row.
      {"DELETE FROM T WHER A = 1", 30155},
      {"DELETE FROM T WHERE A = 1 2", 30155},
      {"DELETE T", 30184},
      // The rows of a join or a sorted result are a copy: deleting from it
      // would delete nothing from the table.
      {"DELETE FROM T ORDER BY S", 30224},
      {"DELETE FROM T, U WHERE T.A = U.A", 30224},
  };
  MakeTable("U");
  FillFour("U");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    Empty("T");
    FillFour();
    ExpectRefusal(c);
    EXPECT_THAT(Records(), ElementsAreArray(kFourRecords));
    EXPECT_THAT(Records("U"), ElementsAreArray(kFourRecords));
  }
}

}  // namespace
}  // namespace qbx::change_testing
