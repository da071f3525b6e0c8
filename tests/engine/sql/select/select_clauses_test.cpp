// One SELECT per clause, run through the processor over a memory database
// and a database file: the rows each must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/expressions/expr_aggregate.h"
#include "engine/sql/statements/distinct_spill_table.h"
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
      {"SELECT ALL Team FROM People WHERE Id < 3", {"red", "blue"}},
      {"SELECT DISTINCT Team FROM People", {"NULL", "blue", "red"}},
      {"SELECT TOP 2 Id FROM People", {"1", "2"}},
      {"SELECT TOP 2, 3 Id FROM People", {"3", "4"}},
      {"SELECT TOP 0 Id FROM People", {}},
      // TOP keeps the first rows of the table, then the sort orders them.
      {"SELECT TOP 2 Id FROM People ORDER BY Score DESC", {"2", "1"}},
      {"SELECT Id, Score * 2 FROM People WHERE Id = 3", {"3|40"}},
      // The value layer's sum: a NULL left operand takes the right one, a
      // NULL right operand makes the sum NULL.
      {"SELECT Score + 1, 1 + Score, Score * 2 FROM People WHERE Id = 5", {"1|NULL|NULL"}},
      {"SELECT Id AS n FROM People WHERE n > 3", {"4", "5"}},
      {"SELECT People.Name FROM People WHERE People.Id = 1", {"ann"}},
      {"SELECT p.Name FROM People p WHERE p.Id = 1", {"ann"}},
      {"SELECT p.* FROM People AS p WHERE p.Id = 4", {"4|dee|NULL|5"}},
      {"SELECT Name FROM People ORDER BY 1 DESC", {"eve", "dee", "cy", "Bob", "ann"}},
      {"SELECT Name FROM People ORDER BY Name", {"ann", "Bob", "cy", "dee", "eve"}},
      {"SELECT Name FROM People ORDER BY Name NOCASE", {"ann", "Bob", "cy", "dee", "eve"}},
      {"SELECT Name FROM People ORDER BY Team DESC, Id", {"ann", "cy", "Bob", "eve", "dee"}},
      {"SELECT Name FROM People ORDER BY People.Score", {"eve", "dee", "ann", "cy", "Bob"}},
      {"SELECT Id FROM People ORDER BY INDEX ix", {"1", "2", "3", "4", "5"}},
      {"SELECT Name FROM People WHERE Team IS NULL OR Score >= 30", {"Bob", "dee"}},
      {"SELECT Name FROM People WHERE Name LIKE 'd%'", {"dee"}},
      {"SELECT Name FROM People WHERE Id IN (2, 4)", {"Bob", "dee"}},
      {"SELECT Name FROM People WHERE Score BETWEEN 10 AND 20", {"ann", "cy"}},
      // Grouping.
      {"SELECT Team, COUNT(*) FROM People GROUP BY Team", {"NULL|1", "blue|2", "red|2"}},
      {"SELECT Team, SUM(Score), MAX(Name) FROM People GROUP BY Team",
       {"NULL|5|dee", "blue|30|eve", "red|30|cy"}},
      {"SELECT COUNT(*) FROM People", {"5"}},
      {"SELECT COUNT(Score), MIN(Score), AVG(Score) FROM People", {"4|5|16.25"}},
      {"SELECT COUNT(*) + 1 FROM People", {"6"}},
      {"SELECT Team, COUNT(*) + 1 FROM People GROUP BY Team", {"NULL|2", "blue|3", "red|3"}},
      {"SELECT Team FROM People GROUP BY Team HAVING COUNT(*) > 1", {"blue", "red"}},
      {"SELECT Team, COUNT(*) FROM People GROUP BY Team HAVING COUNT(*) = 1", {"NULL|1"}},
      {"SELECT Team, COUNT(*) AS n FROM People GROUP BY Team ORDER BY 2 DESC, 1",
       {"blue|2", "red|2", "NULL|1"}},
      {"SELECT COUNT(*) FROM People WHERE Score > 100", {"0"}},
      {"SELECT Team FROM People WHERE Score > 100 GROUP BY Team", {}},
      // Aggregates over no rows make one row, GROUP BY or not; HAVING can drop it.
      {"SELECT Team, COUNT(*), SUM(Score) FROM People WHERE Score > 100 GROUP BY Team",
       {"NULL|0|NULL"}},
      {"SELECT Team, COUNT(*) FROM People WHERE Score > 100 GROUP BY Team HAVING COUNT(*) > 0",
       {}},
      {"SELECT COUNT(*), MAX(Name) FROM People WHERE 1 = 0", {"0|NULL"}},
      // HAVING without GROUP BY still filters.
      {"SELECT Id FROM People HAVING Id > 3", {"4", "5"}},
      {"SELECT COUNT(*) FROM People HAVING COUNT(*) > 10", {}},
      {"SELECT COUNT(*) FROM People HAVING COUNT(*) > 1", {"5"}},
      // Joins.
      {"SELECT Name, City FROM People, Teams WHERE People.Team = Teams.Team ORDER BY Name",
       {"ann|Oslo", "Bob|Rome", "cy|Oslo", "eve|Rome"}},
      {"SELECT COUNT(*) FROM People, Teams", {"15"}},
      {"SELECT Name, City FROM People p JOIN Teams t ON p.Team = t.Team ORDER BY Name",
       {"ann|Oslo", "Bob|Rome", "cy|Oslo", "eve|Rome"}},
      // A join without ORDER BY gives its rows in no set order.
      {"SELECT Name, City FROM People p INNER JOIN Teams t ON p.Team = t.Team AND p.Score > 10 "
       "ORDER BY Name",
       {"Bob|Rome", "cy|Oslo"}},
      {"SELECT Name, City FROM People p LEFT OUTER JOIN Teams t ON p.Team = t.Team ORDER BY Name",
       {"ann|Oslo", "Bob|Rome", "cy|Oslo", "dee|NULL", "eve|Rome"}},
      {"SELECT Name, City FROM People p RIGHT JOIN Teams t ON p.Team = t.Team ORDER BY City",
       {"NULL|Lima", "ann|Oslo", "cy|Oslo", "Bob|Rome", "eve|Rome"}},
      {"SELECT COUNT(*) FROM People p FULL JOIN Teams t ON p.Team = t.Team", {"6"}},
      {"SELECT Name, City FROM People p LEFT JOIN Teams t ON p.Team = t.Team WHERE City IS NULL",
       {"dee|NULL"}},
      // The rest of an outer join's ON decides the padding; it drops no row.
      {"SELECT Name, City FROM People p LEFT JOIN Teams t ON p.Team = t.Team AND t.City = 'Oslo' "
       "ORDER BY Name",
       {"ann|Oslo", "Bob|NULL", "cy|Oslo", "dee|NULL", "eve|NULL"}},
      // A WHERE equality over an outer join stays a condition on its rows.
      {"SELECT Name FROM People p LEFT JOIN Teams t ON p.Team = t.Team WHERE p.Name = t.City", {}},
      {"SELECT Name, City FROM People JOIN Teams USING (Team) WHERE Score >= 20 ORDER BY Name",
       {"Bob|Rome", "cy|Oslo"}},
      {"SELECT Name, City FROM People NATURAL JOIN Teams WHERE Id = 1", {"ann|Oslo"}},
      {"SELECT COUNT(*) FROM People CROSS JOIN Teams", {"15"}},
      {"SELECT p.Name, q.Name FROM People p JOIN People q ON p.Score < q.Score "
       "WHERE q.Id = 3 ORDER BY p.Name",
       {"ann|cy", "dee|cy"}},
      {"SELECT Name FROM (People p JOIN Teams t ON p.Team = t.Team) WHERE City = 'Rome' "
       "ORDER BY Name",
       {"Bob", "eve"}},
      // Subqueries.
      {"SELECT Name FROM People WHERE Team IN (SELECT Team FROM Teams WHERE City = 'Oslo')",
       {"ann", "cy"}},
      {"SELECT Name FROM People WHERE Score = (SELECT MAX(Score) FROM People)", {"Bob"}},
      {"SELECT Id FROM People WHERE Id IN (SELECT Id FROM People ORDER BY Id DESC)",
       {"1", "2", "3", "4", "5"}},
      {"SELECT Id FROM People WHERE Score IN (SELECT Score FROM People WHERE Id <> 3)",
       {"1", "2", "4"}},
      {"SELECT City FROM Teams WHERE EXISTS (SELECT * FROM People WHERE Score > 25)",
       {"Oslo", "Rome", "Lima"}},
      {"SELECT City FROM Teams WHERE NOT EXISTS (SELECT * FROM People WHERE Score > 99)",
       {"Oslo", "Rome", "Lima"}},
      // Columns of one name are told apart.
      {"SELECT Id, Id FROM People WHERE Id = 1", {"1|1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Query(c.sql), c.rows);
  }
}

// A join keeps its join columns out of its result unless something above
// reads them: every reader of them must still see their values.
TEST_P(SelectClausesTest, JoinColumnsReachEveryReaderAbove) {
  CreatePeopleAndTeams();
  const Case cases[] = {
      {"SELECT * FROM People p JOIN Teams t ON p.Team = t.Team WHERE Id = 1",
       {"1|ann|red|10|red|Oslo"}},
      {"SELECT p.Team, t.Team, Name FROM People p JOIN Teams t ON p.Team = t.Team WHERE Id = 2",
       {"blue|blue|Bob"}},
      {"SELECT Name FROM People p JOIN Teams t ON p.Team = t.Team ORDER BY t.Team DESC, Name",
       {"ann", "cy", "Bob", "eve"}},
      {"SELECT p.Team, COUNT(*) FROM People p JOIN Teams t ON p.Team = t.Team GROUP BY p.Team "
       "ORDER BY 1",
       {"blue|2", "red|2"}},
      {"SELECT DISTINCT t.Team FROM People p JOIN Teams t ON p.Team = t.Team ORDER BY 1",
       {"blue", "red"}},
      {"SELECT DISTINCT City FROM People p JOIN Teams t ON p.Team = t.Team ORDER BY 1",
       {"Oslo", "Rome"}},
      {"SELECT COUNT(*) FROM People p JOIN Teams t ON p.Team = t.Team", {"4"}},
      // The first join's column is the second join's key.
      {"SELECT p.Name, q.Name FROM People p JOIN Teams t ON p.Team = t.Team "
       "JOIN People q ON t.Team = q.Team WHERE p.Id = 1 ORDER BY 2",
       {"ann|ann", "ann|cy"}},
      {"SELECT Name, Team FROM People JOIN Teams USING (Team) WHERE Id = 3", {"cy|red"}},
      {"SELECT City FROM People NATURAL JOIN Teams WHERE Team = 'blue' ORDER BY Id",
       {"Rome", "Rome"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Query(c.sql), c.rows);
  }
}

TEST_P(SelectClausesTest, ParametersReachConditionsAndSubqueries) {
  CreatePeopleAndTeams();
  TQBXSQLParam& low = processor_.Params.AddParam();
  low.SetName("low");
  low.SetAsInteger(15);
  TQBXSQLParam& city = processor_.Params.AddParam();
  city.SetName("city");
  city.SetAsString("Oslo");
  EXPECT_EQ(Query("SELECT Name FROM People WHERE Score > :low AND Team IN "
                  "(SELECT Team FROM Teams WHERE City = :city)"),
            Rows{"cy"});
}

TEST_P(SelectClausesTest, TheStatementsOfOneTextRunInTurn) {
  CreatePeopleAndTeams();
  Forget("Picked");
  EXPECT_EQ(Query("SELECT Id INTO Picked FROM People WHERE Score > 15; "
                  "SELECT Name FROM People WHERE Id IN (SELECT Id FROM Picked) ORDER BY Name"),
            (Rows{"Bob", "cy"}));
}

// A DISTINCT aggregate whose group outgrows the values it holds in memory
// goes on in a temporary table and still counts each value once.
TEST_P(SelectClausesTest, ADistinctAggregateBeyondMemoryCountsEachValueOnce) {
  // 257 x 257 pairs: 66,049 distinct values, more than a group keeps in memory.
  std::vector<std::vector<host::Variant>> numbers;
  for (int n = 0; n < 257; ++n) numbers.push_back({host::Variant(n)});
  CreateTable("N", {{"n", host::ftInteger}}, numbers);
  EXPECT_EQ(Query("SELECT COUNT(DISTINCT a.n * 257 + b.n), COUNT(DISTINCT b.n), "
                  "SUM(DISTINCT a.n) FROM N a, N b"),
            Rows{"66049|257|32896"});
}

// The spill table itself: values of each type told apart, a text by its case.
TEST_P(SelectClausesTest, TheSpillTableTellsValuesApart) {
  struct Case {
    AdvancedFieldType type;
    std::int32_t size;
    std::vector<std::string> values;  // texts, or numbers for kAdvDouble
    std::vector<bool> counted;
  };
  const std::vector<Case> cases = {
      {kAdvVarchar, 10, {"b", "a", "b", "A", "c", "a"}, {true, true, false, true, true, false}},
      {kAdvDouble, 0, {"2.5", "-1", "2.5", "0", "-1"}, {true, true, false, true, false}},
  };
  for (const Case& c : cases) {
    // Spills at the second value, so nearly every value is looked up in the table.
    TQBXDistinctValues seen([&c] { return DistinctSpillTables()(c.type, c.size); }, 1);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      TQBXVariant value;
      if (c.type == kAdvDouble) {
        value.SetAsDouble(std::stod(c.values[i]));
      } else {
        value.SetAsString(c.values[i]);
      }
      EXPECT_EQ(seen.Add(value), c.counted[i]) << c.values[i] << " of type " << c.type;
    }
    EXPECT_TRUE(seen.Spilled());
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, SelectClausesTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk), StorageName);

}  // namespace
}  // namespace qbx::select_testing
