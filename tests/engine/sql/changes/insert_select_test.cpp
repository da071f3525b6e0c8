// INSERT ... SELECT on a file and a memory database: the query's rows go
// into the listed columns in order, or without a list into the fields of
// the same name, and the count is what the target grew by.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/sql/changes/change_test_support.h"

namespace qbx::change_testing {
namespace {

using ::testing::ElementsAreArray;

class InsertSelectTest : public ChangeTest {
 protected:
  InsertSelectTest() {
    MakeTable("U");
    FillFour("U");
  }
};

INSTANTIATE_TEST_SUITE_P(BothDatabases, InsertSelectTest,
                         BothDatabaseKinds(), KindName);

TEST_P(InsertSelectTest, RowsGoIntoTheListedColumnsOrByName) {
  const std::vector<ChangeCase> cases = {
      {"INSERT INTO T SELECT * FROM U WHERE A > 2", 2, {"3|30|c|<null>", "4|40|d|<null>"}},
      // By name: the order of the query's columns does not matter.
      {"INSERT INTO T SELECT S, A FROM U WHERE A = 1", 1, {"1|<null>|a|<null>"}},
      // The column list is honoured: B takes A's values and S takes S's.
      {"INSERT INTO T (B, S) SELECT A, S FROM U WHERE A < 3", 2,
       {"<null>|1|a|<null>", "<null>|2|b|<null>"}},
      {"INSERT INTO T (M) SELECT S FROM U WHERE A = 4", 1, {"<null>|<null>|<null>|d"}},
      {"INSERT INTO T SELECT * FROM U WHERE A > 9", 0, {}},
  };
  for (const auto& c : cases) {
    Empty("T");
    ExpectChange(c);
  }
}

TEST_P(InsertSelectTest, ATableFedFromItselfGrowsOnce) {
  FillFour();
  EXPECT_EQ(Run("INSERT INTO T SELECT * FROM T"), 4);
  EXPECT_EQ(Records().size(), 8u);
}

TEST_P(InsertSelectTest, AColumnCountThatDiffersInsertsNothing) {
  for (const std::string sql : {"INSERT INTO T (A) SELECT A, B FROM U",
                                "INSERT INTO T (A, B, S) SELECT A, B FROM U"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(RaisedCode([&] { Run(sql); }), 30215);
    EXPECT_TRUE(Records().empty());
  }
}

}  // namespace
}  // namespace qbx::change_testing
