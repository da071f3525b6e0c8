// Tables read once, forward, to the end: an operator's input read into
// memory holds the rows a table operator presents (its order, its
// condition) and nothing else, with the table's dataset left on the row it
// stood on; a copy walks the index that orders it; a result table filled
// by an operator stands on its first row afterwards.
#include <map>
#include <optional>
#include <span>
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
      TQBXVariant value;
      rows.Read(row, column, value, false);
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

// Rows keyed by one text column go to the rows of their own spelling only,
// whichever way the key is found: spellings alike in their first eight
// bytes, or in all but length, the empty text, NULL, and more spellings
// than are compared one by one, early ones coming back after the later.
TEST_F(OperatorTest, RowsKeyedByATextGoToTheirOwnSpellingOnly) {
  const std::vector<std::string> spellings = {
      "abcdefgh", "abcdefgh1", "abcdefgh2", "abcdefg", "abcdefghi", "ab", "b", "",
      "a longer text of twenty", "a longer text of twentY", "c", "d", "e"};
  struct Case {
    const char* name;
    std::size_t spelling_count;  // of the list above, the first ones
    bool in_memory;
  };
  const Case cases[] = {{"few", 7, false}, {"many", spellings.size(), false},
                        {"many in memory", spellings.size(), true}};
  std::mt19937 random(34);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uniform_int_distribution<std::size_t> pick(0, c.spelling_count);  // the last: NULL
    std::vector<std::optional<std::string>> keys;
    for (int i = 0; i < 300; ++i) {
      const std::size_t n = pick(random);
      keys.push_back(n == c.spelling_count ? std::nullopt : std::optional(spellings[n]));
    }
    TQBXTable table;
    NameTable(table, "Spellings", c.in_memory);
    table.FieldDefs().Add("A", host::ftInteger);
    table.FieldDefs().Add("B", host::ftString, 24);
    table.CreateTable();
    table.Open();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      table.AppendRecord({host::Variant(static_cast<int>(i)),
                          keys[i] ? host::Variant(*keys[i]) : host::Variant()});
    }
    table.Close();
    {
      TQBXAOTable scan("DB", "", "Spellings", "", c.in_memory, false, "");
      std::vector<TQBXSelectListItem> none;
      scan.SetSelectList(none, -1, false);
      scan.BeginRead();
      scan.Prepare(false);
      // What the table holds for each row: an empty text may read as NULL.
      std::vector<std::string> stored;
      TQBXTable& source = *scan.ResultTable;
      for (source.First(); !source.Eof(); source.Next()) {
        host::TField* field = source.Fields()[1];
        stored.push_back(field->IsNull() ? "NULL" : "=" + field->AsString());
      }
      ASSERT_EQ(stored.size(), keys.size());
      const TQBXInputRows held(scan, {1}, false);
      std::map<std::string, std::vector<std::int32_t>> expected;
      for (std::size_t i = 0; i < stored.size(); ++i) {
        expected[stored[i]].push_back(static_cast<std::int32_t>(i));
      }
      std::map<std::string, std::vector<std::int32_t>> found;
      for (const auto& [key, rows] : held.OrderedIndex()) {
        const std::string shown = key[0]->IsNull() ? "NULL" : "=" + key[0]->GetAsString();
        EXPECT_EQ(found.count(shown), 0u) << shown;
        found[shown] = rows;
        TQBXInputRows::Key probe;
        probe.push_back(std::make_unique<TQBXVariant>());
        if (!key[0]->IsNull()) probe.back()->SetAsString(key[0]->GetAsString());
        const std::span<const std::int32_t> answer = held.Find(probe);
        EXPECT_EQ(std::vector<std::int32_t>(answer.begin(), answer.end()), rows) << shown;
      }
      EXPECT_EQ(found, expected);
      scan.EndRead();
    }
    table.DeleteTable(true);
  }
}

}  // namespace
}  // namespace qbx::operator_testing
