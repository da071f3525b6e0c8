// The grouping operator against the brute-force model: every aggregate over
// random small tables with NULLs, with and without GROUP BY columns, with
// and without an index giving the order, over empty inputs, with HAVING, and
// the select-list checks.
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/base/runtime_errors.h"
#include "engine/sql/operators/group_by_operator.h"
#include "dataset_base/field.h"
#include "tests/engine/sql/operators/operator_test_support.h"
#include "tests/engine/sql/operators/relational_model.h"

namespace qbx::operator_testing {
namespace {

using operator_model::Aggregates;

// Each test builds a small table, puts a grouping operator over a scan of it, runs the operator
// and compares its result table with rows worked out apart from it. For the tests over A, B and C
// those rows come from the model or are written out by hand, while the wide integer sums use
// hand-computed figures. Select lists and conditions are set before Run, and results are read only
// after it. Comparisons are of whole vectors, so the order of the groups is checked as well as
// their contents.
constexpr std::size_t kA = 0;
// Positions in a ModelRow, whose cells follow the table's columns A, B, C; B at position 1 is
// neither grouped nor aggregated here.
constexpr std::size_t kC = 2;

// One result row as text, with AVG as a number beside it.
struct GroupRow {
  std::vector<std::string> cells;  // [A,] COUNT(*), COUNT(C), SUM(C), MIN(C), MAX(C)
  std::optional<double> average;
  // Text cells must match exactly, but averages may differ by less than 1e-9, since the two sides
  // need not round a division alike. A NULL average equals only another NULL, never 0.
  bool operator==(const GroupRow& other) const {
    if (cells != other.cells || average.has_value() != other.average.has_value()) return false;
    return !average || std::fabs(*average - *other.average) < 1e-9;
  }
};

// GoogleTest finds this by its name and signature and uses it to show the rows when a comparison
// fails.
void PrintTo(const GroupRow& row, std::ostream* out) {
  for (const std::string& cell : row.cells) *out << cell << " ";
  *out << "avg " << (row.average ? std::to_string(*row.average) : "NULL");
}

// Cells are pushed in the order of Aggregate's select list, so a change to one needs the same
// change to the other.
std::vector<GroupRow> Expected(const std::vector<ModelRow>& rows, bool grouped) {
  std::vector<GroupRow> expected;
  for (const auto& [key, group] :
       operator_model::Group(rows, grouped ? std::optional<std::size_t>(kA) : std::nullopt, kC)) {
    GroupRow row;
    if (grouped) row.cells.push_back(key.Show());
    row.cells.push_back(std::to_string(group.count_all));
    row.cells.push_back(std::to_string(group.count));
    // A group with rows but no C values has a NULL sum, not 0. With count_all 3, count 2 and sum 7
    // the cells read 3, 2, 7 and the average is 3.5, divided by the non-NULL count and not by the
    // rows.
    row.cells.push_back(group.count > 0 ? std::to_string(group.sum) : "NULL");
    row.cells.push_back(group.min.Show());
    row.cells.push_back(group.max.Show());
    if (group.count > 0) row.average = static_cast<double>(group.sum) / group.count;
    expected.push_back(row);
  }
  return expected;
}

// Aggregate fixes the column order and Read relies on it: AVG comes last, and whatever stands
// before it is compared as text.
class GroupByOperatorTest : public OperatorTest {
 protected:
  // [A,] COUNT(*), COUNT(C), SUM(C), MIN(C), MAX(C), AVG(C) of table name,
  // of the rows where condition holds when one is given.
  std::unique_ptr<TQBXAOGroupBy> Aggregate(const std::string& name, bool grouped,
                                           bool distinct = false,
                                           const std::string& condition = "") {
    TQBXFields group_columns;
    // Without grouping the operator gets an empty column list; the COUNT(*) test passes a null
    // pointer for the same meaning.
    if (grouped) group_columns.Add({"", "A"});
    auto scan = Scan(name);
    // Set on the scan, the condition filters rows before they are grouped, as WHERE does. It has
    // to happen before the scan is moved into the operator, which leaves this pointer null.
    if (!condition.empty()) scan->SetCondition(Condition(condition));
    auto group = std::make_unique<TQBXAOGroupBy>(std::move(scan), &group_columns);
    std::vector<TQBXSelectListItem> items;
    if (grouped) items.push_back(Column("A"));
    for (const char* text : {"COUNT(*)", "COUNT(C)", "SUM(C)", "MIN(C)", "MAX(C)", "AVG(C)"}) {
      items.push_back(Computed(text));
    }
    // The second argument is the index of the last item, not the count: 6 for the seven grouped
    // items, 5 for the six ungrouped ones.
    group->SetSelectList(items, static_cast<std::int32_t>(items.size()) - 1, distinct);
    return group;
  }

  // Needs an operator that has been run with Aggregate's select list. It walks the result table
  // itself and leaves it at its end.
  static std::vector<GroupRow> Read(TQBXAOBase& root) {
    TQBXTable& table = *root.ResultTable;
    std::vector<GroupRow> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      GroupRow row;
      // The last field is AVG: index 6 when A is selected, 5 when it is not.
      const int average = table.FieldCount() - 1;
      for (int i = 0; i < average; ++i) {
        host::TField* field = table.Fields()[i];
        row.cells.push_back(field->IsNull() ? "NULL" : field->AsString());
      }
      host::TField* field = table.Fields()[average];
      // A NULL average stays unset, so it cannot pass for an average of zero.
      if (!field->IsNull()) row.average = field->AsFloat();
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(GroupByOperatorTest, EveryAggregateMatchesTheModelPerGroupInKeyOrder) {
  // A fixed seed gives the same tables on every run, so a failure can be repeated.
  std::mt19937 random(21);
  for (int round = 0; round < 5; ++round) {
    // The rounds ask for 0, 9, 18, 27 and 36 rows, so the first also covers an empty input.
    const std::vector<ModelRow> rows = RandomRows(random, round * 9);
    for (const bool indexed : {false, true}) {
      const std::string name = "T" + std::to_string(round) + (indexed ? "I" : "");
      // Both tables of a round hold the same rows and differ only in the index on A, so both must
      // give the same groups in the same order.
      CreateTable(name, rows, indexed ? "A" : "");
      for (const bool grouped : {true, false}) {
        SCOPED_TRACE(name + (grouped ? " GROUP BY A" : " no groups"));
        auto group = Aggregate(name, grouped);
        Run(*group);
        EXPECT_EQ(Read(*group), Expected(rows, grouped));
      }
    }
  }
}

TEST_F(GroupByOperatorTest, AggregatesOverAnEmptyInputGiveOneRowWithOrWithoutGroupColumns) {
  CreateTable("Empty", {});
  CreateTable("EmptyI", {}, "A");
  // Its one row has C = 2, so the condition C > 5 below leaves nothing of a table that is not
  // empty itself.
  CreateTable("T", {{Cell::Int(1), Cell::Text("ann"), Cell::Int(2)}});
  struct Case {
    const char* table;
    bool grouped;
    const char* condition;  // empty: every row
    std::vector<std::string> cells;
  };
  // The key of the no-rows row reads NULL; the aggregates are those of nothing.
  const std::vector<Case> cases = {
      {"Empty", false, "", {"0", "0", "NULL", "NULL", "NULL"}},
      {"Empty", true, "", {"NULL", "0", "0", "NULL", "NULL", "NULL"}},
      {"EmptyI", true, "", {"NULL", "0", "0", "NULL", "NULL", "NULL"}},
      {"T", true, "C > 5", {"NULL", "0", "0", "NULL", "NULL", "NULL"}},
      {"T", false, "C > 5", {"0", "0", "NULL", "NULL", "NULL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + (c.grouped ? " GROUP BY A" : " no groups") + " where " +
                 c.condition);
    auto group = Aggregate(c.table, c.grouped, false, c.condition);
    Run(*group);
    const std::vector<GroupRow> rows = Read(*group);
    // An assertion rather than an expectation, because the next lines read rows[0].
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells, c.cells);
    EXPECT_FALSE(rows[0].average.has_value());
  }
}

// With no aggregate in the select list there is nothing to report about no rows, unlike the test
// above, where the same grouping gives one row.
TEST_F(GroupByOperatorTest, GroupColumnsAloneOverAnEmptyInputGiveNoRow) {
  CreateTable("Empty", {});
  TQBXFields group_columns;
  group_columns.Add({"", "A"});
  auto group = std::make_unique<TQBXAOGroupBy>(Scan("Empty"), &group_columns);
  std::vector<TQBXSelectListItem> items = {Column("A")};
  group->SetSelectList(items, 0, false);
  Run(*group);
  EXPECT_TRUE(Rows(*group).empty());
}

TEST_F(GroupByOperatorTest, CountOfAllRowsAnswersForTheRowsTheConditionKeeps) {
  std::mt19937 random(22);
  const std::vector<ModelRow> rows = RandomRows(random, 30);
  CreateTable("T", rows);
  // C = 1 is not true of a NULL, so NULL cells are left out; the number is looked at only once the
  // cell is known to hold one.
  const auto kept = operator_model::Where(rows, [](const ModelRow& r) { return !r[kC].null && r[kC].number == 1; });
  struct Case {
    const char* item;
    std::size_t expected;
  };
  // The second item puts the count inside an expression. If 7 of the 30 rows are kept, the answers
  // are 7 and 8; a count that ignored the condition would give 30 and 31.
  for (const Case& c : {Case{"COUNT(*)", kept.size()}, Case{"COUNT(*) + 1", kept.size() + 1}}) {
    SCOPED_TRACE(c.item);
    auto scan = Scan("T");
    scan->SetCondition(Condition("C = 1"));
    auto group = std::make_unique<TQBXAOGroupBy>(std::move(scan), nullptr);
    std::vector<TQBXSelectListItem> items = {Computed(c.item)};
    group->SetSelectList(items, 0, false);
    Run(*group);
    EXPECT_EQ(Rows(*group), (TextRows{{std::to_string(c.expected)}}));
  }
}

TEST_F(GroupByOperatorTest, HavingDropsGroupsByTheirAggregates) {
  std::mt19937 random(23);
  const std::vector<ModelRow> rows = RandomRows(random, 40);
  CreateTable("T", rows);
  struct Case {
    const char* having;
    // The HAVING text restated in C++ over the model's aggregates; the two must be changed
    // together.
    std::function<bool(const Aggregates&)> keeps;
  };
  // SUM(C), MIN(C) and COUNT(C) are not in the select list, so the operator has to work them out
  // for the condition alone. A group with only NULLs in C fails SUM(C) >= 6, as its sum is NULL,
  // but passes the last case, since its count of 0 is below 4.
  const std::vector<Case> cases = {
      {"COUNT(*) > 5", [](const Aggregates& g) { return g.count_all > 5; }},
      {"SUM(C) >= 6", [](const Aggregates& g) { return g.count > 0 && g.sum >= 6; }},
      {"MIN(C) = 0 OR COUNT(C) < 4",
       [](const Aggregates& g) { return (!g.min.null && g.min.number == 0) || g.count < 4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.having);
    TQBXFields group_columns;
    group_columns.Add({"", "A"});
    auto group = std::make_unique<TQBXAOGroupBy>(Scan("T"), &group_columns);
    std::vector<TQBXSelectListItem> items = {Column("A"), Computed("COUNT(*)")};
    group->SetSelectList(items, 1, false);
    // Set on the grouping operator and not on the scan, the condition is tested against finished
    // groups, which is what lets it name aggregates.
    group->SetCondition(Condition(c.having));
    Run(*group);
    TextRows expected;
    for (const auto& [key, g] : operator_model::Group(rows, kA, kC)) {
      if (c.keeps(g)) expected.push_back({key.Show(), std::to_string(g.count_all)});
    }
    EXPECT_EQ(Rows(*group), expected);
  }
}

// Every row carries its group's key, and no two groups share one, so there are no duplicates for
// DISTINCT to remove.
TEST_F(GroupByOperatorTest, DistinctChangesNothingOnAGroupedResult) {
  std::mt19937 random(24);
  const std::vector<ModelRow> rows = RandomRows(random, 25);
  CreateTable("T", rows);
  auto group = Aggregate("T", true, true);
  Run(*group);
  EXPECT_EQ(Read(*group), Expected(rows, true));
}

// Sums of every integer field width are 64-bit sums, whatever order the
// groups come in (rows ordered in memory, or by an index on the group
// column): they pass the 16- and 32-bit ranges of their columns, skip
// NULLs wherever they stand in a group, are NULL over NULLs alone, and a
// sum that leaves 64 bits raises rather than wraps.
class IntegerSumTest : public OperatorTest {
 protected:
  // The marker takes this one value out of use: a test cannot store INT64_MIN itself in L.
  static constexpr std::int64_t kNull = INT64_MIN;  // a NULL cell below
  // W(G integer, S smallint, I integer, U word, L largeint); one row per
  // entry of rows, G first.
  void CreateWide(const std::string& name, const std::vector<std::vector<std::int64_t>>& rows,
                  const std::string& index_fields) {
    TQBXTable table;
    NameTable(table, name);
    table.FieldDefs().Add("G", host::ftInteger);
    table.FieldDefs().Add("S", host::ftSmallint);
    table.FieldDefs().Add("I", host::ftInteger);
    table.FieldDefs().Add("U", host::ftWord);
    table.FieldDefs().Add("L", host::ftLargeint);
    // An empty string makes a table without an index. Fields and indexes are both defined before
    // CreateTable, which builds the table from them.
    if (!index_fields.empty()) table.IndexDefs().Add("ByG", index_fields, 0);
    table.CreateTable();
    table.Open();
    for (const std::vector<std::int64_t>& row : rows) {
      std::vector<host::Variant> values;
      for (const std::int64_t cell : row) {
        if (cell == kNull) {
          // A NULL still takes its place in the list, so that the later values stay lined up with
          // their fields.
          values.emplace_back();
        } else {
          values.emplace_back(cell);
        }
      }
      table.AppendRecord(values);
    }
    table.Close();
  }
  // Groups by G whether or not the table has an index on it, so the same operator setup serves
  // both orders.
  std::unique_ptr<TQBXAOGroupBy> Sums(const std::string& name) {
    TQBXFields by_g;
    by_g.Add({"", "G"});
    auto group = std::make_unique<TQBXAOGroupBy>(Scan(name), &by_g);
    std::vector<TQBXSelectListItem> items = {Column("G"), Computed("SUM(S)"), Computed("SUM(I)"),
                                             Computed("SUM(U)"), Computed("SUM(L)")};
    group->SetSelectList(items, static_cast<std::int32_t>(items.size()) - 1, false);
    return group;
  }
};

TEST_F(IntegerSumTest, SumsOfEveryWidthAre64BitSumsThatSkipNulls) {
  constexpr std::int64_t kNull = IntegerSumTest::kNull;
  // Groups interleaved, so that neither order is the rows' own.
  const std::vector<std::vector<std::int64_t>> rows = {
      {1, 30000, 2'000'000'000, 65535, 4'000'000'000'000},
      {2, kNull, kNull, kNull, kNull},
      {3, kNull, -7, kNull, 5},
      {1, 30000, 2'000'000'000, 65535, 4'000'000'000'000},
      {2, kNull, kNull, kNull, kNull},
      {3, -32768, kNull, 1, -9},
      {1, 30000, 2'000'000'000, 65535, -1},
      {3, 2, -2'147'483'648, kNull, kNull},
  };
  const TextRows expected = {
      {"1", "90000", "6000000000", "196605", "7999999999999"},
      {"2", "NULL", "NULL", "NULL", "NULL"},
      {"3", "-32766", "-2147483655", "1", "-4"},
  };
  for (const char* index : {"", "G"}) {
    SCOPED_TRACE(*index == '\0' ? "ordered in memory" : "ordered by an index");
    // The index is part of the name, giving W and WG, so the two tables do not clash.
    const std::string name = std::string("W") + index;
    CreateWide(name, rows, index);
    auto group = Sums(name);
    Run(*group);
    EXPECT_EQ(Rows(*group), expected);
  }
}

TEST_F(IntegerSumTest, SumLeaving64BitsRaises) {
  // The first two L values add up to exactly INT64_MAX, which still fits; the third takes the sum
  // one past it. The total is out of range in whatever order the rows are added.
  CreateWide("W", {{1, 1, 1, 1, INT64_MAX - 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}, "");
  auto group = Sums("W");
  // The exception comes from Run, when the rows are summed; building the operator and its select
  // list succeeds.
  EXPECT_THROW(Run(*group), EIntOverflow);
}

TEST_F(GroupByOperatorTest, SelectedColumnsMustBeGroupColumns) {
  std::mt19937 random(25);
  CreateTable("T", RandomRows(random, 5));
  TQBXFields by_a;
  by_a.Add({"", "A"});
  auto group = std::make_unique<TQBXAOGroupBy>(Scan("T"), &by_a);
  std::vector<TQBXSelectListItem> items = {Column("B"), Computed("COUNT(*)")};
  // B exists in the table but is not grouped by, which is refused as soon as the select list is
  // set, before any row is read.
  EXPECT_EQ(RaisedCode([&] { group->SetSelectList(items, 1, false); }), 10342);

  TQBXFields by_x;
  by_x.Add({"", "X"});
  // A group column the table does not have is refused earlier still, in the constructor, and with
  // a code of its own.
  EXPECT_EQ(RaisedCode([&] { TQBXAOGroupBy missing(Scan("T"), &by_x); }), 10343);
}

}  // namespace
}  // namespace qbx::operator_testing
