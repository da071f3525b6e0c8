// Index scan conditions taken out of a filter for a table search and put
// back afterwards, and the equality that can never hold.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/cursor/scan_search_condition.h"
#include "engine/core/expressions/expr_index_conditions.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/schema/index_defs.h"
#include "tests/engine/support/expr_test_cursor.h"
#include "tests/engine/support/expr_tree_text.h"

namespace qbx {
namespace {

using testing_support::ExprTestCursor;
using testing_support::TreeText;

class IndexConditionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cursor_.AddField("Age", kAdvInteger);
    cursor_.AddField("Name", kAdvVarchar, 10);
    cursor_.Finish();
  }

  void AddIndex(std::int32_t id, const char* column, bool descending = false,
                bool case_insensitive = false) {
    TQBXIndexDef& index = indexes_.AddIndexDef();
    index.Name = "I" + std::to_string(id);
    index.ObjectID = id;
    index.Columns.push_back({column, descending, case_insensitive});
  }

  // Parses filter and extracts its index conditions; returns the residual tree.
  std::string Extract(const std::string& filter, bool case_insensitive = false,
                      bool partial = false) {
    expression_.ParseFilter(&cursor_, filter, case_insensitive, partial);
    ExtractIndexConditions(expression_, indexes_, conditions_, used_);
    return TreeText(expression_.Root());
  }

  std::int32_t KeyAge(std::int32_t n) {
    TQBXVariant value;
    std::uint8_t* saved = cursor_.RecordBuffer;
    cursor_.RecordBuffer = static_cast<std::uint8_t*>(conditions_[n].KeyRecordBuffer);
    cursor_.GetFieldValue(value, 0, true, true);
    cursor_.RecordBuffer = saved;
    return value.GetAsInteger();
  }

  ExprTestCursor cursor_;
  TQBXIndexDefs indexes_;
  TQBXExpression expression_;
  TQBXScanSearchConditionArray conditions_;
  TQBXUsedComparisonList used_;
};

TEST_F(IndexConditionTest, ComparisonOnIndexedFieldBecomesScanConditionAndComesBack) {
  AddIndex(5, "AGE");
  EXPECT_EQ(Extract("Age > 5 AND Name = 'x'"), "AND(=(Name, 'x'))");
  ASSERT_EQ(conditions_.Count(), 1);
  EXPECT_EQ(conditions_[0].ConditionType, 3);
  EXPECT_EQ(conditions_[0].IndexID, 5);
  EXPECT_EQ(conditions_[0].KeyFieldCount, 1);
  EXPECT_EQ(KeyAge(0), 5);
  RestoreUsedComparisons(used_);
  EXPECT_EQ(TreeText(expression_.Root()), "AND(=(Name, 'x'), >(Age, 5))");
  EXPECT_TRUE(used_.empty());
}

TEST_F(IndexConditionTest, ConstantOnTheLeftIsMirrored) {
  AddIndex(5, "Age");
  EXPECT_EQ(Extract("5 < Age"), "<empty>");
  ASSERT_EQ(conditions_.Count(), 1);
  EXPECT_EQ(conditions_[0].ConditionType, 3);
  RestoreUsedComparisons(used_);
  EXPECT_EQ(TreeText(expression_.Root()), "<(5, Age)");
}

TEST_F(IndexConditionTest, TwoComparisonsOnOneIndexGiveTwoConditions) {
  AddIndex(5, "Age");
  EXPECT_EQ(Extract("Age > 5 AND Age < 10"), "<empty>");
  ASSERT_EQ(conditions_.Count(), 2);
  EXPECT_EQ(conditions_[0].ConditionType, 3);
  EXPECT_EQ(conditions_[1].ConditionType, 2);
  RestoreUsedComparisons(used_);
  EXPECT_EQ(TreeText(expression_.Root()), "AND(>(Age, 5), <(Age, 10))");
}

TEST_F(IndexConditionTest, ConditionTypesFollowTheIndexDirection) {
  const std::tuple<const char*, bool, int> cases[] = {
      {"Age = 1", false, 1},  {"Age > 1", false, 3},  {"Age < 1", false, 2},
      {"Age >= 1", false, 5}, {"Age <= 1", false, 4}, {"Age = 1", true, 1},
      {"Age > 1", true, 2},   {"Age < 1", true, 3},   {"Age >= 1", true, 4},
      {"Age <= 1", true, 5},  {"1 >= Age", false, 4},
  };
  for (const auto& [filter, descending, type] : cases) {
    TQBXIndexDefs indexes;
    TQBXIndexDef& index = indexes.AddIndexDef();
    index.ObjectID = 9;
    index.Columns.push_back({"Age", descending, false});
    TQBXExpression expression;
    TQBXScanSearchConditionArray conditions;
    TQBXUsedComparisonList used;
    expression.ParseFilter(&cursor_, filter, false, false);
    ExtractIndexConditions(expression, indexes, conditions, used);
    ASSERT_EQ(conditions.Count(), 1) << filter;
    EXPECT_EQ(conditions[0].ConditionType, type) << filter << " descending " << descending;
  }
}

TEST_F(IndexConditionTest, UnusableComparisonsStayInTheFilter) {
  AddIndex(5, "Age");
  AddIndex(6, "Name", false, true);
  const std::tuple<const char*, bool, bool, const char*> cases[] = {
      {"Age <> 5", false, false, "<>(Age, 5)"},
      {"Age = 1 OR Age = 2", false, false, "OR(=(Age, 1), =(Age, 2))"},
      {"Name = 'x'", false, false, "=(Name, 'x')"},      // index ignores case, filter not
      {"Name = 'x*'", true, true, "=*(Name, 'x')"},      // partial
      {"Age = Age", false, false, "=(Age, Age)"},
  };
  for (const auto& [filter, case_insensitive, partial, residual] : cases) {
    EXPECT_EQ(Extract(filter, case_insensitive, partial), residual) << filter;
    EXPECT_EQ(conditions_.Count(), 0) << filter;
  }
  EXPECT_EQ(Extract("Name = 'x'", true), "<empty>");
  EXPECT_EQ(conditions_.Count(), 1);
}

TEST_F(IndexConditionTest, SecondIndexColumnIsNotUsed) {
  TQBXIndexDef& index = indexes_.AddIndexDef();
  index.ObjectID = 7;
  index.Columns = {{"Name", false, false}, {"Age", false, false}};
  EXPECT_EQ(Extract("Age = 3"), "=(Age, 3)");
  EXPECT_EQ(conditions_.Count(), 0);
}

TEST_F(IndexConditionTest, TextLongerThanItsFieldCanNeverBeEqual) {
  const std::pair<const char*, bool> cases[] = {
      {"Name = 'abcdefghijk'", true},
      {"Name = 'abcdefghij'", false},
      {"Age = 1 AND Name = 'abcdefghijk'", true},
      {"Name <> 'abcdefghijk'", false},
      {"Name = 'abcdefghijk' OR Age = 1", false},
      {"Name = 12345678901", false},
  };
  for (const auto& [filter, impossible] : cases) {
    TQBXExpression expression;
    expression.ParseFilter(&cursor_, filter, false, false);
    EXPECT_EQ(HasImpossibleEquality(expression), impossible) << filter;
  }
}

}  // namespace
}  // namespace qbx
