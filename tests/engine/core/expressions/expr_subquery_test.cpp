// Subqueries: the SQL text handed to the query, scalar values, IN with the
// NULL rule, EXISTS run once, and the errors of a scalar subquery.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/expressions/expr_subquery.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/sql_text/sql_params.h"
#include "tests/engine/support/expr_tree_text.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;
using testing_support::ValueText;

// What the fake queries saw, shared by the test and its queries.
struct QueryLog {
  // Filled when the factory is called, so it shows the text before a query is opened.
  std::vector<std::string> texts;
  int opens = 0;
  int closes = 0;
  int loads = 0;
};

// A query over one integer column "V" holding rows.
class FakeQuery : public TQBXSubQueryQuery {
 public:
  // Only a reference to the log is kept, so the log must outlive the query.
  FakeQuery(std::vector<std::int64_t> rows, QueryLog& log) : rows_(std::move(rows)), log_(log) {}
  void Open() override {
    ++log_.opens;
    // Reopening starts again at the first row.
    row_ = 0;
  }
  void Close() override { ++log_.closes; }
  bool Eof() override { return row_ >= rows_.size(); }
  void Next() override { ++row_; }
  // Valid only while Eof() is false, since row_ indexes rows_ unchecked; the field number is
  // ignored because there is one column.
  void GetFieldValue(std::int32_t, TQBXVariant& value) override {
    value.Clear(kBaseInt64);
    value.SetAsLargeInt(rows_[row_]);
  }
  std::string FieldName(std::int32_t) override { return "V"; }
  void LoadColumn(const std::string& field) override {
    EXPECT_EQ(field, "V");
    ++log_.loads;
  }
  // A NULL is never located, and the current row is not moved.
  bool Locate(const std::string& field, const TQBXVariant& value) override {
    EXPECT_EQ(field, "V");
    for (std::int64_t v : rows_) {
      if (!value.IsNull() && value.GetAsLargeInt() == v) return true;
    }
    return false;
  }

 private:
  std::vector<std::int64_t> rows_;
  QueryLog& log_;
  std::size_t row_ = 0;
};

class SubQueryTest : public ::testing::Test {
 protected:
  void Use(std::vector<std::int64_t> rows) {
    rows_ = std::move(rows);
    // The lambda reads rows_ when a query is created, so Use must run before the text is parsed;
    // later calls affect only later queries.
    expression_.SubQueryFactory = [this](const TQBXSubQuerySetup& setup) {
      log_.texts.push_back(setup.SQLText);
      return std::make_unique<FakeQuery>(rows_, log_);
    };
  }
  // Parsing replaces the previous expression, so each call creates fresh subqueries and adds to
  // the counters.
  std::string Filter(const std::string& text) {
    expression_.ParseFilter(nullptr, text, false, false);
    return ValueText(expression_.Evaluate(true));
  }

  std::vector<std::int64_t> rows_;
  QueryLog log_;
  // Declared last so that it is destroyed first: the queries it owns refer to log_, which must
  // still exist then.
  TQBXExpression expression_;
};

TEST_F(SubQueryTest, TokensAreJoinedBackIntoSqlText) {
  Use({1});
  TQBXSQLParams params;
  params.AddParam().SetName("p");
  TQBXLexer lexer("x IN (SELECT T.[a]]b], T.c, 'it''s', :p FROM t WHERE (a = 1)) AND y = 2",
                  &params);
  ASSERT_TRUE(lexer.NextStatement());
  expression_.DatabaseName = "Db";
  expression_.ParseSearchCondition(lexer);
  ASSERT_EQ(log_.texts.size(), 1u);
  // Tokens are joined by single spaces, without the parentheses around the subquery but with the
  // inner ones. T.c is a single token, T.[a]]b] is two, and the doubled bracket and quote survive
  // so the text can be lexed again.
  EXPECT_EQ(log_.texts[0],
            "SELECT T. [a]]b] , T.c , 'it''s' , :p FROM t WHERE ( a = 1 )");
  // The subquery ends at its matching parenthesis, so AND y = 2 belongs to the outer condition.
  EXPECT_EQ(testing_support::TreeText(expression_.Root()), "AND(IN SUBQUERY(x), =(y, 2))");
}

TEST_F(SubQueryTest, ScalarSubqueryRunsOnceAndChecksItsRowCount) {
  Use({5});
  EXPECT_EQ(Filter("5 = (SELECT V FROM t)"), "TRUE");
  // The second evaluation reuses the first value, which the single open below confirms.
  EXPECT_EQ(ValueText(expression_.Evaluate(true)), "TRUE");
  EXPECT_EQ(log_.opens, 1);

  // Parsing succeeds whatever the row count; the error comes only with evaluation.
  Use({});
  expression_.ParseFilter(nullptr, "5 = (SELECT V FROM t)", false, false);
  EXPECT_EQ(Raised([&] { expression_.Evaluate(true); }).message,
            "Subquery returns no rows - Native error: 10848");
  Use({1, 2});
  expression_.ParseFilter(nullptr, "5 = (SELECT V FROM t)", false, false);
  EXPECT_EQ(Raised([&] { expression_.Evaluate(true); }).message,
            "Subquery returns multiple rows - Native error: 10849");
}

TEST_F(SubQueryTest, InFollowsTheNullRule) {
  Use({1, 2, 3});
  // NOT swaps TRUE and FALSE, but a NULL on the left gives NULL in both forms.
  const std::pair<const char*, const char*> cases[] = {
      {"2 IN (SELECT V FROM t)", "TRUE"},
      {"7 IN (SELECT V FROM t)", "FALSE"},
      {"7 NOT IN (SELECT V FROM t)", "TRUE"},
      {"2 NOT IN (SELECT V FROM t)", "FALSE"},
      {"NULL IN (SELECT V FROM t)", "NULL"},
      {"NULL NOT IN (SELECT V FROM t)", "NULL"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Filter(text), expected) << text;
}

TEST_F(SubQueryTest, InKeepsItsQueryOpenAcrossEvaluations) {
  Use({1, 2, 3});
  Filter("2 IN (SELECT V FROM t)");
  // Together with the one inside Filter this makes three evaluations over one open query.
  expression_.Evaluate(true);
  expression_.Evaluate(true);
  EXPECT_EQ(log_.opens, 1);
  EXPECT_EQ(log_.closes, 0);
  // Clearing the expression is what finally closes the query.
  expression_.Clear();
  EXPECT_EQ(log_.closes, 1);
}

TEST_F(SubQueryTest, ExistsRunsOnce) {
  Use({4});
  EXPECT_EQ(Filter("EXISTS (SELECT V FROM t)"), "TRUE");
  EXPECT_EQ(ValueText(expression_.Evaluate(true)), "TRUE");
  // Must be checked before the next Filter call, whose new query is opened too.
  EXPECT_EQ(log_.opens, 1);
  EXPECT_EQ(Filter("NOT EXISTS (SELECT V FROM t)"), "FALSE");
  // The left side is false, so the result depends on the subquery.
  EXPECT_EQ(Filter("1 = 2 OR EXISTS (SELECT V FROM t)"), "TRUE");
  Use({});
  EXPECT_EQ(Filter("EXISTS (SELECT V FROM t)"), "FALSE");
}

// Run ahead of the statement's walk, every kind runs once, and the walk's
// evaluations read what the run fixed.
TEST_F(SubQueryTest, RunningAheadRunsEachSubqueryOnce) {
  // The single row 2 satisfies all three conditions, so the AND needs each of them to be right.
  Use({2});
  expression_.ParseFilter(
      nullptr, "2 IN (SELECT V FROM t) AND EXISTS (SELECT V FROM t) AND 2 = (SELECT V FROM t)",
      false, false);
  expression_.RunSubQueries();
  EXPECT_EQ(log_.opens, 3);
  // Of the three queries only one has its column loaded, though all three are opened.
  EXPECT_EQ(log_.loads, 1);
  EXPECT_EQ(ValueText(expression_.Evaluate(true)), "TRUE");
  // A second run finds everything already fixed, so the open count stays at 3.
  expression_.RunSubQueries();
  EXPECT_EQ(ValueText(expression_.Evaluate(true)), "TRUE");
  EXPECT_EQ(log_.opens, 3);
}

// An error of a run ahead surfaces where the evaluation would have met it:
// a statement that evaluates nothing never sees it.
TEST_F(SubQueryTest, ErrorOfARunAheadWaitsForTheFirstEvaluation) {
  Use({1, 2});
  expression_.ParseFilter(nullptr, "5 = (SELECT V FROM t)", false, false);
  EXPECT_NO_THROW(expression_.RunSubQueries());
  EXPECT_EQ(Raised([&] { expression_.Evaluate(true); }).code, 10849);
  // The error is raised again, so the first evaluation does not use it up.
  EXPECT_EQ(Raised([&] { expression_.Evaluate(true); }).code, 10849);
}

TEST(SubQueryWithoutFactoryTest, FilterCannotHoldASubquery) {
  TQBXExpression expression;
  // With no factory the refusal comes at parse time, before anything is evaluated.
  EXPECT_EQ(Raised([&] { expression.ParseFilter(nullptr, "x IN (SELECT V FROM t)", false, false); })
                .code,
            30066);
}

}  // namespace
}  // namespace qbx
