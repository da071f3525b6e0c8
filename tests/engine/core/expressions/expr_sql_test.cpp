// The expression layer against the SQL processor's relational operators:
// field nodes bound to operator columns, join conditions, condition
// push-down into operator trees and select-list aliases.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/base/name_case.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expr_sql_interfaces.h"
#include "engine/core/expressions/expression.h"
#include "tests/engine/support/expr_tree_text.h"
#include "tests/engine/support/operator_double.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::FakeOperator;
using testing_support::Raised;
using testing_support::TreeText;
using testing_support::Where;

// Checks how parsed conditions meet relational operators, using two one-row scans, A and B, and a
// join built over them. Conditions are parsed by Where, then bound to an operator, mined for join
// columns, or pushed down, and the trees are compared as text. Pushed conditions land in the
// fixture's scans through pointers held by the join, so a test that pushes repeatedly must clear
// the scans between rounds. A separate alias test needs no operators: it rewrites names in a
// HAVING condition from a select list.
class OperatorTreeTest : public ::testing::Test {
 protected:
  // The third member is the column's value in the current row; A.id and B.aid are both 7, so the
  // join equality holds.
  FakeOperator scan_a_{{{"A", "x", 1}, {"A", "id", 7}}};
  FakeOperator scan_b_{{{"B", "y", 2}, {"B", "aid", 7}}};

  FakeOperator Join(int type) {
    return FakeOperator({{"A", "x", 1}, {"A", "id", 7}, {"B", "y", 2}, {"B", "aid", 7}}, &scan_a_,
                        &scan_b_, type);
  }
};

TEST_F(OperatorTreeTest, FieldNodesReadTheOperatorsCurrentRow) {
  FakeOperator join = Join(1);
  // The bare y resolves because only B has such a column.
  auto where = Where("A.x = 1 AND y = 2 AND A.id = B.aid");
  where->BindToOperator(&join);
  EXPECT_TRUE(where->EvaluateBoolean());

  auto unknown = Where("C.z = 1");
  EXPECT_EQ(Raised([&] { unknown->BindToOperator(&join); }).message,
            "Field 'C.z' not found - Native error: 30197");
  // Both tables have an x, so an unqualified x is refused with the same code as an unknown field.
  FakeOperator twice({{"A", "x", 1}, {"B", "x", 2}});
  auto ambiguous = Where("x = 1");
  EXPECT_EQ(Raised([&] { ambiguous->BindToOperator(&twice); }).code, 30197);
}

TEST_F(OperatorTreeTest, JoinConditionsJoinTwoOperators) {
  // Each temporary expression lives until its full statement ends, so the Root() pointer stays
  // valid during the check.
  auto condition = [](const char* text) { return Where(text); };
  auto joins = condition("A.id = B.aid");
  EXPECT_TRUE(joins->Root()->IsJoinCondition(&scan_a_, &scan_b_));
  EXPECT_TRUE(condition("B.aid = A.id")->Root()->IsJoinCondition(&scan_a_, &scan_b_));
  EXPECT_FALSE(condition("A.id = A.x")->Root()->IsJoinCondition(&scan_a_, &scan_b_));
  EXPECT_FALSE(condition("A.id = 7")->Root()->IsJoinCondition(&scan_a_, &scan_b_));
  EXPECT_FALSE(condition("A.id > B.aid")->Root()->IsJoinCondition(&scan_a_, &scan_b_));
  // Table C shares id with A and aid with B, so the first bare operand raises 10404 and the second
  // raises 10405.
  FakeOperator other({{"C", "id", 1}, {"C", "aid", 1}});
  EXPECT_EQ(Raised([&] { condition("id = B.aid")->Root()->IsJoinCondition(&scan_a_, &other); })
                .message,
            "Ambiguous field reference to 'id' - Native error: 10404");
  EXPECT_EQ(Raised([&] { condition("A.id = aid")->Root()->IsJoinCondition(&scan_b_, &other); })
                .code,
            10405);
}

TEST_F(OperatorTreeTest, ExtractJoinConditionsTakesTheirColumns) {
  auto where = Where("A.id = B.aid AND A.x = 1 AND B.aid = A.id");
  TQBXFields first;
  TQBXFields second;
  EXPECT_EQ(where->ExtractJoinConditions(&scan_a_, &scan_b_, first, second), 2);
  // The AND node stays even with one operand left; it is not collapsed into its child.
  EXPECT_EQ(TreeText(where->Root()), "AND(=(A.x, 1))");
  ASSERT_EQ(first.Count(), 2u);
  EXPECT_EQ(first[0].TableName + "." + first[0].FieldName, "A.id");
  EXPECT_EQ(second[0].TableName + "." + second[0].FieldName, "B.aid");
  // The third condition is written B.aid = A.id, so its left operand puts aid in the first list.
  EXPECT_EQ(first[1].FieldName, "aid");

  // Here the root itself is the join condition, so taking it empties the expression.
  auto single = Where("A.id = B.aid");
  EXPECT_EQ(single->ExtractJoinConditions(&scan_a_, &scan_b_, first, second), 1);
  EXPECT_TRUE(single->IsEmpty());
  // An equality under OR is not required to hold on its own, so nothing may be extracted.
  auto none = Where("A.x = 1 OR A.id = B.aid");
  EXPECT_EQ(none->ExtractJoinConditions(&scan_a_, &scan_b_, first, second), 0);
}

TEST_F(OperatorTreeTest, PushDownFollowsTheJoinType) {
  struct Case {
    int join_type;
    bool no_descent;
    const char* scan_a;
    const char* scan_b;
    const char* join;
  };
  const Case cases[] = {
      {2, false, "=(A.x, 1)", "none", "AND(=(B.y, 2), =(A.id, B.aid))"},  // LEFT
      {3, false, "none", "=(B.y, 2)", "AND(=(A.x, 1), =(A.id, B.aid))"},  // RIGHT
      {1, false, "=(A.x, 1)", "=(B.y, 2)", "=(A.id, B.aid)"}, // INNER
      {0, false, "=(A.x, 1)", "=(B.y, 2)", "=(A.id, B.aid)"}, // CROSS
      {4, false, "none", "none", "AND(=(A.x, 1), =(B.y, 2), =(A.id, B.aid))"},  // FULL
      {1, true, "none", "none", "AND(=(A.x, 1), =(B.y, 2), =(A.id, B.aid))"},
  };
  for (const Case& c : cases) {
    // The scans outlive each round, so a condition left by the previous join type would distort
    // the next case.
    scan_a_.SetCondition(nullptr);
    scan_b_.SetCondition(nullptr);
    FakeOperator join = Join(c.join_type);
    auto where = Where("A.x = 1 AND B.y = 2 AND A.id = B.aid");
    where->PushDownConditions(&join, c.no_descent);
    EXPECT_EQ(scan_a_.Condition(), c.scan_a) << c.join_type;
    EXPECT_EQ(scan_b_.Condition(), c.scan_b) << c.join_type;
    EXPECT_EQ(join.Condition(), c.join) << c.join_type;
    EXPECT_TRUE(where->IsEmpty());
  }
}

TEST_F(OperatorTreeTest, PushDownOfASingleConditionMovesTheRoot) {
  // Without an AND at the root there are no operands to hand out, so the whole tree moves.
  auto where = Where("A.x = 1");
  FakeOperator join = Join(1);
  where->PushDownConditions(&join, false);
  EXPECT_EQ(scan_a_.Condition(), "=(A.x, 1)");
  EXPECT_TRUE(where->IsEmpty());
}

TEST(SelectListAliasTest, PlainColumnAliasNamesItsColumn) {
  const std::vector<TQBXSelectListItem> items = {
      {"T", "Deaths", true, nullptr, "Total"},  // computed: skipped
      {"T", "Kills", false, nullptr, "total"},
      {"U", "Other", false, nullptr, "Total"},
  };
  // Matching ignores case: Total finds the alias total and becomes T.Kills, while the qualified
  // X.Total is left alone.
  auto having = Where("Total > 1 AND X.Total = 2");
  having->BindSelectListAliases(items, 2);
  EXPECT_EQ(TreeText(having->Root()), "AND(>(T.Kills, 1), =(X.Total, 2))");
  auto limited = Where("Total > 1");
  // With a count of 0 no list item is considered, so the name stays.
  limited->BindSelectListAliases(items, 0);
  EXPECT_EQ(TreeText(limited->Root()), ">(Total, 1)");
}

}  // namespace
}  // namespace qbx
