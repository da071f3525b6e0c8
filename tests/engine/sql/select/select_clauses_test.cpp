// One SELECT per clause, run through the processor over a memory database
// and a database file: the rows each must give.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/sql/select/select_test_support.h"

namespace qbx::select_testing {
namespace {

struct Case {
  const char* sql;
  Rows rows;
};

class SelectClausesTest : public SelectTest {};

TEST_P(SelectClausesTest, EachClauseGivesItsRows) {
  CreatePeopleAndTeams();
  const std::vector<Case> cases = {
      {"SELECT * FROM People WHERE Id = 2", {"2|Bob|blue|30"}},
      {"SELECT Name FROM People WHERE Score > 10 ORDER BY Name", {"Bob", "cy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Query(c.sql), c.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, SelectClausesTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk), StorageName);

}  // namespace
}  // namespace qbx::select_testing
