// Placing a statement's conditions in a tree of relational operators: join
// columns taken out of the WHERE condition, and AND-ed conditions pushed as
// deep as the join types allow, over small operator trees of test doubles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/name_case.h"
#include "engine/core/expressions/expr_sql_interfaces.h"
#include "engine/core/expressions/expression.h"
#include "tests/engine/support/expr_tree_text.h"
#include "tests/engine/support/operator_double.h"

namespace qbx {
namespace {

using testing_support::FakeOperator;
using testing_support::TreeText;
using testing_support::Where;

// SELECT ... FROM (A LEFT JOIN B) INNER JOIN C
class PushDownTest : public ::testing::Test {
 protected:
  FakeOperator scan_a_{{{"A", "x"}, {"A", "id"}}};
  FakeOperator scan_b_{{{"B", "y"}, {"B", "aid"}}};
  FakeOperator scan_c_{{{"C", "z"}, {"C", "aid"}}};
  FakeOperator left_join_{FakeOperator::Both(scan_a_, scan_b_), &scan_a_, &scan_b_, 2};
  FakeOperator top_{[this] {
                      std::vector<FakeOperator::Column> columns = FakeOperator::Both(scan_a_, scan_b_);
                      columns.insert(columns.end(), {{"C", "z"}, {"C", "aid"}});
                      return columns;
                    }(),
                    &left_join_, &scan_c_, 1};
};

TEST_F(PushDownTest, ConditionsSinkAsDeepAsTheJoinTypesAllow) {
  auto where = Where("A.x = 1 AND B.y = 2 AND C.z = 3 AND A.id = C.aid AND B.y > A.x AND 1 = 1");
  where->PushDownConditions(&top_, false);
  // Through the inner join into both inputs; the left join keeps its right
  // side's conditions for itself.
  EXPECT_EQ(scan_a_.Condition(), "AND(=(A.x, 1), =(1, 1))");
  EXPECT_EQ(scan_b_.Condition(), "none");
  EXPECT_EQ(left_join_.Condition(), "AND(=(B.y, 2), >(B.y, A.x))");
  EXPECT_EQ(scan_c_.Condition(), "=(C.z, 3)");
  EXPECT_EQ(top_.Condition(), "=(A.id, C.aid)");
  EXPECT_TRUE(where->IsEmpty());
}

TEST_F(PushDownTest, WhatNoOperatorComputesStaysBehind) {
  auto where = Where("A.x = 1 AND D.w = 4");
  where->PushDownConditions(&top_, false);
  EXPECT_EQ(scan_a_.Condition(), "=(A.x, 1)");
  EXPECT_EQ(TreeText(where->Root()), "AND(=(D.w, 4))");

  auto single = Where("A.id = D.w");
  single->PushDownConditions(&top_, false);
  EXPECT_EQ(TreeText(single->Root()), "=(A.id, D.w)");
}

TEST_F(PushDownTest, HavingStaysOnTheTopOperator) {
  auto having = Where("A.x = 1 AND C.z > B.y");
  having->PushDownConditions(&top_, true);
  EXPECT_EQ(scan_a_.Condition(), "none");
  EXPECT_EQ(top_.Condition(), "AND(=(A.x, 1), >(C.z, B.y))");
  EXPECT_TRUE(having->IsEmpty());
}

TEST_F(PushDownTest, JoinColumnsLeaveWhereTheRestIsPushedDown) {
  auto where = Where("A.id = B.aid AND A.x = 1 AND B.y > A.x AND B.aid = A.x");
  TQBXFields first;
  TQBXFields second;
  EXPECT_EQ(where->ExtractJoinConditions(&scan_a_, &scan_b_, first, second), 2);
  ASSERT_EQ(first.Count(), 2u);
  EXPECT_EQ(first[0].TableName + "." + first[0].FieldName, "A.id");
  EXPECT_EQ(second[0].TableName + "." + second[0].FieldName, "B.aid");
  // Operand 0 goes to the first list as written; the join operator puts
  // each pair's columns on their own sides.
  EXPECT_EQ(first[1].TableName + "." + first[1].FieldName, "B.aid");
  EXPECT_EQ(second[1].TableName + "." + second[1].FieldName, "A.x");
  EXPECT_EQ(TreeText(where->Root()), "AND(=(A.x, 1), >(B.y, A.x))");

  FakeOperator inner(FakeOperator::Both(scan_a_, scan_b_), &scan_a_, &scan_b_, 1);
  where->PushDownConditions(&inner, false);
  EXPECT_EQ(scan_a_.Condition(), "=(A.x, 1)");
  EXPECT_EQ(inner.Condition(), ">(B.y, A.x)");
  EXPECT_TRUE(where->IsEmpty());
}

TEST_F(PushDownTest, OnlyFieldEqualitiesBetweenTheTwoOperatorsAreJoinColumns) {
  const std::pair<const char*, const char*> kept[] = {
      {"A.id > B.aid", ">(A.id, B.aid)"},
      {"A.id = 7", "=(A.id, 7)"},
      {"A.id = A.x", "=(A.id, A.x)"},
      {"A.id = C.aid", "=(A.id, C.aid)"},
      {"A.id = B.aid OR A.x = 1", "OR(=(A.id, B.aid), =(A.x, 1))"},
  };
  for (const auto& [condition, tree] : kept) {
    auto where = Where(condition);
    TQBXFields first;
    TQBXFields second;
    EXPECT_EQ(where->ExtractJoinConditions(&scan_a_, &scan_b_, first, second), 0) << condition;
    EXPECT_EQ(TreeText(where->Root()), tree);
    EXPECT_EQ(first.Count(), 0u);
  }
}

}  // namespace
}  // namespace qbx
