// Reshaping search conditions for a table search: flattening of AND trees,
// which comparisons an index may answer (and that the index range plus the
// residual test answer exactly what the filter answers), building and
// restoring the index conditions of a condition array, and the text
// equality that can never hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/cursor/scan_search_condition.h"
#include "engine/core/expressions/expr_index_conditions.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/schema/index_defs.h"
#include "tests/engine/support/expr_test_cursor.h"
#include "tests/engine/support/expr_tree_text.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::ExprTestCursor;
using testing_support::Raised;
using testing_support::TreeText;

TEST(FlattenAndOperandsTest, NestedAndsBecomeOneRootAnd) {
  // Operands of a nested AND are appended after those already at the root, which is why c comes
  // before a and b in the first case. Flattening works from the root through ANDs only: an OR is
  // kept as one operand, and an AND below an OR stays where it is.
  const std::pair<const char*, const char*> cases[] = {
      {"(a = 1 AND b = 2) AND c = 3", "AND(=(c, 3), =(a, 1), =(b, 2))"},
      {"c = 3 AND (a = 1 AND b = 2)", "AND(=(c, 3), =(a, 1), =(b, 2))"},
      {"((a = 1 AND b = 2) AND c = 3) AND d = 4", "AND(=(d, 4), =(c, 3), =(a, 1), =(b, 2))"},
      {"(a = 1 OR b = 2) AND c = 3", "AND(OR(=(a, 1), =(b, 2)), =(c, 3))"},
      {"a = 1 OR (b = 2 AND c = 3)", "OR(=(a, 1), AND(=(b, 2), =(c, 3)))"},
  };
  for (const auto& [filter, tree] : cases) {
    TQBXExpression expression;
    // Flattening is part of ParseFilter, so no separate call is needed before the tree is searched
    // for index conditions.
    expression.ParseFilter(nullptr, filter, false, false);
    EXPECT_EQ(TreeText(expression.Root()), tree) << filter;
  }
}

TEST(AddConditionTest, AnotherRootIsAndedWithTheCondition) {
  TQBXExpression expression;
  expression.ParseFilter(nullptr, "a = 1 OR b = 2", false, false);
  // The root is an OR, so it cannot simply take another operand. A new AND is put on top with the
  // old root first, and the expression takes ownership of the added node.
  expression.AddCondition(std::make_unique<TQBXExprNodeBoolean>(kOpIsNull,
      std::make_unique<TQBXExprNodeField>(nullptr, "", "c")));
  EXPECT_EQ(TreeText(expression.Root()), "AND(OR(=(a, 1), =(b, 2)), IS NULL(c))");
}

// A table (Age INTEGER, Name VARCHAR(10), Score DOUBLE, Notes MEMO,
// Wide NVARCHAR(4)) and the index definitions a search would get.
class SearchConditionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order gives the field numbers that ReadField is called with: Age is 0 and Name is 1.
    cursor_.AddField("Age", kAdvInteger);
    cursor_.AddField("Name", kAdvVarchar, 10);
    cursor_.AddField("Score", kAdvDouble);
    cursor_.AddField("Notes", kAdvMemo);
    cursor_.AddField("Wide", kAdvWideVarchar, 4);
    cursor_.Finish();
  }

  // Adds an index over a single column. The id comes back as IndexID in the scan conditions, which
  // is how a test sees which index was chosen.
  void AddIndex(std::int32_t id, const char* column, bool descending = false,
                bool case_insensitive = false) {
    TQBXIndexDef& index = indexes_.AddIndexDef();
    index.Name = "I" + std::to_string(id);
    index.ObjectID = id;
    index.Columns.push_back({column, descending, case_insensitive});
  }

  // A record buffer holding only Age (NULL when has_age is false).
  QBXMemPtr AgeRecord(bool has_age, std::int64_t age) {
    QBXMemPtr record = cursor_.AllocRecordBuffer();
    cursor_.InitKeyBuffer(record.get());
    if (has_age) cursor_.SetInt("Age", age, record.get());
    return record;
  }

  // Field n of buffer into value, read the way the cursor reads its own record.
  void ReadField(TQBXVariant& value, void* buffer, std::int32_t n) {
    // GetFieldValue reads from the cursor's RecordBuffer, so that is pointed at the other buffer
    // for one read. It must be restored afterwards, since the cursor's own record is reached
    // through the same pointer.
    std::uint8_t* saved = cursor_.RecordBuffer;
    cursor_.RecordBuffer = static_cast<std::uint8_t*>(buffer);
    cursor_.GetFieldValue(value, n, true, true);
    cursor_.RecordBuffer = saved;
  }

  // Whether record passes index condition c the way an index scan decides
  // it: NULL below every value, descending columns reversed.
  bool PassesIndexCondition(std::uint8_t* record, const TQBXScanSearchCondition& c,
                            bool descending) {
    // Field 0 is read from both buffers, so this helper works for conditions on Age only. The key
    // buffer has the layout of a record, which lets ReadField serve both.
    TQBXVariant field;
    TQBXVariant key;
    ReadField(field, record, 0);
    ReadField(key, c.KeyRecordBuffer, 0);
    int order = 0;
    switch (field.Compare(key)) {
      case kCompareLess: order = -1; break;
      case kCompareGreater: order = 1; break;
      default: order = 0; break;
    }
    // Condition types refer to the order within the index. For Age > 5 on a descending column the
    // type is kLess: an age of 6 compares as 1, is turned into -1 and passes.
    if (descending) order = -order;
    switch (c.ConditionType) {
      case SearchCondition::kEqual: return order == 0;
      case SearchCondition::kLess: return order < 0;
      case SearchCondition::kGreater: return order > 0;
      case SearchCondition::kLessOrEqual: return order <= 0;
      case SearchCondition::kGreaterOrEqual: return order >= 0;
      // A condition type not handled above lets no row through, so it would show up as a
      // difference from the filter.
      default: return false;
    }
  }

  ExprTestCursor cursor_;
  TQBXIndexDefs indexes_;
};

TEST_F(SearchConditionTest, WhichComparisonsBecomeScanConditions) {
  AddIndex(1, "Age");
  AddIndex(2, "Name");
  AddIndex(3, "Score");
  struct Case {
    const char* filter;
    int scan_conditions;
    const char* residual;
  };
  // Age < 10 keeps its comparison because a NULL age lies below 10 in the index, where the filter
  // rejects it. Age > 5 needs no such test. In Age > 5 AND Age < 10 the lower bound already shuts
  // NULL out, so both may leave, while a bound on Score does nothing for Age.
  const Case cases[] = {
      {"Age > 5", 1, "<empty>"},
      {"5 < Age", 1, "<empty>"},
      {"Age = 5.0", 1, "<empty>"},                // a whole number fits the integer
      {"Age >= 5.5", 0, ">=(Age, 5.5)"},          // would become Age >= 5 or 6
      {"Age > '5'", 0, ">(Age, '5')"},            // compared as texts
      {"Age = NULL", 0, "=(Age, NULL)"},
      {"Age = 3000000000", 0, "=(Age, 3000000000)"},  // beyond the field's range
      {"Score > 5", 1, "<empty>"},
      {"Score <= 2.25", 1, "<=(Score, 2.25)"},   // NULL scores would enter the range
      {"Name > 'abc'", 1, "<empty>"},
      {"Name >= 'abcdefghijkl'", 0, ">=(Name, 'abcdefghijkl')"},  // cut to 10 in the key
      {"Age < 10", 1, "<(Age, 10)"},
      {"Age > 5 AND Age < 10", 2, "<empty>"},
      {"Age <= 9 AND Age = 4", 2, "<empty>"},
      {"Age < 10 AND Score > 1", 2, "AND(<(Age, 10))"},
      {"Age < 10 OR Age > 20", 0, "OR(<(Age, 10), >(Age, 20))"},
  };
  for (const Case& c : cases) {
    TQBXExpression expression;
    // Both lists start empty for each case, as extraction adds to them.
    TQBXScanSearchConditionArray conditions;
    TQBXUsedComparisonList used;
    expression.ParseFilter(&cursor_, c.filter, false, false);
    // The text and the operand count are taken before extraction, which removes nodes from the
    // tree. They are the only record of what it looked like.
    const std::string before = TreeText(expression.Root());
    const std::size_t operands_before = expression.Root()->OperandCount();
    ExtractIndexConditions(expression, indexes_, conditions, used);
    EXPECT_EQ(conditions.Count(), c.scan_conditions) << c.filter;
    EXPECT_EQ(TreeText(expression.Root()), c.residual) << c.filter;
    // Puts the comparisons that were taken out back into the tree and empties the list.
    RestoreUsedComparisons(used);
    // The same conditions again (under an AND perhaps in another order); a
    // comparison that stayed is not added a second time.
    if (before.rfind("AND(", 0) == 0) {
      // In Age < 10 AND Score > 1 only the Score comparison left the tree. Putting Age < 10 back
      // as well would make three operands instead of two.
      EXPECT_EQ(expression.Root()->OperandCount(), operands_before) << c.filter;
    } else {
      // Without an AND at the root there is no order to lose, so the whole text can be compared.
      EXPECT_EQ(TreeText(expression.Root()), before) << c.filter;
    }
    EXPECT_TRUE(used.empty());
  }
}

TEST_F(SearchConditionTest, IndexRangeAndResidualTestAnswerLikeTheFilter) {
  // Some of these cannot use the index at all, such as Age >= 5.5 or Age <> 5. They then yield no
  // scan condition, and the residual test alone has to give the answer.
  const char* filters[] = {
      "Age < 10",          "Age <= 5",          "10 > Age",         "Age > 5 AND Age < 10",
      "Age < 10 AND Age >= 5", "Age >= 5.5",    "Age > '5'",        "Age = NULL",
      "Age <> 5",          "Age < 5.5",         "Age = 5",          "-3 >= Age",
  };
  struct Row {
    bool has_age;
    std::int64_t age;
  };
  // The ages sit on and around the constants in the filters: -3, 5 and 10 hit the bounds exactly,
  // 6 lies just above 5.5, and the first row is NULL, whose age value is not used.
  const Row rows[] = {{false, 0}, {true, -3}, {true, 5}, {true, 6}, {true, 10}, {true, 40}};
  for (bool descending : {false, true}) {
    TQBXIndexDefs indexes;
    TQBXIndexDef& index = indexes.AddIndexDef();
    index.ObjectID = 4;
    index.Columns.push_back({"Age", descending, false});
    for (const char* filter : filters) {
      TQBXExpression expression;
      expression.ParseFilter(&cursor_, filter, false, false);
      // The records are kept in a vector because they are read twice, by the whole filter first
      // and by the index conditions and the residual later.
      std::vector<QBXMemPtr> records;
      std::vector<bool> expected;
      for (const Row& row : rows) {
        records.push_back(AgeRecord(row.has_age, row.age));
        expression.SetRecordBuffer(records.back().get());
        // The expected answer must be computed before extraction, since afterwards the expression
        // holds only the residual.
        expected.push_back(expression.EvaluateBoolean());
      }
      TQBXScanSearchConditionArray conditions;
      TQBXUsedComparisonList used;
      ExtractIndexConditions(expression, indexes, conditions, used);
      for (std::size_t r = 0; r < records.size(); ++r) {
        bool passes = true;
        for (std::int32_t i = 0; i < conditions.Count(); ++i) {
          // The conditions are AND-ed, as in a range. For Age < 10 the NULL row passes this step
          // and is turned away by the residual below, which gives the filter's own answer.
          passes = passes && PassesIndexCondition(records[r].get(), conditions[i], descending);
        }
        // If all comparisons moved into the index conditions, no tree is left to evaluate and
        // their answer is final.
        if (passes && !expression.IsEmpty()) {
          expression.SetRecordBuffer(records[r].get());
          passes = expression.EvaluateBoolean();
        }
        EXPECT_EQ(passes, expected[r]) << filter << (descending ? " descending" : "")
                                       << " on row " << r;
      }
      // Hands the nodes back while the expression they came from still exists, at the end of each
      // filter.
      RestoreUsedComparisons(used);
    }
  }
}

TEST_F(SearchConditionTest, ComparisonWithNullCompareOffLeavesTheTreeForGood) {
  AddIndex(1, "Age");
  TQBXExpression expression;
  // The comparison is built by hand because the filters parsed in the other tests yield the
  // ordinary kind, for which Age < 10 keeps a residual test.
  auto constant = std::make_unique<TQBXExprNodeConst>(kBaseInt32);
  constant->Value().SetAsInteger(10);
  // On an empty expression the added node becomes the root itself, with no AND around it.
  expression.AddCondition(std::make_unique<TQBXExprNodeComparison>(
      kOpLess, std::make_unique<TQBXExprNodeField>(&cursor_, "", "Age"), std::move(constant)));
  TQBXScanSearchConditionArray conditions;
  TQBXUsedComparisonList used;
  ExtractIndexConditions(expression, indexes_, conditions, used);
  // ASSERT stops the test here if the array is not of this size, before its first entry is read.
  ASSERT_EQ(conditions.Count(), 1);
  EXPECT_EQ(conditions[0].ConditionType, SearchCondition::kLess);
  EXPECT_TRUE(expression.IsEmpty());  // NULL is below 10 for this comparison too
  RestoreUsedComparisons(used);
  // The "<!" is how the tree text tells this kind of comparison from a parsed "<". It comes back
  // as the same kind, not as an ordinary one.
  EXPECT_EQ(TreeText(expression.Root()), "<!(Age, 10)");
}

TEST_F(SearchConditionTest, ArrayBuildsIndexConditionsAndRestoresItsExpressions) {
  // The first index is on a descending column, the second ignores case. The two properties are
  // tested in one array.
  AddIndex(7, "Age", true);
  AddIndex(8, "Name", false, true);
  TQBXExpression filter;
  filter.ParseFilter(&cursor_, "Age > 5 AND Name = 'x' AND Score = 1", false, false);
  TQBXExpression additional;
  // The third argument makes this filter case-insensitive, unlike the one above, so its Name
  // comparison fits the index that ignores case.
  additional.ParseFilter(&cursor_, "Name = 'Y'", true, false);
  TQBXScanSearchConditionArray conditions;
  // The array keeps pointers to the expressions, which stay with the test and must outlive it.
  // They take the first two places, and index conditions are appended behind them.
  conditions.AddExpression(&filter);
  conditions.AddExpression(&additional);
  TQBXUsedComparisonList used;

  BuildIndexConditions(conditions, indexes_, used);
  // Two expressions plus two index conditions. Score = 1 has no index, and Name = 'x' is
  // case-sensitive, so an index that ignores case is not used for it.
  ASSERT_EQ(conditions.Count(), 4);
  EXPECT_EQ(conditions[0].Expression, &filter);
  EXPECT_EQ(conditions[1].Expression, &additional);
  EXPECT_EQ(conditions[2].IndexID, 7);
  EXPECT_EQ(conditions[2].ConditionType, SearchCondition::kLess);  // ">" on a descending column
  EXPECT_EQ(conditions[3].IndexID, 8);        // only the case-insensitive filter's Name
  EXPECT_EQ(conditions[3].ConditionType, SearchCondition::kEqual);
  TQBXVariant key;
  // Name is field 1. The key is built in a buffer laid out like a record, so the constant sits in
  // the place of the column it is compared with.
  ReadField(key, conditions[3].KeyRecordBuffer, 1);
  EXPECT_EQ(key.GetAsString(), "Y");
  EXPECT_EQ(TreeText(filter.Root()), "AND(=(Name, 'x'), =(Score, 1))");
  EXPECT_TRUE(additional.IsEmpty());
  // One entry for each comparison taken out, Age > 5 from the first expression and Name = 'Y' from
  // the second. Each entry knows the expression it has to go back to.
  ASSERT_EQ(used.size(), 2u);

  RestoreExpressions(conditions, used);
  EXPECT_TRUE(used.empty());
  // A restored comparison is appended, so Age > 5 moves from the first place to the last. For
  // AND-ed conditions this changes the order but not the meaning.
  EXPECT_EQ(TreeText(filter.Root()), "AND(=(Name, 'x'), =(Score, 1), >(Age, 5))");
  EXPECT_EQ(TreeText(additional.Root()), "=(Name, 'Y')");
  // The key buffers belonged to the used comparisons and went with them. The conditions stay in
  // the array, so their pointers are set to null rather than left pointing at freed memory.
  EXPECT_EQ(conditions[2].KeyRecordBuffer, nullptr);  // its buffer is gone
  EXPECT_EQ(conditions[3].KeyRecordBuffer, nullptr);
}

TEST_F(SearchConditionTest, RestoreRefusesBrokenEntries) {
  TQBXExpression expression;
  expression.ParseFilter(&cursor_, "Age = 1", false, false);
  // Builds an entry with a chosen part left null, so that each check in the restore can be reached
  // on its own.
  auto entry = [&](bool with_expression, bool with_node, bool with_key) {
    auto used = std::make_unique<TQBXUsedComparison>();
    if (with_expression) used->Expression = &expression;
    if (with_node) used->Node = expression.Root();
    if (with_key) used->KeyBuffer = cursor_.AllocRecordBuffer();
    return used;
  };
  // Exactly one part is missing in each case, and the code tells which: 20060 the expression,
  // 20061 the node, 20062 the key buffer.
  const std::tuple<bool, bool, bool, int> cases[] = {
      {false, true, true, 20060}, {true, false, true, 20061}, {true, true, false, 20062}};
  for (const auto& [with_expression, with_node, with_key, code] : cases) {
    TQBXUsedComparisonList used;
    used.push_back(entry(with_expression, with_node, with_key));
    TQBXScanSearchConditionArray conditions;
    const auto raised = Raised([&] { RestoreExpressions(conditions, used); });
    EXPECT_EQ(raised.code, code);
    EXPECT_EQ(raised.message, "Pointer is nil - Native error: " + std::to_string(code));
    // The entry is checked before it is taken off the list, so a refused one is still there after
    // the error.
    EXPECT_EQ(used.size(), 1u);
  }
}

TEST_F(SearchConditionTest, UnboundFieldOnAnIndexedColumnRaises20054) {
  AddIndex(1, "Age");
  TQBXExpression expression;
  // Parsed with a null cursor, so the field is known by name only. The name matches the indexed
  // column, but building a key needs the cursor behind the field.
  expression.ParseFilter(nullptr, "Age = 1", false, false);
  TQBXScanSearchConditionArray conditions;
  TQBXUsedComparisonList used;
  EXPECT_EQ(Raised([&] { ExtractIndexConditions(expression, indexes_, conditions, used); }).code,
            20054);
  // The error comes before the comparison is taken out, so a failed extraction leaves the
  // expression as it was.
  EXPECT_EQ(TreeText(expression.Root()), "=(Age, 1)");
}

TEST_F(SearchConditionTest, TextLongerThanItsFieldInCharactersCanNeverBeEqual) {
  struct Case {
    const char* filter;
    bool partial;
    bool impossible;
  };
  // Name holds 10 characters and Wide 4, so texts of 11 and 5 cannot be equal to them. Under an
  // AND one such equality makes the whole condition impossible, while under an OR the other side
  // can still be true. With <> the long text causes no contradiction.
  const Case cases[] = {
      {"Name = 'abcdefghijk'", false, true},
      {"'abcdefghijk' = Name", false, true},
      {"Name = 'abcdefghij'", false, false},
      {"Name = '\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9'", false, false},  // 6 characters, 12 bytes
      {"Name = 'abcdefghijk*'", true, false},    // a prefix may match
      {"Name = 12345678901", false, false},      // a number is not read as text
      {"Name = NULL", false, false},
      {"Notes = 'abcdefghijk'", false, false},   // a memo has no size limit
      {"Wide = 'abcde'", false, true},
      {"Wide = 'abcd'", false, false},
      {"Age = 1 AND Name = 'abcdefghijk'", false, true},
      {"Age = 1 OR Name = 'abcdefghijk'", false, false},
      {"Name <> 'abcdefghijk'", false, false},
  };
  for (const Case& c : cases) {
    TQBXExpression expression;
    // The fourth argument switches on partial matching, in which a closing * stands for the rest
    // of the text. The same 11 letters are then a prefix pattern and not a full value.
    expression.ParseFilter(&cursor_, c.filter, false, c.partial);
    // The check looks at the parsed tree alone. It needs neither a record nor an index, so a
    // search can be recognised as empty before a scan starts.
    EXPECT_EQ(HasImpossibleEquality(expression), c.impossible) << c.filter;
  }
}

}  // namespace
}  // namespace qbx
