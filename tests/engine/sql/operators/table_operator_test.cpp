// The table access operator against the model: what it shows, when it
// copies, conditions, select lists, sorting and DISTINCT over tables with
// NULLs.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/sql/operators/operator_test_support.h"

namespace qbx::operator_testing {
namespace {

// Checks the table access operator by building small tables, running scans over them and comparing
// the shown rows and field names with rows worked out cell by cell in plain C++. A scan is made
// first, then given its select list, then any condition or sort, and only then run and read. In
// the model a row's cells 0, 1 and 2 stand for columns A, B and C. Whether a scan copied its rows
// is judged by the name of its result table, which for a copy begins with the prefix tested here.
bool IsTemporaryName(const std::string& name) { return name.rfind("TEMPORARY_TABLE_", 0) == 0; }

TEST_F(OperatorTest, SelectAllShowsEveryRowAndColumnInTableOrder) {
  std::mt19937 random(1);
  // The generator is seeded outside the loop, so the second round goes on drawing where the first
  // stopped, and each mode gets a table of its own.
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "copy");
    const std::vector<ModelRow> rows = RandomRows(random, 25);
    const std::string name = live ? "Live" : "Copied";
    CreateTable(name, rows);
    auto scan = Scan(name, live);
    std::vector<TQBXSelectListItem> none;
    // The second argument is the index of the last item, not a count: -1 means no items, which
    // shows all columns.
    scan->SetSelectList(none, -1, false);
    Run(*scan);
    EXPECT_EQ(Rows(*scan), Show(rows));
    EXPECT_EQ(FieldNames(*scan), (std::vector<std::string>{"A", "B", "C"}));
    // Live: the base table itself; otherwise a temporary copy.
    EXPECT_EQ(IsTemporaryName(scan->ResultTable->TableName()), !live);
  }
}

// Each condition is paired with a predicate that decides the same question in C++, so the expected
// rows never pass through the engine's own evaluation.
TEST_F(OperatorTest, AConditionKeepsTheRowsItHoldsInPlaceAndInACopy) {
  struct Case {
    const char* condition;
    std::function<bool(const ModelRow&)> holds;
  };
  // The predicates look at the null flag before the value, because a comparison with NULL does not
  // hold: a row with A and C both NULL fails A = C. An OR needs just one side, so a row with B
  // NULL still passes the second case when C is NULL.
  const std::vector<Case> cases = {
      {"A > 1", [](const ModelRow& r) { return !r[0].null && r[0].number > 1; }},
      {"B = 'bob' OR C IS NULL",
       [](const ModelRow& r) { return (!r[1].null && r[1].text == "bob") || r[2].null; }},
      {"A = C", [](const ModelRow& r) { return !r[0].null && !r[2].null && r[0] == r[2]; }},
      {"A IS NULL AND B IS NOT NULL", [](const ModelRow& r) { return r[0].null && !r[1].null; }},
  };
  std::mt19937 random(2);
  const std::vector<ModelRow> rows = RandomRows(random, 40);
  CreateTable("T", rows);
  for (const Case& c : cases) {
    std::vector<ModelRow> expected;
    // Walking the rows in table order makes the later comparison check the order as well as the
    // contents.
    for (const ModelRow& row : rows) {
      if (c.holds(row)) expected.push_back(row);
    }
    for (const bool live : {false, true}) {
      SCOPED_TRACE(std::string(c.condition) + (live ? " live" : " copy"));
      auto scan = Scan("T", live);
      std::vector<TQBXSelectListItem> none;
      scan->SetSelectList(none, -1, false);
      scan->SetCondition(Condition(c.condition));
      Run(*scan);
      EXPECT_EQ(Rows(*scan), Show(expected));
    }
  }
}

TEST_F(OperatorTest, ConditionsPushedOneAfterAnotherAllHold) {
  // An ON part and a WHERE part can land on one table: the second must not
  // replace the first.
  std::mt19937 random(12);
  const std::vector<ModelRow> rows = RandomRows(random, 40);
  CreateTable("T", rows);
  std::vector<ModelRow> expected;
  for (const ModelRow& row : rows) {
    // Both halves matter: a row with A = 2 and B NULL would slip in if the second condition were
    // lost, and one with A = 0 and B = 'bob' if it replaced the first.
    if (!row[0].null && row[0].number > 1 && !row[1].null) expected.push_back(row);
  }
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "copy");
    auto scan = Scan("T", live);
    std::vector<TQBXSelectListItem> none;
    scan->SetSelectList(none, -1, false);
    scan->SetCondition(Condition("A > 1"));
    scan->SetCondition(Condition("B IS NOT NULL"));
    Run(*scan);
    EXPECT_EQ(Rows(*scan), Show(expected));
  }
}

TEST_F(OperatorTest, ASelectListNamesAndComputesItsColumns) {
  std::mt19937 random(3);
  const std::vector<ModelRow> rows = RandomRows(random, 20);
  CreateTable("T", rows);
  // The third argument is the name the table goes by in the statement; the item for B below is
  // qualified with it.
  auto scan = Scan("T", false, "t");
  // Column takes the field, then the name to show, then the table. The lower-case "a" must still
  // find column A, yet the result keeps the spelling asked for.
  std::vector<TQBXSelectListItem> items = {Column("a"),
                                           Column("a", "again"),
                                           Column("B", "x", "t"),
                                           Computed("A + 1"),
                                           Computed("C * 2", "s")};
  scan->SetSelectList(items, static_cast<std::int32_t>(items.size()) - 1, false);
  Run(*scan);
  const std::vector<std::string> names = FieldNames(*scan);
  // An assertion rather than an expectation, since the lines below index into the names.
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "a");
  EXPECT_EQ(names[1], "again");
  // A column selected twice is a second column, under a name of its own.
  EXPECT_EQ(scan->Links[static_cast<std::size_t>(scan->SelectList[1])].Name, "A_1");
  EXPECT_EQ(names[2], "x");
  // Only the start of a generated name is fixed here; what follows it is left open.
  EXPECT_EQ(names[3].rfind("Expr", 0), 0u) << names[3];
  EXPECT_EQ(names[4], "s");
  TextRows expected;
  for (const ModelRow& row : rows) {
    expected.push_back({row[0].Show(), row[0].Show(), row[1].Show(),
                        // The engine's sum takes the other operand when one is NULL.
                        row[0].null ? "1" : std::to_string(row[0].number + 1),
                        row[2].null ? "NULL" : std::to_string(row[2].number * 2)});
  }
  EXPECT_EQ(Rows(*scan), expected);
}

// A live result can't reorder or rename the table's own columns, so the select list has to act as
// a view over it. The table name proves that nothing was copied, and the field names and rows
// prove that the view is applied.
TEST_F(OperatorTest, ALiveSelectListShowsTheTableItselfThroughAProjection) {
  std::mt19937 random(10);
  const std::vector<ModelRow> rows = RandomRows(random, 15);
  CreateTable("T", rows);
  auto scan = Scan("T", true, "t");
  std::vector<TQBXSelectListItem> items = {Column("C", "third"), Column("A", "", "t")};
  scan->SetSelectList(items, 1, false);
  scan->SetCondition(Condition("C IS NOT NULL"));
  Run(*scan);
  EXPECT_EQ(scan->ResultTable->TableName(), "T");
  EXPECT_EQ(FieldNames(*scan), (std::vector<std::string>{"third", "A"}));
  std::vector<ModelRow> expected;
  for (const ModelRow& row : rows) {
    if (!row[2].null) expected.push_back(row);
  }
  // The model filters on C first and then picks columns 2 and 0, matching the select list's order
  // of C before A.
  EXPECT_EQ(Rows(*scan), Show(Pick(expected, {2, 0})));
}

TEST_F(OperatorTest, AResultTableNamedForIntoLastsAfterTheOperator) {
  std::mt19937 random(11);
  const std::vector<ModelRow> rows = RandomRows(random, 10);
  CreateTable("T", rows);
  {
    // No row count is set on the wrapper, and the expected rows below include every row of T. The
    // block ends the operator's life before the saved table is opened.
    auto top = std::make_unique<TQBXAOSQLTopRowCount>(Scan("T"));
    std::vector<TQBXSelectListItem> items = {Column("B"), Computed("A * 10", "Tens")};
    top->SetSelectList(items, 1, false);
    top->SetResultTable(false, "Saved", "DB");
    Run(*top);
  }
  // A separate table component reads the result, so the check depends on nothing the operator
  // held.
  TQBXTable saved;
  saved.SetDatabaseName("DB");
  saved.SetTableName("Saved");
  saved.Open();
  TextRows shown;
  for (saved.First(); !saved.Eof(); saved.Next()) {
    shown.push_back({saved.FieldByName("B")->IsNull() ? "NULL" : saved.FieldByName("B")->AsString(),
                     saved.FieldByName("Tens")->IsNull() ? "NULL"
                                                         : saved.FieldByName("Tens")->AsString()});
  }
  TextRows expected;
  for (const ModelRow& row : rows) {
    // A product with NULL stays NULL, unlike the sum in the select list test: A = 3 gives 30, A
    // NULL gives NULL.
    expected.push_back({row[1].Show(), row[0].null ? "NULL" : std::to_string(row[0].number * 10)});
  }
  EXPECT_EQ(shown, expected);
}

TEST_F(OperatorTest, ACopyKeepsTheValuesOfAnAutoIncColumn) {
  {
    TQBXTable table;
    table.SetDatabaseName("DB");
    table.SetTableName("Numbered");
    table.FieldDefs().Add("ID", host::ftAutoInc);
    table.FieldDefs().Add("Name", host::ftString, 8);
    table.CreateTable();
    table.Open();
    for (const char* name : {"ann", "bob", "cy"}) {
      // The null ID leaves the number to the engine: ann takes 1, bob 2 and cy 3.
      table.AppendRecord({host::Variant(), host::Variant(name)});
    }
    table.First();
    table.Delete();  // the numbers left start at 2
  }
  for (const bool select_list : {false, true}) {
    SCOPED_TRACE(select_list ? "select list" : "all columns");
    auto scan = Scan("Numbered");
    std::vector<TQBXSelectListItem> items = {Column("ID"), Column("Name")};
    // Both rounds pass the same two items; the last index alone decides whether they are used. A
    // copy that drew fresh numbers would show 1 and 2 instead of 2 and 3.
    scan->SetSelectList(items, select_list ? 1 : -1, false);
    Run(*scan);
    EXPECT_EQ(Rows(*scan), (TextRows{{"2", "bob"}, {"3", "cy"}}));
  }
}

// The error comes from setting the select list, before any run, so an empty table is enough. The
// scan is known as t, which makes both items qualified with U unresolvable, even though A exists
// in T.
TEST_F(OperatorTest, AStarOfAnotherTableAndAMissingColumnFindNothing) {
  CreateTable("T", {});
  for (const TQBXSelectListItem& item : {Column("X"), AllOf("U"), Column("A", "", "U")}) {
    auto scan = Scan("T", false, "t");
    std::vector<TQBXSelectListItem> items = {item};
    const testing_support::RaisedError raised =
        testing_support::Raised([&] { scan->SetSelectList(items, 0, false); });
    EXPECT_EQ(raised.code, 10305);
    EXPECT_NE(raised.message.find("Cannot find field " + item.FieldName), std::string::npos)
        << raised.message;
  }
}

TEST_F(OperatorTest, SortingOrdersByAnIndexInPlaceOrByACopy) {
  std::mt19937 random(4);
  const std::vector<ModelRow> rows = RandomRows(random, 40);
  CreateTable("Plain", rows);
  CreateTable("Indexed", rows, "B;A", "B");
  std::vector<ModelRow> expected = rows;
  // Column 1 (B) descending, then column 0 (A) ascending, the same order the index on "B;A" and
  // the sort request ask for.
  SortRows(expected, {1, 0}, {true, false});
  for (const char* name : {"Plain", "Indexed"}) {
    SCOPED_TRACE(name);
    auto scan = Scan(name, true);
    std::vector<TQBXSelectListItem> none;
    scan->SetSelectList(none, -1, false);
    scan->SetSort("B;A", "B", "", "", true);
    Run(*scan);
    // Only an index that gives the order lets a live result be the table.
    EXPECT_EQ(IsTemporaryName(scan->ResultTable->TableName()), std::string(name) == "Plain");
    TextRows keys;
    // Only the sort keys are compared, because rows that agree in B and A but differ in C may come
    // out in either order.
    for (const auto& row : Rows(*scan)) keys.push_back({row[1], row[0]});
    EXPECT_EQ(keys, Show(Pick(expected, {1, 0})));
  }
}

TEST_F(OperatorTest, DistinctKeepsOneRowPerValueAndNullsCountAsOneValue) {
  std::mt19937 random(5);
  for (int round = 0; round < 4; ++round) {
    const std::vector<ModelRow> rows = RandomRows(random, 30);
    const std::string plain = "Plain" + std::to_string(round);
    const std::string indexed = "Indexed" + std::to_string(round);
    CreateTable(plain, rows);
    CreateTable(indexed, rows, "A;B");
    // Columns are cut to A and B before duplicates go, so rows differing only in C become one. The
    // result is expected in sorted order, with or without the index.
    const TextRows expected = Show(DistinctSorted(Pick(rows, {0, 1})));
    for (const std::string& name : {plain, indexed}) {
      SCOPED_TRACE(name);
      auto scan = Scan(name);
      std::vector<TQBXSelectListItem> items = {Column("A"), Column("B")};
      scan->SetSelectList(items, 1, true);
      Run(*scan);
      EXPECT_EQ(Rows(*scan), expected);
    }
  }
}

// Four rows whose indexed column is NULL must give one row: for DISTINCT, NULLs are equal to each
// other, though a condition such as A = C would not treat them so.
TEST_F(OperatorTest, DistinctOverAnIndexKeepsOneRowOfNulls) {
  const std::vector<ModelRow> rows(4, ModelRow{Cell::Null(), Cell::Null(), Cell::Int(1)});
  CreateTable("T", rows, "B");
  auto scan = Scan("T");
  std::vector<TQBXSelectListItem> items = {Column("B")};
  scan->SetSelectList(items, 0, true);
  Run(*scan);
  EXPECT_EQ(Rows(*scan), (TextRows{{"NULL"}}));
}

TEST_F(OperatorTest, DistinctFollowsTheSortAndItsCaseRule) {
  const std::vector<ModelRow> rows = {
      {Cell::Int(1), Cell::Text("bob"), Cell::Null()}, {Cell::Int(2), Cell::Text("Bob"), Cell::Null()},
      {Cell::Int(3), Cell::Text("ann"), Cell::Null()}, {Cell::Int(4), Cell::Null(), Cell::Null()},
      {Cell::Int(5), Cell::Text("BOB"), Cell::Null()}, {Cell::Int(6), Cell::Null(), Cell::Null()},
  };
  CreateTable("T", rows);
  auto scan = Scan("T");
  std::vector<TQBXSelectListItem> items = {Column("B")};
  scan->SetSelectList(items, 0, true);
  // B is sorted descending, and naming it in the third list makes case not count: bob, Bob and BOB
  // merge into one row, as do the two NULLs, so six rows become three. NULL sorts lowest and
  // therefore comes last.
  scan->SetSort("B", "B", "B", "", true);
  Run(*scan);
  const TextRows result = Rows(*scan);
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0], (std::vector<std::string>{"bob"}));  // the first of its kind
  EXPECT_EQ(result[1], (std::vector<std::string>{"ann"}));
  EXPECT_EQ(result[2], (std::vector<std::string>{"NULL"}));
}

TEST_F(OperatorTest, OpeningRefusesMissingTables) {
  // Neither case calls Run: making the scan is enough to raise the error.
  ExpectRaises(10303, [] { Scan("Missing"); });
  ExpectRaises(11505, [] {
    TQBXAOTable scan("MEMORY", "", "Missing", "", true, false, "");
  });
}

// Numbers count from 1 along the select list and give the source column, not the name shown: 2
// yields A, although that item is shown as "first".
TEST_F(OperatorTest, OrderByColumnNumbersNameSelectedColumns) {
  CreateTable("T", {});
  auto scan = Scan("T");
  std::vector<TQBXSelectListItem> items = {Column("C"), Column("A", "first")};
  scan->SetSelectList(items, 1, false);
  EXPECT_EQ(scan->GetOrderByColumnName(1), "C");
  EXPECT_EQ(scan->GetOrderByColumnName(2), "A");
  // With two items, 0 and 3 are the nearest numbers outside the range on either side.
  ExpectRaises(11395, [&] { scan->GetOrderByColumnName(0); });
  ExpectRaises(11395, [&] { scan->GetOrderByColumnName(3); });
}

}  // namespace
}  // namespace qbx::operator_testing
