// The TOP wrapper over a table access operator against the model: the rows
// kept are those of the table's own order that pass the condition, counted
// from the first row asked for; the sort orders only the rows kept.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/sql/operators/operator_test_support.h"

namespace qbx::operator_testing {
namespace {

// A condition and what the model makes of it.
struct Filter {
  const char* text;
  bool (*holds)(const ModelRow&);
};
const Filter kANotNull = {"A IS NOT NULL", [](const ModelRow& r) { return !r[0].null; }};
// A comparison an index on A can run as a key range.
const Filter kAAboveZero = {"A > 0", [](const ModelRow& r) { return !r[0].null && r[0].number > 0; }};

struct TopCase {
  std::int64_t first_row;  // -1: none given
  std::int64_t count;
  bool sorted;             // ORDER BY B DESC, A
  bool filtered;           // WHERE A IS NOT NULL
  bool distinct;           // SELECT DISTINCT A, B
};

class TopRowCountTest : public OperatorTest {
 protected:
  // The model's answer: rows in table order that pass the condition (and
  // are new, with DISTINCT), from first_row on, at most count, then sorted.
  static std::vector<ModelRow> Expected(const std::vector<ModelRow>& rows, const TopCase& c,
                                        const Filter& filter) {
    std::vector<ModelRow> passing;
    for (const ModelRow& row : rows) {
      if (c.filtered && !filter.holds(row)) continue;
      ModelRow shown = c.distinct ? Pick({row}, {0, 1}).front() : row;
      if (c.distinct && std::find(passing.begin(), passing.end(), shown) != passing.end()) continue;
      passing.push_back(std::move(shown));
    }
    std::vector<ModelRow> kept;
    const std::int64_t first = c.first_row < 1 ? 1 : c.first_row;
    for (std::int64_t n = first; n <= static_cast<std::int64_t>(passing.size()); ++n) {
      if (static_cast<std::int64_t>(kept.size()) >= c.count) break;
      kept.push_back(passing[static_cast<std::size_t>(n - 1)]);
    }
    if (c.sorted) {
      SortRows(kept, {1, 0}, {true, false});
    } else if (c.distinct) {
      kept = DistinctSorted(kept);  // the DISTINCT index orders the result
    }
    return kept;
  }

  // Sorted results may order rows of equal sort keys either way: they
  // must hold the same rows and show the keys in order.
  static void ExpectRows(TQBXAOBase& top, const TopCase& c, const std::vector<ModelRow>& rows,
                         const Filter& filter = kANotNull) {
    const std::vector<ModelRow> expected = Expected(rows, c, filter);
    TextRows result = Rows(top);
    if (!c.sorted) {
      EXPECT_EQ(result, Show(expected));
      return;
    }
    TextRows keys;
    for (const auto& row : result) keys.push_back({row[1], row[0]});
    EXPECT_EQ(keys, Show(Pick(expected, {1, 0})));
    TextRows wanted = Show(expected);
    std::sort(result.begin(), result.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(result, wanted);
  }

  // The condition goes to the wrapper, or, as a statement pushes WHERE
  // down, to the table access operator.
  static std::unique_ptr<TQBXAOSQLTopRowCount> Top(const std::string& table, const TopCase& c,
                                                   bool condition_on_table = false,
                                                   const Filter& filter = kANotNull) {
    auto scan = Scan(table);
    if (c.filtered && condition_on_table) scan->SetCondition(Condition(filter.text));
    auto top = std::make_unique<TQBXAOSQLTopRowCount>(std::move(scan));
    top->SetTopRowCount(c.first_row, c.count);
    std::vector<TQBXSelectListItem> items = {Column("A"), Column("B")};
    std::vector<TQBXSelectListItem> none;
    if (c.distinct) {
      top->SetSelectList(items, 1, true);
    } else {
      top->SetSelectList(none, -1, false);
    }
    if (c.sorted) top->SetSort("B;A", "B", "", "", true);
    if (c.filtered && !condition_on_table) top->SetCondition(Condition(filter.text));
    return top;
  }
};

TEST_F(TopRowCountTest, KeepsTheAskedRowsOfTheTablesOwnOrder) {
  std::mt19937 random(7);
  const std::vector<ModelRow> rows = RandomRows(random, 30);
  CreateTable("T", rows);
  const std::vector<TopCase> cases = {
      {-1, 3, false, false, false}, {-1, 0, false, false, false}, {-1, 100, false, false, false},
      {9, 3, false, false, false},  {29, 5, false, false, false}, {31, 5, false, false, false},
      {0, 2, true, false, false},   {5, 4, true, false, false},   {3, 4, false, true, false},
      {6, 10, true, true, false},   {-1, 4, false, false, true},  {2, 3, false, false, true},
      {3, 5, true, true, true},     {1, 100, false, true, true},
  };
  for (const TopCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.first_row << " count " << c.count
                                    << " sorted " << c.sorted << " filtered " << c.filtered
                                    << " distinct " << c.distinct);
    auto top = Top("T", c);
    Run(*top);
    ExpectRows(*top, c, rows);
  }
}

TEST_F(TopRowCountTest, RandomTablesAgreeWithTheModel) {
  std::mt19937 random(8);
  std::uniform_int_distribution<int> size(0, 25);
  std::uniform_int_distribution<int> position(-1, 12);
  std::uniform_int_distribution<int> flag(0, 1);
  for (int round = 0; round < 12; ++round) {
    const std::vector<ModelRow> rows = RandomRows(random, size(random));
    const std::string name = "T" + std::to_string(round);
    CreateTable(name, rows);
    const TopCase c{position(random), position(random) + 1, flag(random) == 1,
                    flag(random) == 1, flag(random) == 1};
    SCOPED_TRACE(testing::Message() << name << " first " << c.first_row << " count " << c.count
                                    << " sorted " << c.sorted << " filtered " << c.filtered
                                    << " distinct " << c.distinct);
    auto top = Top(name, c);
    Run(*top);
    ExpectRows(*top, c, rows);
  }
}

TEST_F(TopRowCountTest, TheTablesConditionKeepsTheSameRowsWithOrWithoutAnIndex) {
  std::mt19937 random(12);
  const std::vector<ModelRow> rows = RandomRows(random, 30);
  CreateTable("Plain", rows);
  CreateTable("Indexed", rows, "A");
  const std::vector<TopCase> cases = {
      {-1, 4, false, true, false}, {5, 6, false, true, false}, {2, 5, true, true, false},
      {3, 3, false, true, true},   {-1, 0, false, true, false}, {-1, 100, false, true, false},
  };
  for (const char* name : {"Plain", "Indexed"}) {
    for (const Filter& filter : {kANotNull, kAAboveZero}) {
      for (const TopCase& c : cases) {
        SCOPED_TRACE(testing::Message() << name << " " << filter.text << " first " << c.first_row
                                        << " count " << c.count << " sorted " << c.sorted
                                        << " distinct " << c.distinct);
        auto top = Top(name, c, true, filter);
        Run(*top);
        ExpectRows(*top, c, rows, filter);
      }
    }
  }
}

TEST_F(TopRowCountTest, TheFirstRowCountsOnlyRowsThatPassTheCondition) {
  std::vector<ModelRow> rows;
  for (const int a : {-1, 1, -1, 2, 3, -1, 4}) {
    rows.push_back({a < 0 ? Cell::Null() : Cell::Int(a), Cell::Null(), Cell::Null()});
  }
  CreateTable("T", rows);
  auto top = Top("T", {2, 2, false, true, false});
  Run(*top);
  EXPECT_EQ(Rows(*top), (TextRows{{"2", "NULL", "NULL"}, {"3", "NULL", "NULL"}}));
}

TEST_F(TopRowCountTest, AWrapperBelowTheRootHandsItsRowsUp) {
  std::mt19937 random(9);
  const std::vector<ModelRow> rows = RandomRows(random, 12);
  CreateTable("T", rows);
  auto inner = std::make_unique<TQBXAOSQLTopRowCount>(Scan("T"));
  inner->SetTopRowCount(-1, 6);
  auto outer = std::make_unique<TQBXAOSQLTopRowCount>(std::move(inner));
  outer->SetTopRowCount(3, 2);
  std::vector<TQBXSelectListItem> items = {Column("C"), Column("A")};
  outer->SetSelectList(items, 1, false);
  Run(*outer);
  EXPECT_EQ(Rows(*outer), Show(Pick({rows[2], rows[3]}, {2, 0})));
  EXPECT_EQ(outer->Left, nullptr);  // freed once its rows were copied
}

// The rows a TOP keeps are the first rows of the same scan without it, field
// for field, over a column of every type: texts that fill or overrun their
// field, NULLs, deleted rows; with the table's condition tested row by row
// or served by its index; with a computed column or a memo, whose values
// the wrapper reads as an operator does.
TEST_F(TopRowCountTest, KeepsTheFirstRowsOfTheScanForFieldsOfEveryType) {
  const std::vector<TypedColumn> columns = {
      {"K", host::ftInteger, 0},  {"S", host::ftString, 12},   {"N", host::ftString, 3},
      {"W", host::ftWideString, 4}, {"I", host::ftSmallint, 0}, {"G", host::ftLargeint, 0},
      {"F", host::ftFloat, 0},    {"B", host::ftBoolean, 0},   {"D", host::ftDate, 0},
      {"DT", host::ftDateTime, 0}, {"CU", host::ftCurrency, 0}, {"BY", host::ftBytes, 3},
      {"M", host::ftMemo, 0},
  };
  // Row n's value of column c; NULL where (n + c) % 6 == 0.
  const auto value = [&columns](int n, std::size_t c) -> host::Variant {
    if ((n + static_cast<int>(c)) % 6 == 0) return {};
    static const char* const kTexts[] = {"ab", "twelve chars", "\xC3\xA9t\xC3\xA9", "Z", ""};
    const std::string text = kTexts[n % 5];
    switch (columns[c].type) {
      case host::ftInteger: return n % 7;
      case host::ftString: return text;
      case host::ftWideString: return "w\xC3\xA9" + text;
      case host::ftSmallint: return 20 - n;
      case host::ftLargeint: return static_cast<std::int64_t>(n) << 36;
      case host::ftFloat: return n / 4.0;
      case host::ftBoolean: return n % 3 == 0;
      case host::ftDate: return 45000.0 + n;
      case host::ftDateTime: return 45000.0 + n / 8.0;
      case host::ftCurrency: return n * 0.75;
      case host::ftBytes: return std::vector<std::uint8_t>{static_cast<std::uint8_t>(n), 0, 9};
      default: return text + std::string(static_cast<std::size_t>(n) * 40, 'm');
    }
  };
  struct Case {
    const char* condition;  // handed to the table; empty: none
    std::int64_t first_row;
    std::int64_t count;
    std::vector<const char*> fields;  // empty: every field but the memo
    bool computed = false;            // and K * 2 as a column
    bool finds_rows = true;
  };
  const std::vector<Case> cases = {
      {"", -1, 4, {}},
      {"", 6, 5, {"W", "K", "N"}},
      {"I < 12", -1, 6, {}},
      {"S = 'ab' OR S IS NULL", 2, 3, {"S", "DT", "BY", "CU"}},
      {"K > 3", 2, 50, {}},
      {"K > 3", -1, 4, {"K", "M"}},
      {"G IS NOT NULL", 3, 4, {"G", "B"}, true},
      {"F > 100", -1, 3, {}, false, false},
  };
  for (const bool indexed : {false, true}) {
    TQBXTable table;
    NameTable(table, "Typed");
    for (const TypedColumn& column : columns) table.FieldDefs().Add(column.name, column.type, column.size);
    // K > 3 runs as a key range of this index.
    if (indexed) table.IndexDefs().Add("ByK", "K", 0);
    table.CreateTable();
    table.Open();
    for (int n = 0; n < 30; ++n) {
      std::vector<host::Variant> values;
      for (std::size_t c = 0; c < columns.size(); ++c) values.push_back(value(n, c));
      table.AppendRecord(values);
    }
    table.Close();
    DeleteSomeRows("Typed");
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (indexed ? "indexed, " : "") << c.condition << " first "
                                      << c.first_row << " count " << c.count);
      TextRows found[2];
      for (const bool top : {true, false}) {
        std::unique_ptr<TQBXAOBase> root = Scan("Typed");
        if (*c.condition != '\0') root->SetCondition(Condition(c.condition));
        if (top) {
          root = std::make_unique<TQBXAOSQLTopRowCount>(std::move(root));
          root->SetTopRowCount(c.first_row, c.count);
        }
        std::vector<TQBXSelectListItem> items;
        for (const char* field : c.fields) items.push_back(Column(field));
        for (const TypedColumn& column : columns) {
          if (c.fields.empty() && column.type != host::ftMemo) items.push_back(Column(column.name));
        }
        if (c.computed) items.push_back(Computed("K * 2", "TWICE"));
        root->SetSelectList(items, static_cast<std::int32_t>(items.size()) - 1, false);
        Run(*root);
        found[top ? 0 : 1] = Rows(*root);
      }
      TextRows& all = found[1];
      const std::size_t first = static_cast<std::size_t>(std::max<std::int64_t>(c.first_row, 1) - 1);
      const std::size_t end = std::min(all.size(), first + static_cast<std::size_t>(c.count));
      const TextRows expected(all.begin() + static_cast<std::ptrdiff_t>(std::min(first, end)),
                              all.begin() + static_cast<std::ptrdiff_t>(end));
      EXPECT_EQ(found[0], expected);
      EXPECT_EQ(!expected.empty(), c.finds_rows);
    }
    table.DeleteTable(false);
  }
}

// The table shows A alone; the TOP reads fields it hides, fixed-size or
// text. Prepared without the table's read held, the walk's cursor reads
// runs of records ahead, which must hold those fields too.
TEST_F(TopRowCountTest, ReadsTheFieldsTheTablesProjectionHides) {
  std::mt19937 random(15);
  const std::vector<ModelRow> rows = RandomRows(random, 400);
  CreateTable("T", rows);
  const std::vector<ModelRow> kept(rows.begin(), rows.begin() + 300);
  const std::vector<std::vector<std::size_t>> cases = {{2, 0}, {1}, {2, 0, 1}};
  for (const std::vector<std::size_t>& columns : cases) {
    static const char* const kNames[] = {"A", "B", "C"};
    std::vector<TQBXSelectListItem> items;
    for (const std::size_t column : columns) items.push_back(Column(kNames[column]));
    SCOPED_TRACE(testing::Message() << "reading " << columns.size() << " fields, first "
                                    << kNames[columns.front()]);
    auto scan = Scan("T");
    std::vector<TQBXSelectListItem> shown = {Column("A")};
    scan->SetSelectList(shown, 0, false);
    auto top = std::make_unique<TQBXAOSQLTopRowCount>(std::move(scan));
    top->SetTopRowCount(-1, 300);
    top->SetSelectList(items, static_cast<std::int32_t>(items.size()) - 1, false);
    top->EndRead();
    top->Prepare(true);
    EXPECT_EQ(Rows(*top), Show(Pick(kept, columns)));
  }
}

}  // namespace
}  // namespace qbx::operator_testing
