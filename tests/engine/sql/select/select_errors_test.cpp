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

// A refusal names what is wrong: the column, the table, the subquery's
// reference to the outer statement.
TEST_P(SelectErrorsTest, RefusalsNameWhatIsWrong) {
  CreatePeopleAndTeams();
  struct Case {
    const char* sql;
    const char* named;  // text the message holds
  };
  const std::vector<Case> cases = {
      {"SELECT Id FROM People WHERE Nosuch = 1", "column 'Nosuch'"},
      {"SELECT Id FROM People WHERE Id = 1 AND u.Id = 2", "column 'u.Id'"},
      {"SELECT Id FROM People p WHERE Team IN (SELECT Team FROM Teams t WHERE t.City = p.Name)",
       "column 'p.Name'"},
      {"INSERT INTO Nosuch VALUES (1)", "'Nosuch'"},
      {"INSERT INTO Nosuch (Id) VALUES (1)", "'Nosuch'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_NE(testing_support::Raised([&] { Run(c.sql); }).message.find(c.named),
              std::string::npos)
        << testing_support::Raised([&] { Run(c.sql); }).message;
  }
}

// A subquery runs once, before the statement's rows: one that names the
// outer statement's table through a name its own FROM list hides behind an
// alias is refused rather than read as its own table.
TEST_P(SelectErrorsTest, ASubqueryReadingTheOuterRowIsRefused) {
  CreatePeopleAndTeams();
  for (const char* sql :
       {"SELECT Id FROM People WHERE Score = (SELECT MAX(Score) FROM People p WHERE p.Team = "
        "People.Team)",
        "SELECT Id FROM People WHERE EXISTS (SELECT 1 FROM People p WHERE p.Score > People.Score)",
        "SELECT Id FROM People WHERE Id IN (SELECT People.Id FROM People AS p)",
        "SELECT Id FROM People WHERE Id IN (SELECT p.Id FROM People AS p JOIN Teams t ON "
        "t.Team = People.Team)"}) {
    SCOPED_TRACE(sql);
    const testing_support::RaisedError raised = testing_support::Raised([&] { Run(sql); });
    EXPECT_EQ(raised.code, 30403);
    EXPECT_NE(raised.message.find("'People."), std::string::npos) << raised.message;
  }
  // Its own table under its own name, or under an alias it uses, runs.
  EXPECT_EQ(Query("SELECT Id FROM People WHERE Score = (SELECT MAX(p.Score) FROM People p)"),
            Rows{"2"});
  EXPECT_EQ(Query("SELECT Id FROM People WHERE Score = (SELECT MAX(People.Score) FROM People)"),
            Rows{"2"});
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Nesting far beyond the bounds ends in the bound's error, not in a stack
// overflow or an allocation without end; nesting a person writes still runs.
TEST_P(SelectErrorsTest, NestingBeyondTheBoundsIsRefused) {
  CreatePeopleAndTeams();
  // Deep enough to have overflowed the stack, under the sanitizers too.
  constexpr int kDeep = 20000;
  const std::string select = "SELECT Id FROM People WHERE ";
  const auto parenthesised = [](const std::string& inner, int levels) {
    return Repeated("(", levels) + inner + Repeated(")", levels);
  };
  const auto nested_in = [](int levels) {
    return "Id IN " + Repeated("(SELECT Id FROM People WHERE Id IN ", levels) + "(1)" +
           Repeated(")", levels);
  };
  struct Case {
    const char* what;
    std::string sql;
    int code;  // 0: runs
  };
  const std::vector<Case> cases = {
      {"a condition in parentheses", select + parenthesised("Id = 1", kDeep), 30400},
      {"a value in parentheses", select + "Id = " + parenthesised("1", kDeep), 30400},
      {"function arguments", select + "Name = " + Repeated("UPPER(", kDeep) + "1" + Repeated(")", kDeep),
       30400},
      {"a chain of ORs", select + "Id = 0" + Repeated(" OR Id = 1", kDeep), 30402},
      {"a chain of products", select + "Id = 1" + Repeated(" * 1", kDeep), 30402},
      {"subqueries in subqueries", select + nested_in(2000), 30401},
      {"50 parentheses", select + parenthesised("Id = 1", 50), 0},
      {"50 parentheses around a value", select + "Id = " + parenthesised("1", 50), 0},
      {"a chain of 500 ORs", select + "Id = 0" + Repeated(" OR Id = 1", 500), 0},
      {"30 subqueries in subqueries", select + nested_in(30), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.code == 0) {
      EXPECT_EQ(Query(c.sql), Rows{"1"});
    } else {
      ExpectRaises(c.code, [&] { Run(c.sql); });
    }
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
