// Foreign-key conditions built without text: the parent row of a child row
// and the child rows of a parent row.
#include <gtest/gtest.h>

#include "engine/core/expressions/expression.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/index_defs.h"
#include "tests/engine/support/expr_test_cursor.h"
#include "tests/engine/support/expr_tree_text.h"

namespace qbx {
namespace {

using testing_support::ExprTestCursor;
using testing_support::TreeText;

// Filter trees for a foreign key are built straight from the values in one table's record and then
// tested on a record of the other. Referenced takes the child's values and looks for the parent
// row; Referencing takes the parent's values and looks for child rows. Columns of key_ and
// foreign_key_ pair up by position: Id with Pid, Sub with Psub.
class KeyConditionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.AddField("Id", kAdvInteger);
    parent_.AddField("Sub", kAdvInteger);
    parent_.Finish();
    child_.AddField("Pid", kAdvInteger);
    child_.AddField("Psub", kAdvInteger);
    child_.Finish();
    // These ids must equal the ones given in foreign_key_ below, which ties its columns to the
    // child's fields.
    child_.TableFieldDefs->GetFieldDef(0).ObjectID = 70;
    child_.TableFieldDefs->GetFieldDef(1).ObjectID = 71;
    key_.Columns = {{"Id", false, false}, {"Sub", false, false}};
    foreign_key_.Columns = {{"Pid", 70}, {"Psub", 71}};
  }

  std::string Referenced() {
    expression_.BuildReferencedKeyCondition(&parent_, &child_, key_, foreign_key_);
    return TreeText(expression_.Root());
  }
  std::string Referencing() {
    expression_.BuildReferencingRowsCondition(&child_, &parent_, key_, foreign_key_);
    return TreeText(expression_.Root());
  }

  ExprTestCursor parent_;
  ExprTestCursor child_;
  TQBXIndexDef key_;
  TQBXConstraintDefForeignKey foreign_key_;
  TQBXExpression expression_;
};

TEST_F(KeyConditionTest, ParentRowConditionSkipsNullChildValues) {
  child_.SetInt("Pid", 1);
  child_.SetInt("Psub", 2);
  EXPECT_EQ(Referenced(), "AND(=!(Id, 1), =!(Sub, 2))");
  parent_.SetInt("Id", 1);
  parent_.SetInt("Sub", 2);
  expression_.SetRecordBuffer(parent_.RecordBuffer);
  EXPECT_TRUE(expression_.EvaluateBoolean());

  child_.SetNull("Pid");
  EXPECT_EQ(Referenced(), "=!(Sub, 2)");
  child_.SetInt("Pid", 1);
  child_.SetNull("Psub");
  EXPECT_EQ(Referenced(), "AND(=!(Id, 1))");
  child_.SetNull("Pid");
  // With no child value left there is nothing to compare, so the tree is empty.
  EXPECT_EQ(Referenced(), "<empty>");
}

TEST_F(KeyConditionTest, ChildRowsConditionKeepsNullsOnlyForPartialMatch) {
  parent_.SetInt("Id", 1);
  parent_.SetNull("Sub");
  foreign_key_.MatchType = kMatchSimple;
  EXPECT_EQ(Referencing(), "AND(=!(Pid, 1))");
  foreign_key_.MatchType = kMatchPartial;
  // A partial match keeps the comparison with NULL, where a simple match drops it.
  EXPECT_EQ(Referencing(), "AND(=(Pid, 1), =(Psub, NULL))");

  child_.SetInt("Pid", 1);
  child_.SetNull("Psub");
  expression_.SetRecordBuffer(child_.RecordBuffer);
  EXPECT_FALSE(expression_.EvaluateBoolean());  // NULL never equals under NULL-compare
  foreign_key_.MatchType = kMatchSimple;
  // The match type is read while the tree is built, so changing it needs a new build.
  Referencing();
  expression_.SetRecordBuffer(child_.RecordBuffer);
  EXPECT_TRUE(expression_.EvaluateBoolean());
}

}  // namespace
}  // namespace qbx
