// The set operations against the brute-force model: UNION, INTERSECT and
// EXCEPT with and without ALL over random small tables with NULLs, with
// either input a plain table or a query result, and the pairing of columns
// by position, by name and by a CORRESPONDING BY list.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/operators/set_operator.h"
#include "engine/sql/operators/top_row_count.h"
#include "tests/engine/sql/operators/operator_test_support.h"
#include "tests/engine/sql/operators/relational_model.h"

namespace qbx::operator_testing {
namespace {

using operator_model::SetKind;
using operator_model::SortedText;

const char* KindName(SetKind kind) {
  static const char* const kNames[] = {"UNION", "INTERSECT", "EXCEPT"};
  return kNames[static_cast<int>(kind)];
}

class SetOperatorTest : public OperatorTest {
 protected:
  // SELECT <columns> FROM name.
  std::unique_ptr<TQBXAOBase> Select(const std::string& name,
                                     const std::vector<std::string>& columns) {
    auto scan = Scan(name);
    std::vector<TQBXSelectListItem> items;
    for (const std::string& column : columns) items.push_back(Column(column));
    scan->SetSelectList(items, static_cast<std::int32_t>(items.size()) - 1, false);
    return scan;
  }
  // The same rows as a query result (a copy) rather than the table itself.
  std::unique_ptr<TQBXAOBase> SelectCopy(const std::string& name,
                                         const std::vector<std::string>& columns) {
    auto wrapper = std::make_unique<TQBXAOSQLTopRowCount>(Scan(name));
    std::vector<TQBXSelectListItem> items;
    for (const std::string& column : columns) items.push_back(Column(column));
    wrapper->SetSelectList(items, static_cast<std::int32_t>(items.size()) - 1, false);
    return wrapper;
  }

  static TextRows RunSet(std::unique_ptr<TQBXAOBase> left, std::unique_ptr<TQBXAOBase> right,
                         SetKind kind, bool all, bool corresponding = false,
                         const TQBXFields* columns = nullptr) {
    TQBXAOUnion set(std::move(left), std::move(right), static_cast<TQBXSetKind>(kind),
                    corresponding, !all, columns);
    Run(set);
    return Rows(set);
  }
};

TEST_F(SetOperatorTest, EveryOperationWithAndWithoutAllMatchesTheModel) {
  std::mt19937 random(31);
  for (int round = 0; round < 5; ++round) {
    const std::vector<ModelRow> left = RandomRows(random, round == 1 ? 0 : 4 + round * 5);
    const std::vector<ModelRow> right = RandomRows(random, round == 2 ? 0 : 3 + round * 5);
    const std::string l = "L" + std::to_string(round);
    const std::string r = "R" + std::to_string(round);
    CreateTable(l, left);
    CreateTable(r, right);
    const std::vector<ModelRow> left_ab = Pick(left, {0, 1});
    const std::vector<ModelRow> right_ab = Pick(right, {0, 1});
    for (const SetKind kind : {SetKind::kUnion, SetKind::kIntersect, SetKind::kExcept}) {
      for (const bool all : {false, true}) {
        // A plain table on the left drives INTERSECT; a query result is probed.
        for (const bool left_is_table : {true, false}) {
          SCOPED_TRACE(std::string(KindName(kind)) + (all ? " ALL" : "") + " round " +
                       std::to_string(round) + (left_is_table ? " table" : " query"));
          auto left_input = left_is_table ? Select(l, {"A", "B"}) : SelectCopy(l, {"A", "B"});
          const TextRows rows = RunSet(std::move(left_input), Select(r, {"A", "B"}), kind, all);
          const auto expected = operator_model::SetOperation(kind, all, left_ab, right_ab);
          EXPECT_EQ(operator_model::Sorted(rows), SortedText(expected));
          // Without ALL the DISTINCT index orders the result by its columns.
          if (!all) { EXPECT_EQ(rows, Show(DistinctSorted(expected))); }
        }
      }
    }
  }
}

TEST_F(SetOperatorTest, UnionAllGivesTheLeftRowsThenTheRightRows) {
  std::mt19937 random(32);
  const std::vector<ModelRow> left = RandomRows(random, 6);
  const std::vector<ModelRow> right = RandomRows(random, 5);
  CreateTable("L", left);
  CreateTable("R", right);
  CreateTable("E", {});
  std::vector<ModelRow> both = left;
  both.insert(both.end(), right.begin(), right.end());
  EXPECT_EQ(RunSet(Select("L", {"A", "B", "C"}), Select("R", {"A", "B", "C"}), SetKind::kUnion, true),
            Show(both));
  EXPECT_EQ(RunSet(Select("E", {"A", "B", "C"}), Select("R", {"A", "B", "C"}), SetKind::kUnion, true),
            Show(right));
}

// UNION tells its rows apart as values compare, read straight from both
// tables: a text spelled otherwise but equal to the collation (an accent
// composed, then decomposed) is one row, shown as first met; case
// still tells texts apart; NULLs are alike. The result is in column order.
TEST_F(SetOperatorTest, UnionKeepsOneRowPerValueAsTheCollationComparesTexts) {
  const Cell composed = Cell::Text("caf\xC3\xA9");
  const Cell decomposed = Cell::Text("cafe\xCC\x81");
  CreateTable("L", {{Cell::Int(1), composed, Cell::Int(0)},
                    {Cell::Int(1), Cell::Null(), Cell::Null()},
                    {Cell::Int(2), Cell::Text("b"), Cell::Int(5)}});
  CreateTable("R", {{Cell::Int(1), decomposed, Cell::Int(0)},
                    {Cell::Int(1), Cell::Null(), Cell::Null()},
                    {Cell::Int(2), Cell::Text("B"), Cell::Int(5)},
                    {Cell::Int(2), Cell::Text("b"), Cell::Int(5)},
                    {Cell::Int(1), decomposed, Cell::Null()}});
  EXPECT_EQ(RunSet(Select("L", {"A", "B", "C"}), Select("R", {"A", "B", "C"}), SetKind::kUnion, false),
            (TextRows{{"1", "NULL", "NULL"},
                      {"1", decomposed.text, "NULL"},
                      {"1", composed.text, "0"},
                      {"2", "b", "5"},
                      {"2", "B", "5"}}));
}

// UNION reads each input in one pass, through the condition handed to its
// table, and keeps its rows to store in the order of their columns: rows
// already in that order (tables filled by rising keys) and rows that are
// not, repeats across both inputs, NULLs alike, and texts that differ in
// case alone, which stay apart and keep the collation's order.
TEST_F(SetOperatorTest, UnionOfFilteredAndOrderedInputsKeepsEachValueOnce) {
  const auto row = [](Cell a, const char* b) {
    return ModelRow{a, b == nullptr ? Cell::Null() : Cell::Text(b), Cell::Int(0)};
  };
  const Cell null = Cell::Null();
  CreateTable("L", {row(Cell::Int(1), nullptr), row(Cell::Int(1), "ann"), row(Cell::Int(1), "Ann"),
                    row(Cell::Int(2), "bob"), row(Cell::Int(2), "bob")});
  CreateTable("R", {row(Cell::Int(1), nullptr), row(Cell::Int(1), "Ann"), row(Cell::Int(2), "Bob"),
                    row(Cell::Int(3), "ann")});
  // The same, with a row that comes before every row of the left.
  CreateTable("R0", {row(null, "cy"), row(Cell::Int(1), nullptr), row(Cell::Int(1), "Ann"),
                     row(Cell::Int(2), "Bob"), row(Cell::Int(3), "ann")});
  struct Case {
    const char* what;
    const char* right;
    const char* left_condition;   // empty: none
    const char* right_condition;
    bool all;
    TextRows expected;
  };
  const Case cases[] = {
      {"the right's new rows after the left's", "R", "", "", false,
       {{"1", "NULL"}, {"1", "ann"}, {"1", "Ann"}, {"2", "bob"}, {"2", "Bob"}, {"3", "ann"}}},
      {"a right row before the left's", "R0", "", "", false,
       {{"NULL", "cy"}, {"1", "NULL"}, {"1", "ann"}, {"1", "Ann"}, {"2", "bob"}, {"2", "Bob"}, {"3", "ann"}}},
      {"the left filtered", "R", "A > 1", "", false,
       {{"1", "NULL"}, {"1", "Ann"}, {"2", "bob"}, {"2", "Bob"}, {"3", "ann"}}},
      {"the right filtered", "R0", "", "A < 3", false,
       {{"1", "NULL"}, {"1", "ann"}, {"1", "Ann"}, {"2", "bob"}, {"2", "Bob"}}},
      {"ALL, the left filtered", "R", "A > 1", "", true,
       {{"2", "bob"}, {"2", "bob"}, {"1", "NULL"}, {"1", "Ann"}, {"2", "Bob"}, {"3", "ann"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto left = Select("L", {"A", "B"});
    auto right = Select(c.right, {"A", "B"});
    if (*c.left_condition != '\0') left->SetCondition(Condition(c.left_condition));
    if (*c.right_condition != '\0') right->SetCondition(Condition(c.right_condition));
    EXPECT_EQ(RunSet(std::move(left), std::move(right), SetKind::kUnion, c.all), c.expected);
  }
}

TEST_F(SetOperatorTest, CorrespondingPairsColumnsByName) {
  std::mt19937 random(33);
  const std::vector<ModelRow> left = RandomRows(random, 10);
  const std::vector<ModelRow> right = RandomRows(random, 10);
  CreateTable("L", left);
  CreateTable("R", right);
  // (A, B) against (B, A): by position the columns would cross.
  EXPECT_EQ(operator_model::Sorted(RunSet(Select("L", {"A", "B"}), Select("R", {"B", "A"}),
                                          SetKind::kUnion, true, true)),
            SortedText(operator_model::SetOperation(SetKind::kUnion, true, Pick(left, {0, 1}),
                                                    Pick(right, {0, 1}))));
  TQBXFields only_b;
  only_b.Add({"", "B"});
  EXPECT_EQ(RunSet(Select("L", {"A", "B"}), Select("R", {"B", "C"}), SetKind::kExcept, false, true,
                   &only_b),
            SortedText(operator_model::SetOperation(SetKind::kExcept, false, Pick(left, {1}),
                                                    Pick(right, {1}))));
  TQBXFields empty;
  EXPECT_EQ(RaisedCode([&] {
              RunSet(Select("L", {"A"}), Select("R", {"A"}), SetKind::kUnion, false, true, &empty);
            }),
            10337);
  TQBXFields absent;
  absent.Add({"", "C"});
  EXPECT_EQ(RaisedCode([&] {
              RunSet(Select("L", {"A"}), Select("R", {"A"}), SetKind::kUnion, false, true, &absent);
            }),
            10339);
}

}  // namespace
}  // namespace qbx::operator_testing
