// Placing a statement's conditions in a tree of relational operators: join
// columns taken out of the WHERE condition, and AND-ed conditions pushed as
// deep as the join types allow, over small operator trees of test doubles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/expr_sql_interfaces.h"
#include "engine/core/expression.h"
#include "engine/core/name_case.h"
#include "tests/engine/core/expr_tree_text.h"

namespace qbx {
namespace {

using testing_support::TreeText;

// An operator that knows its output columns, its inputs and its join type,
// and keeps the condition it is given.
class StubOperator : public TQBXAO {
 public:
  // A scan is built from its columns alone, so both inputs stay null and join_type stays -1, which
  // IsJoin reads as "not a join". The inputs are plain pointers that the stub does not own, so
  // they must outlive it.
  StubOperator(std::vector<TQBXFieldRef> columns, TQBXAO* left = nullptr, TQBXAO* right = nullptr,
               int join_type = -1)
      : columns_(std::move(columns)), left_(left), right_(right), join_type_(join_type) {}

  // The columns of both inputs, as a join shows them.
  static std::vector<TQBXFieldRef> Both(const StubOperator& left, const StubOperator& right) {
    // Left columns come first, so the position of a right column is shifted by the number of left
    // ones: B.aid is 1 in scan_b_ but 3 in left_join_.
    std::vector<TQBXFieldRef> columns = left.columns_;
    columns.insert(columns.end(), right.columns_.begin(), right.columns_.end());
    return columns;
  }

  // Returns how many columns match and puts their positions into columns. An empty table name
  // matches a column of any table: on top_, "aid" without a table gives positions 3 and 5 and the
  // result 2, while "aid" with "C" gives only 5.
  std::int32_t FindFields(const std::string& field_name, const std::string& table_name,
                          std::vector<std::int32_t>& columns) override {
    // The result replaces what the caller's vector held, so one vector can serve several searches
    // and its size agrees with the returned count.
    columns.clear();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (SameName(columns_[i].FieldName, field_name) &&
          (table_name.empty() || SameName(columns_[i].TableName, table_name))) {
        columns.push_back(static_cast<std::int32_t>(i));
      }
    }
    return static_cast<std::int32_t>(columns.size());
  }
  void GetFieldValue(TQBXVariant& value, std::int32_t) override { value.Clear(kBaseInt32); }
  AdvancedFieldType GetFieldType(std::int32_t) override { return kAdvInteger; }
  std::int32_t GetFieldSize(std::int32_t) override { return 0; }
  std::int32_t GetFieldPrecision(std::int32_t) override { return 0; }
  // Takes ownership and replaces the condition held before. Conditions meant for the same operator
  // must therefore arrive together in one expression, as a second call would drop the first.
  void SetCondition(std::unique_ptr<TQBXExpression> condition) override {
    condition_ = std::move(condition);
  }
  TQBXAO* LeftInput() const override { return left_; }
  TQBXAO* RightInput() const override { return right_; }
  bool IsJoin() const override { return join_type_ >= 0; }
  // For a scan the -1 turns into 255 in the cast, so the value means something only when IsJoin
  // returns true.
  std::uint8_t JoinType() const override { return static_cast<std::uint8_t>(join_type_); }

  // A null pointer reads as "none", which lets a test tell an operator that received no condition
  // from one that holds a tree.
  std::string Condition() const { return condition_ ? TreeText(condition_->Root()) : "none"; }

 private:
  std::vector<TQBXFieldRef> columns_;
  TQBXAO* left_;
  TQBXAO* right_;
  int join_type_;
  std::unique_ptr<TQBXExpression> condition_;
};

// With a null cursor the field nodes stay unbound and are known only by table and column name,
// which is what the operators are searched by.
std::unique_ptr<TQBXExpression> Where(const std::string& text) {
  auto expression = std::make_unique<TQBXExpression>();
  expression->ParseFilter(nullptr, text, false, false);
  return expression;
}

// SELECT ... FROM (A LEFT JOIN B) INNER JOIN C
class PushDownTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so the scans must stay above the joins that copy
  // their columns and point at them. GoogleTest builds a new fixture for each test, so conditions
  // do not carry over between tests.
  StubOperator scan_a_{{{"A", "x"}, {"A", "id"}}};
  StubOperator scan_b_{{{"B", "y"}, {"B", "aid"}}};
  StubOperator scan_c_{{{"C", "z"}, {"C", "aid"}}};
  StubOperator left_join_{StubOperator::Both(scan_a_, scan_b_), &scan_a_, &scan_b_, 2};
  // The lambda lists six columns in the order A.x, A.id, B.y, B.aid, C.z, C.aid, the left join's
  // columns followed by those of scan_c_. This must agree with the inputs, since a column is
  // looked up in the operators by name.
  StubOperator top_{[this] {
                      std::vector<TQBXFieldRef> columns = StubOperator::Both(scan_a_, scan_b_);
                      columns.insert(columns.end(), {{"C", "z"}, {"C", "aid"}});
                      return columns;
                    }(),
                    &left_join_, &scan_c_, 1};
};

TEST_F(PushDownTest, ConditionsSinkAsDeepAsTheJoinTypesAllow) {
  // Six operands, each with its own destination. 1 = 1 names no column and ends in the leftmost
  // scan. B.y > A.x needs both inputs of the left join, and A.id = C.aid needs both inputs of the
  // top join.
  auto where = Where("A.x = 1 AND B.y = 2 AND C.z = 3 AND A.id = C.aid AND B.y > A.x AND 1 = 1");
  where->PushDownConditions(&top_, false);
  // Through the inner join into both inputs; the left join keeps its right
  // side's conditions for itself.
  EXPECT_EQ(scan_a_.Condition(), "AND(=(A.x, 1), =(1, 1))");
  // Filtering B below a left join would change the answer: an A row whose only partner has y = 3
  // would come out with NULLs for B, where the WHERE condition on the joined row rejects it.
  EXPECT_EQ(scan_b_.Condition(), "none");
  EXPECT_EQ(left_join_.Condition(), "AND(=(B.y, 2), >(B.y, A.x))");
  // A single condition is handed over bare, while two or more for the same operator arrive under
  // one AND.
  EXPECT_EQ(scan_c_.Condition(), "=(C.z, 3)");
  EXPECT_EQ(top_.Condition(), "=(A.id, C.aid)");
  // The conditions are moved, not copied, so nothing is left to be tested a second time.
  EXPECT_TRUE(where->IsEmpty());
}

TEST_F(PushDownTest, WhatNoOperatorComputesStaysBehind) {
  auto where = Where("A.x = 1 AND D.w = 4");
  where->PushDownConditions(&top_, false);
  EXPECT_EQ(scan_a_.Condition(), "=(A.x, 1)");
  // The AND stays as the root even with a single operand left, so code that reads the remainder
  // must accept an AND of one.
  EXPECT_EQ(TreeText(where->Root()), "AND(=(D.w, 4))");

  // Finding A.id is not enough, since D.w belongs to no operator. The comparison moves as a whole
  // or stays as a whole.
  auto single = Where("A.id = D.w");
  single->PushDownConditions(&top_, false);
  EXPECT_EQ(TreeText(single->Root()), "=(A.id, D.w)");
}

TEST_F(PushDownTest, HavingStaysOnTheTopOperator) {
  auto having = Where("A.x = 1 AND C.z > B.y");
  // The second argument marks the condition as HAVING. That is tested on finished groups, so
  // filtering records in a scan would change the groups themselves. The whole tree goes to top_,
  // although A.x = 1 could sink as a WHERE condition.
  having->PushDownConditions(&top_, true);
  EXPECT_EQ(scan_a_.Condition(), "none");
  EXPECT_EQ(top_.Condition(), "AND(=(A.x, 1), >(C.z, B.y))");
  EXPECT_TRUE(having->IsEmpty());
}

TEST_F(PushDownTest, JoinColumnsLeaveWhereTheRestIsPushedDown) {
  auto where = Where("A.id = B.aid AND A.x = 1 AND B.y > A.x AND B.aid = A.x");
  // The two lists run in parallel: entry i of first and entry i of second form one join pair.
  TQBXFields first;
  TQBXFields second;
  // Extraction has to come before the push-down, which would otherwise hand the equalities to an
  // operator as ordinary conditions. The result 2 counts the pairs taken out, here A.id = B.aid
  // and B.aid = A.x.
  EXPECT_EQ(where->ExtractJoinConditions(&scan_a_, &scan_b_, first, second), 2);
  ASSERT_EQ(first.Count(), 2u);
  EXPECT_EQ(first[0].TableName + "." + first[0].FieldName, "A.id");
  EXPECT_EQ(second[0].TableName + "." + second[0].FieldName, "B.aid");
  // Operand 0 goes to the first list as written; the join operator puts
  // each pair's columns on their own sides.
  EXPECT_EQ(first[1].TableName + "." + first[1].FieldName, "B.aid");
  EXPECT_EQ(second[1].TableName + "." + second[1].FieldName, "A.x");
  EXPECT_EQ(TreeText(where->Root()), "AND(=(A.x, 1), >(B.y, A.x))");

  // A plain inner join over the same two scans receives the remainder, so a condition on A alone
  // can sink and one on both tables stops at the join.
  StubOperator inner(StubOperator::Both(scan_a_, scan_b_), &scan_a_, &scan_b_, 1);
  where->PushDownConditions(&inner, false);
  EXPECT_EQ(scan_a_.Condition(), "=(A.x, 1)");
  EXPECT_EQ(inner.Condition(), ">(B.y, A.x)");
  EXPECT_TRUE(where->IsEmpty());
}

TEST_F(PushDownTest, OnlyFieldEqualitiesBetweenTheTwoOperatorsAreJoinColumns) {
  // Each entry misses one requirement: an operator other than equality, a constant on one side,
  // both columns from the same operator, a column that neither operator has, and an equality under
  // OR, which need not hold for a joined row.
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
    // A refused condition must leave no trace: the count is 0, the tree is unchanged and neither
    // list has gained an entry.
    EXPECT_EQ(where->ExtractJoinConditions(&scan_a_, &scan_b_, first, second), 0) << condition;
    EXPECT_EQ(TreeText(where->Root()), tree);
    EXPECT_EQ(first.Count(), 0u);
  }
}

}  // namespace
}  // namespace qbx
