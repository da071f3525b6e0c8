// Query expressions: set operations over SELECTs, their nesting and
// precedence, and SELECT ... INTO.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/sql/select/select_test_support.h"

namespace qbx::select_testing {
namespace {

// Fixture for tests of set operations and SELECT ... INTO. Its three number tables overlap only in
// part, so a wrong grouping or a lost duplicate shows in the rows.
class QueryExpressionTest : public SelectTest {
 protected:
  // A(N): 1, 2, 2, 3; B(N): 2, 3, 3, 4; C(N): 3, 4.
  void CreateNumbers() {
    using V = host::Variant;
    // The repeated 2 here and the repeated 3 in B tell UNION ALL, which keeps all eight rows, from
    // UNION, which gives four.
    CreateTable("A", {{"N", host::ftInteger}}, {{V(1)}, {V(2)}, {V(2)}, {V(3)}});
    CreateTable("B", {{"N", host::ftInteger}}, {{V(2)}, {V(3)}, {V(3)}, {V(4)}});
    // M holds 9 and 8, values N never has, so a CORRESPONDING that paired columns by position
    // instead of by name would bring them into the result.
    CreateTable("C", {{"N", host::ftInteger}, {"M", host::ftInteger}},
                {{V(3), V(9)}, {V(4), V(8)}});
  }
};

TEST_P(QueryExpressionTest, SetOperationsCombineTheirMembers) {
  CreateNumbers();
  struct Case {
    const char* sql;
    Rows rows;
  };
  // Rows are compared in order: UNION ALL gives A's rows and then B's, the other forms ascending
  // rows. For precedence, A EXCEPT B INTERSECT C takes {3, 4} from A and leaves 1 and 2; read
  // strictly left to right it would be {1} INTERSECT {3, 4}, which is empty. For association, A
  // EXCEPT B UNION C is {1} plus {3, 4}, while the parenthesised form takes {2, 3, 4} from A and
  // leaves 1.
  const std::vector<Case> cases = {
      {"SELECT N FROM A UNION SELECT N FROM B", {"1", "2", "3", "4"}},
      {"SELECT N FROM A UNION ALL SELECT N FROM B", {"1", "2", "2", "3", "2", "3", "3", "4"}},
      {"SELECT N FROM A INTERSECT SELECT N FROM B", {"2", "3"}},
      {"SELECT N FROM A EXCEPT SELECT N FROM B", {"1"}},
      {"SELECT N FROM A MINUS SELECT N FROM B", {"1"}},
      // INTERSECT binds tighter: A with the intersection of B and C.
      {"SELECT N FROM A UNION SELECT N FROM B INTERSECT SELECT N FROM C", {"1", "2", "3", "4"}},
      {"SELECT N FROM A EXCEPT SELECT N FROM B INTERSECT SELECT N FROM C", {"1", "2"}},
      // One level associates to the left; parentheses regroup.
      {"SELECT N FROM A EXCEPT SELECT N FROM B UNION SELECT N FROM C", {"1", "3", "4"}},
      {"SELECT N FROM A EXCEPT (SELECT N FROM B UNION SELECT N FROM C)", {"1"}},
      {"(SELECT N FROM A) UNION (SELECT N FROM C)", {"1", "2", "3", "4"}},
      {"SELECT N FROM C UNION CORRESPONDING SELECT M, N FROM C", {"3", "4"}},
      {"SELECT N, M FROM C UNION CORRESPONDING BY (M) SELECT M FROM C", {"8", "9"}},
      {"SELECT N FROM A WHERE N > 1 UNION SELECT N FROM B WHERE N < 4", {"2", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Query(c.sql), c.rows);
    EXPECT_EQ(processor_.RowsAffected, 0);
  }
}

// Each statement is checked twice over, by the rows it returns and by the table it leaves behind,
// and then run again to see that an existing table is not replaced.
TEST_P(QueryExpressionTest, SelectIntoMakesALastingTableOnce) {
  CreatePeopleAndTeams();
  struct Case {
    const char* sql;
    const char* table;
    Rows rows;
  };
  const std::vector<Case> cases = {
      // A plain SELECT is copied into the new table.
      {"SELECT * INTO R1 FROM People WHERE Id < 3", "R1", {"1|ann|red|10", "2|Bob|blue|30"}},
      {"SELECT Team, COUNT(*) AS n INTO R2 FROM People GROUP BY Team",
       "R2",
       {"NULL|1", "blue|2", "red|2"}},
      // Only the shown columns: not the GROUP BY column left out, nor a join's.
      {"SELECT COUNT(*) AS n INTO R5 FROM People GROUP BY Team", "R5", {"1", "2", "2"}},
      {"SELECT Name, City INTO R3 FROM People p JOIN Teams t ON p.Team = t.Team "
       "WHERE Score > 20",
       "R3",
       {"Bob|Rome"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Forget(c.table);
    EXPECT_EQ(Query(c.sql), c.rows);
    // Rows written by INTO are not counted as affected.
    EXPECT_EQ(processor_.RowsAffected, 0);
    EXPECT_EQ(TableContents(c.table), c.rows);
    EXPECT_EQ(TableNames(c.table), ResultNames());
    // A second run would overwrite the table: refused, the table kept.
    ExpectRaises(30394, [&] { Run(c.sql); });
    // Read once more because a run that emptied the table before raising would still give the
    // expected error.
    EXPECT_EQ(TableContents(c.table), c.rows);
  }
}

TEST_P(QueryExpressionTest, SelectIntoMemoryMakesAMemoryTable) {
  CreatePeopleAndTeams();
  Forget("R4");
  processor_.SetSQLText("SELECT Id INTO MEMORY R4 FROM People WHERE Id = 1");
  processor_.Execute();
  // Opened by name as a memory table, with no database name set, whichever storage the test runs
  // on.
  TQBXTable table;
  table.SetInMemory(true);
  table.SetTableName("R4");
  ASSERT_TRUE(table.Exists());
  table.Open();
  EXPECT_EQ(TableRows(table), Rows{"1"});
  // The table outlasts the statement that made it, so the test closes and deletes it itself.
  table.Close();
  table.DeleteTable(true);
}

TEST_P(QueryExpressionTest, AnAliasNamesItsColumnInEveryForm) {
  CreatePeopleAndTeams();
  EXPECT_EQ(Query("SELECT Name x, Score 'y', Id [z], Id + 1 AS w FROM People WHERE Id = 1"),
            Rows{"ann|10|1|2"});
  EXPECT_EQ(ResultNames(), (std::vector<std::string>{"x", "y", "z", "w"}));
}

TEST_P(QueryExpressionTest, ColumnsOfOneNameGetDistinctNames) {
  CreatePeopleAndTeams();
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "copy");
    processor_.RequestLive = live;
    // Names are compared without regard to case: the alias id clashes with Id, yet keeps its own
    // spelling before the suffix.
    EXPECT_EQ(Query("SELECT Id, Id, Name AS id FROM People WHERE Score = 30"), Rows{"2|2|Bob"});
    EXPECT_EQ(ResultNames(), (std::vector<std::string>{"Id", "Id_1", "id_2"}));
  }
  // The loop ends with live results requested. In the join below, the table qualifiers don't keep
  // the two Team columns apart.
  processor_.RequestLive = false;
  EXPECT_EQ(Query("SELECT p.Team, t.Team FROM People p JOIN Teams t ON p.Team = t.Team "
                  "WHERE p.Id = 1"),
            Rows{"red|red"});
  EXPECT_EQ(ResultNames(), (std::vector<std::string>{"Team", "Team_1"}));
}

INSTANTIATE_TEST_SUITE_P(Storages, QueryExpressionTest,
                         ::testing::Values(Storage::kMemory, Storage::kDisk), StorageName);

}  // namespace
}  // namespace qbx::select_testing
