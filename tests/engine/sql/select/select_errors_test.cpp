// A SELECT that cannot be parsed or built raises its own code, and the text
// after a complete statement is refused rather than dropped.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/engine/sql/select/select_test_support.h"

namespace qbx::select_testing {
namespace {

class SelectErrorsTest : public SelectTest {};

TEST_P(SelectErrorsTest, EachFaultRaisesItsCode) {
  CreatePeopleAndTeams();
  struct Case {
    const char* sql;
    int code;
  };
  const std::vector<Case> cases = {
      // Parsing.
      {"SELECT Name FROM", 30161},
      {"SELECT *, Name FROM People", 30184},
      {"SELECT Name People", 30184},
      {"SELECT FROM People", 30160},
      {"SELECT TOP x Name FROM People", 30158},
      {"SELECT TOP 1, x Name FROM People", 30159},
      {"SELECT TOP 99999999999 Name FROM People", 30158},
      {"SELECT Name AS 5 FROM People", 30162},
      {"SELECT Name INTO 5 FROM People", 30165},
      {"SELECT Name INTO db . 5 FROM People", 30166},
      {"SELECT * FROM People INTO R", 11337},
      {"SELECT * FROM People WHERE Id = 1 INTO R", 11337},
      {"SELECT Name FROM People GROUP Team", 30185},
      {"SELECT Name FROM People ORDER Name", 30188},
      {"SELECT Name FROM People ORDER BY INDEX 5", 11244},
      {"SELECT Name FROM People ORDER BY Name, ,", 30189},
      {"SELECT Name FROM People ORDER BY ,", 30187},
      {"SELECT Name FROM People ORDER BY People . ,", 30186},
      {"SELECT Name FROM People, 5", 30181},
      {"SELECT Name FROM 5", 30180},
      {"SELECT Name FROM People, (5)", 30179},
      {"SELECT Name FROM People AS 5", 30177},
      {"SELECT Name FROM People PASSWORD x", 30178},
      {"SELECT Name FROM People p CROSS x", 30168},
      {"SELECT Name FROM People p NATURAL x", 30169},
      {"SELECT Name FROM People p INNER x", 30170},
      {"SELECT Name FROM People p LEFT x", 30171},
      {"SELECT Name FROM People p RIGHT x", 30172},
      {"SELECT Name FROM People p FULL x", 30173},
      {"SELECT Name FROM People p LEFT OUTER x", 30174},
      {"SELECT Name FROM People p INNER Teams", 30170},
      {"SELECT Name FROM People p INNER WHERE", 30175},
      {"SELECT Name FROM People p JOIN 5", 30176},
      {"SELECT Name FROM People p JOIN Teams USING Team", 30167},
      {"SELECT Team FROM Teams UNION CORRESPONDING BY Team SELECT Team FROM People", 30193},
      {"SELECT Team FROM Teams UNION Teams", 30194},
      // Text after a complete statement.
      {"SELECT * FROM People WHERE Id = 1 garbage", 30155},
      {"SELECT * FROM People ORDER BY Id Id", 30155},
      {"SELECT * FROM People 'x'", 30155},
      {"SELECT * FROM People p q", 30155},
      // Building.
      {"SELECT * FROM People WHERE u.x = 1", 30144},
      {"SELECT Name FROM People ORDER BY 9", 11395},
      {"SELECT Name FROM People ORDER BY Nope", 30195},
      {"SELECT Nope FROM People", 10305},
      // An ON part no column of the join answers is refused, not dropped.
      {"SELECT Name FROM People p JOIN Teams t ON p.Team = t.Team AND u.x = 1", 30197},
      {"SELECT Name FROM People p LEFT JOIN Teams t ON p.Team = t.Team AND u.x = 1", 30197},
      {"SELECT Team, Name FROM People GROUP BY Team", 10342},
      {"SELECT Name FROM People WHERE Id = (SELECT Id FROM People WHERE Id > 10)", 10848},
      {"SELECT Name FROM People WHERE Id = (SELECT Id FROM People)", 10849},
      // INTO inside a set operation would be dropped unseen.
      {"SELECT Id INTO R FROM People UNION SELECT Id FROM People", 11336},
      {"SELECT Id FROM People EXCEPT (SELECT Id INTO R FROM People)", 11336},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ExpectRaises(c.code, [&] { Run(c.sql); });
  }
  EXPECT_FALSE(TableExists("R"));
}

TEST_P(SelectErrorsTest, AMissingTableIsRefusedInEveryPlace) {
  CreatePeopleAndTeams();
  const int code = GetParam() == Storage::kMemory ? 11505 : 10303;
  for (const char* sql : {"SELECT * FROM Nope", "SELECT * FROM People, Nope",
                          "SELECT * FROM People JOIN Nope ON People.Id = Nope.Id",
                          "SELECT Id FROM People WHERE Id IN (SELECT Id FROM Nope)"}) {
    SCOPED_TRACE(sql);
    ExpectRaises(code, [&] { Run(sql); });
  }
}

// What the engine does not do is refused with a message that says so, not
// with the internal fault it would otherwise run into.
TEST_P(SelectErrorsTest, WhatIsNotDoneIsRefusedAsNotSupported) {
  CreatePeopleAndTeams();
  const std::string subquery_column =
      "Cannot determine expression type: a subquery as a computed column is not supported - "
      "Native error: 30283";
  const std::string outer_join =
      "An outer join whose ON condition holds no equality of columns is not supported - "
      "Native error: 10333";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"SELECT (SELECT City FROM Teams WHERE Team = 'red') FROM People", subquery_column},
      {"SELECT Id, (SELECT MAX(Id) FROM People) + 1 FROM People", subquery_column},
      {"SELECT Name FROM People p LEFT JOIN Teams t ON p.Team > t.Team", outer_join},
      {"SELECT Name FROM People p RIGHT OUTER JOIN Teams t ON p.Score = 10", outer_join},
      {"SELECT Name FROM People p FULL JOIN Teams t ON p.Team <> t.Team OR p.Id = 1", outer_join},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Raised([&] { Run(c.first); }).message, c.second) << c.first;
  }
  // Where the engine can do it, the same shapes still run.
  EXPECT_EQ(Query("SELECT Name FROM People p LEFT JOIN Teams t ON p.Team = t.Team AND p.Score > 10 "
                  "ORDER BY Id").size(),
            5u);
  EXPECT_EQ(Query("SELECT Name FROM People WHERE Id = (SELECT MIN(Id) FROM People)"),
            Rows{"ann"});
}

INSTANTIATE_TEST_SUITE_P(Storages, SelectErrorsTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk), StorageName);

}  // namespace
}  // namespace qbx::select_testing
