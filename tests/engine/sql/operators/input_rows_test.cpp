// Tables read once, forward, to the end: an operator's input read into
// memory holds the rows a table operator presents (its order, its
// condition) and nothing else, with the table's dataset left on the row it
// stood on; a copy walks the index that orders it; a result table filled
// by an operator stands on its first row afterwards.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/values/variant.h"
#include "engine/sql/operators/input_rows.h"
#include "tests/engine/sql/operators/operator_test_support.h"

namespace qbx::operator_testing {
namespace {

std::vector<std::string> CurrentRow(TQBXTable& table) {
  std::vector<std::string> row;
  for (int i = 0; i < table.FieldCount(); ++i) {
    host::TField* field = table.Fields()[i];
    row.push_back(field->IsNull() ? "NULL" : field->AsString());
  }
  return row;
}

TextRows HeldRows(const TQBXInputRows& rows, std::int32_t width) {
  TextRows shown;
  for (std::int32_t row = 0; row < rows.RowCount(); ++row) {
    std::vector<std::string> cells;
    for (std::int32_t column = 0; column < width; ++column) {
      const TQBXVariant& value = rows.Value(row, column);
      cells.push_back(value.IsNull() ? "NULL" : value.GetAsString());
    }
    shown.push_back(std::move(cells));
  }
  return shown;
}

TEST_F(OperatorTest, HeldRowsAreTheRowsTheTableShowsAndItStaysWhereItStood) {
  struct Case {
    const char* condition;  // empty: none
    bool by_index;          // ordered by the index on B
  };
  const Case cases[] = {{"", false}, {"C > 1 OR B = 'bob'", false}, {"", true}, {"A < 3", true}};
  std::mt19937 random(31);
  CreateTable("T", RandomRows(random, 60), "B");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.condition) + (c.by_index ? " by index" : " in table order"));
    auto scan = Scan("T", true);
    std::vector<TQBXSelectListItem> none;
    scan->SetSelectList(none, -1, false);
    if (*c.condition != '\0') scan->SetCondition(Condition(c.condition));
    if (c.by_index) scan->SetSort("B", "", "", "", false);
    scan->BeginRead();
    scan->Prepare(false);
    TQBXTable& table = *scan->ResultTable;
    // What the table shows, read as its users read it.
    TextRows shown;
    for (table.First(); !table.Eof(); table.Next()) shown.push_back(CurrentRow(table));
    ASSERT_GE(shown.size(), 3u);
    table.First();
    table.Next();

    const TQBXInputRows held(*scan, {0}, false);

    EXPECT_EQ(HeldRows(held, 3), shown);
    EXPECT_EQ(CurrentRow(table), shown[1]);
    table.Next();
    EXPECT_EQ(CurrentRow(table), shown[2]);
    scan->EndRead();
  }
}

TEST_F(OperatorTest, ACopyOfAMemoryTableFollowsTheIndexItWalksAndItsCondition) {
  std::mt19937 random(33);
  const std::vector<ModelRow> rows = RandomRows(random, 50);
  CreateTable("OrderedInMemory", rows, "B;A", "B", true);
  std::vector<ModelRow> expected;
  for (const ModelRow& row : rows) {
    if (!row[2].null && row[2].number > 0) expected.push_back(row);
  }
  SortRows(expected, {1, 0}, {true, false});
  {
    TQBXAOTable scan("", "", "OrderedInMemory", "", true, false, "");
    std::vector<TQBXSelectListItem> none;
    scan.SetSelectList(none, -1, false);
    scan.SetCondition(Condition("C > 0"));
    scan.SetSort("B;A", "B", "", "", true);
    Run(scan);
    TextRows keys;
    for (const auto& row : Rows(scan)) keys.push_back({row[1], row[0]});
    EXPECT_EQ(keys, Show(Pick(expected, {1, 0})));
    EXPECT_EQ(Rows(scan).size(), expected.size());
  }
  TQBXTable table;
  table.SetInMemory(true);
  table.SetTableName("OrderedInMemory");
  table.DeleteTable(true);
}

TEST_F(OperatorTest, AFilledResultTableStandsOnItsFirstRow) {
  std::mt19937 random(32);
  const std::vector<ModelRow> rows = RandomRows(random, 20);
  CreateTable("T", rows);
  auto scan = Scan("T");
  std::vector<TQBXSelectListItem> none;
  scan->SetSelectList(none, -1, false);
  Run(*scan);
  TQBXTable& table = *scan->ResultTable;
  ASSERT_FALSE(table.Eof());
  EXPECT_EQ(CurrentRow(table), Show(rows).front());
  EXPECT_EQ(table.RecordCount(), 20);
  EXPECT_EQ(Rows(*scan), Show(rows));
}

}  // namespace
}  // namespace qbx::operator_testing
