// Index scan conditions taken out of a filter for a table search and put
// back afterwards, and the equality that can never hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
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

// Comparisons that an index can answer are moved out of a parsed filter into scan conditions, and
// later put back into the tree. A test first adds its indexes, then calls Extract, which fills
// conditions_ and used_ and returns what is left of the filter as text. RestoreUsedComparisons
// then needs only used_ to rebuild the filter. Two further tests cover equalities that no stored
// text can meet, and the direct writing of an integer constant into a key, compared with the
// slower general way.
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

  // The key has the layout of a record, so the cursor can read it once its RecordBuffer points
  // there. Field 0 is Age, the first field added. The pointer must be put back, or later reads
  // through the cursor would take the key for the record.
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
  // The index spells its column AGE and the filter says Age, so the match has to ignore case.
  AddIndex(5, "AGE");
  // The AND stays as a node even with a single operand left.
  EXPECT_EQ(Extract("Age > 5 AND Name = 'x'"), "AND(=(Name, 'x'))");
  ASSERT_EQ(conditions_.Count(), 1);
  EXPECT_EQ(conditions_[0].ConditionType, SearchCondition::kGreater);
  EXPECT_EQ(conditions_[0].IndexID, 5);
  EXPECT_EQ(conditions_[0].KeyFieldCount, 1);
  EXPECT_EQ(KeyAge(0), 5);
  RestoreUsedComparisons(used_);
  // A restored comparison is added at the end, so the operands may change places. The meaning of
  // the AND is the same.
  EXPECT_EQ(TreeText(expression_.Root()), "AND(=(Name, 'x'), >(Age, 5))");
  EXPECT_TRUE(used_.empty());
}

// The condition is always stated from the field's side: 5 < Age is stored as Age greater than 5.
// Only the condition is turned round, so the restored tree shows the comparison as it was written.
TEST_F(IndexConditionTest, ConstantOnTheLeftIsMirrored) {
  AddIndex(5, "Age");
  EXPECT_EQ(Extract("5 < Age"), "<empty>");
  ASSERT_EQ(conditions_.Count(), 1);
  EXPECT_EQ(conditions_[0].ConditionType, SearchCondition::kGreater);
  RestoreUsedComparisons(used_);
  EXPECT_EQ(TreeText(expression_.Root()), "<(5, Age)");
}

TEST_F(IndexConditionTest, TwoComparisonsOnOneIndexGiveTwoConditions) {
  AddIndex(5, "Age");
  // The bounds are not merged into one range: each comparison gives its own condition, in filter
  // order. With both taken the AND is empty and goes too, yet restoring brings it back.
  EXPECT_EQ(Extract("Age > 5 AND Age < 10"), "<empty>");
  ASSERT_EQ(conditions_.Count(), 2);
  EXPECT_EQ(conditions_[0].ConditionType, SearchCondition::kGreater);
  EXPECT_EQ(conditions_[1].ConditionType, SearchCondition::kLess);
  RestoreUsedComparisons(used_);
  EXPECT_EQ(TreeText(expression_.Root()), "AND(>(Age, 5), <(Age, 10))");
}

// Conditions speak of the order of keys in the index, not of values. In a descending index larger
// ages come first, so Age > 1 means keys before 1 and becomes kLess. Equality is the same in both
// directions.
TEST_F(IndexConditionTest, ConditionTypesFollowTheIndexDirection) {
  using C = SearchCondition;
  const std::tuple<const char*, bool, SearchCondition> cases[] = {
      {"Age = 1", false, C::kEqual},          {"Age > 1", false, C::kGreater},
      {"Age < 1", false, C::kLess},           {"Age >= 1", false, C::kGreaterOrEqual},
      {"Age <= 1", false, C::kLessOrEqual},   {"Age = 1", true, C::kEqual},
      {"Age > 1", true, C::kLess},            {"Age < 1", true, C::kGreater},
      {"Age >= 1", true, C::kLessOrEqual},    {"Age <= 1", true, C::kGreaterOrEqual},
      {"1 >= Age", false, C::kLessOrEqual},
  };
  for (const auto& [filter, descending, type] : cases) {
    // Each row has its own index list, so only the direction under test is there to be chosen.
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
  // An index is of use only when the rows wanted lie together at a known key. That rules out <>, a
  // comparison under OR that does not cover the other branch, and a field compared with a field,
  // which gives no constant for the key.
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
  // The same comparison is taken once the filter ignores case as the index does, so the difference
  // in case handling was all that held it back above.
  EXPECT_EQ(Extract("Name = 'x'", true), "<empty>");
  EXPECT_EQ(conditions_.Count(), 1);
}

// The keys are sorted by Name first, so rows with Age 3 are spread over the whole index and a
// condition on Age alone cannot narrow the scan.
TEST_F(IndexConditionTest, SecondIndexColumnIsNotUsed) {
  TQBXIndexDef& index = indexes_.AddIndexDef();
  index.ObjectID = 7;
  index.Columns = {{"Name", false, false}, {"Age", false, false}};
  EXPECT_EQ(Extract("Age = 3"), "=(Age, 3)");
  EXPECT_EQ(conditions_.Count(), 0);
}

TEST_F(IndexConditionTest, TextLongerThanItsFieldCanNeverBeEqual) {
  // Name holds 10 characters, so a text of 11 can never equal it while one of 10 can. Under AND
  // one such equality rules out the whole filter; under OR the other branch may still hold. The
  // number in the last row has 11 digits but is not a text, so its length does not count.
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

// The key write of an integer constant into an integer field, beside the
// general one (the cursor's field write, the value read back and compared):
// every integer type of field and constant, at and past each type's edges.
// Both answer alike, and where the key holds the constant both leave the
// same key bytes.
TEST(FittingIntegerKeyTest, MatchesTheGeneralWriteAtEveryTypeEdge) {
  // A row serves both as a field type and as a constant type, and the loops below pair each with
  // each, 49 pairs in all.
  struct IntegerType {
    AdvancedFieldType field;
    BaseFieldType value;
    std::int64_t min;
    std::int64_t max;
  };
  const IntegerType types[] = {
      {kAdvShortInt, kBaseInt8, INT8_MIN, INT8_MAX},
      {kAdvSmallInt, kBaseInt16, INT16_MIN, INT16_MAX},
      {kAdvInteger, kBaseInt32, INT32_MIN, INT32_MAX},
      {kAdvLargeInt, kBaseInt64, INT64_MIN, INT64_MAX},
      {kAdvByte, kBaseUInt8, 0, UINT8_MAX},
      {kAdvWord, kBaseUInt16, 0, UINT16_MAX},
      {kAdvCardinal, kBaseUInt32, 0, UINT32_MAX},
  };
  ExprTestCursor cursor;
  cursor.AddField("Name", kAdvVarchar, 4);  // the integers do not start the record
  for (std::size_t t = 0; t < std::size(types); ++t) {
    cursor.AddField("F" + std::to_string(t), types[t].field);
  }
  cursor.Finish();
  // The casts lose nothing, because the caller skips values outside the range of the type.
  const auto set_constant = [](TQBXVariant& value, BaseFieldType type, std::int64_t v) {
    switch (type) {
      case kBaseInt8: value.SetAsShortInt(static_cast<std::int8_t>(v)); break;
      case kBaseInt16: value.SetAsSmallInt(static_cast<std::int16_t>(v)); break;
      case kBaseInt32: value.SetAsInteger(static_cast<std::int32_t>(v)); break;
      case kBaseUInt8: value.SetAsByte(static_cast<std::uint8_t>(v)); break;
      case kBaseUInt16: value.SetAsWord(static_cast<std::uint16_t>(v)); break;
      case kBaseUInt32: value.SetAsCardinal(static_cast<std::uint32_t>(v)); break;
      default: value.SetAsLargeInt(v); break;
    }
  };
  // Answers whether the key can hold the constant exactly. A write that raises or leaves the field
  // NULL counts as no, and so does one that changed the value, which shows when the stored bytes
  // are compared with the constant. The comparison is run from the side that field_left names.
  const auto general = [&](std::int32_t n, const TQBXVariant& value, bool field_left,
                           std::uint8_t* key) {
    try {
      cursor.SetFieldValue(value, n, key, true);
    } catch (const EQBXException&) {
      return false;
    } catch (const EHostError&) {
      return false;
    }
    if (IsNullBit(n, key)) return false;
    const TQBXFieldDef& field = cursor.TableFieldDefs->GetFieldDef(n);
    TQBXVariant stored;
    stored.SetData(key + field.DataOffset, field.DataSize, false, field.BaseType);
    const std::uint8_t code = field_left ? stored.Compare(value, {.raw_codes = true})
                                         : value.Compare(stored, {.raw_codes = true});
    return code == kCompareEqual;
  };
  std::vector<std::int64_t> edges;
  for (const IntegerType& type : types) {
    for (const std::int64_t v : {type.min, type.max}) {
      for (const std::int64_t step : {-1, 0, 1}) {
        // One step beyond the 64-bit limits would overflow, which is undefined for signed
        // integers, so those two are left out. An 8-bit signed type gives -129, -128, -127, 126,
        // 127 and 128.
        if ((step < 0 && v == INT64_MIN) || (step > 0 && v == INT64_MAX)) continue;
        edges.push_back(v + step);
      }
    }
  }
  // 42 fits all seven types, so each pair also gets an ordinary value.
  edges.push_back(42);
  const std::size_t size = static_cast<std::size_t>(cursor.RecordBufferSize);
  std::int32_t held = 0;
  for (std::size_t f = 0; f < std::size(types); ++f) {
    // Name is field 0, so the type at index f belongs to field f + 1.
    const std::int32_t n = static_cast<std::int32_t>(f) + 1;
    for (const IntegerType& type : types) {
      for (const std::int64_t v : edges) {
        if (v < type.min || v > type.max) continue;
        TQBXVariant value(type.value);
        set_constant(value, type.value, v);
        for (const bool field_left : {true, false}) {
          QBXMemPtr expected = cursor.AllocRecordBuffer();
          QBXMemPtr actual = cursor.AllocRecordBuffer();
          cursor.InitKeyBuffer(expected.get());
          cursor.InitKeyBuffer(actual.get());
          // The bytes after the key part are cleared in both buffers, because the comparison below
          // covers the whole record and leftover bytes would look like a difference.
          std::memset(expected.get() + cursor.KeyBufferSize, 0, size - cursor.KeyBufferSize);
          std::memset(actual.get() + cursor.KeyBufferSize, 0, size - cursor.KeyBufferSize);
          const bool holds = general(n, value, field_left, expected.get());
          const std::string where = "field F" + std::to_string(f) + ", constant " +
                                    std::to_string(v) + " of type " +
                                    std::to_string(type.value);
          ASSERT_EQ(WriteFittingKeyValue(cursor, n, value, field_left, actual.get()), holds)
              << where;
          // Without a fit only the answer has to agree; what the key then contains is not
          // compared.
          if (!holds) continue;
          ++held;
          EXPECT_EQ(std::memcmp(expected.get(), actual.get(), size), 0) << where;
        }
      }
    }
  }
  // Guards against a run in which every write is refused and no key bytes are ever compared.
  EXPECT_GT(held, 0);
}

}  // namespace
}  // namespace qbx
