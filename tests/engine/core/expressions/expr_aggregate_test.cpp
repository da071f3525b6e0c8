// Aggregates over groups of records: SUM and AVG in their declared types,
// MIN and MAX ignoring case, COUNT, COUNT(*) and DISTINCT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/expressions/expr_aggregate.h"
#include "engine/core/expressions/expression.h"
#include "tests/engine/support/expr_test_cursor.h"
#include "tests/engine/support/expr_tree_text.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::ExprTestCursor;
using testing_support::Raised;
using testing_support::TreeText;
using testing_support::ValueText;

// One record of a group. An empty kills or a null name leaves that field NULL, while ratio is
// written for each row and so cannot be NULL.
struct Row {
  std::optional<std::int64_t> kills;
  const char* name;  // null for NULL
  double ratio;
};

class AggregateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cursor_.AddField("Kills", kAdvInteger);
    cursor_.AddField("Name", kAdvVarchar, 10);
    cursor_.AddField("Ratio", kAdvDouble);
    cursor_.Finish();
  }

  // Returns void because ASSERT_TRUE may only be used in a function that does. Each call replaces
  // the tree of the one before, so a test can parse several texts with the same fixture.
  void Parse(const std::string& text) {
    // Binding comes before parsing, so that the field nodes find their columns in the cursor while
    // the tree is built.
    expression_.BindToCursor(&cursor_);
    lexer_ = std::make_unique<TQBXLexer>(text, nullptr);
    // Moves the lexer to the first statement of the text, from which ParseValueExpression then
    // reads.
    ASSERT_TRUE(lexer_->NextStatement());
    expression_.ParseValueExpression(*lexer_);
  }

  // The value of text over one group of rows.
  std::string Over(const std::string& text, const std::vector<Row>& rows) {
    Parse(text);
    // Must run even when there are no rows: it is what gives an empty group its result, such as 0
    // for COUNT(*).
    expression_.ResetAggregates();
    for (const Row& row : rows) {
      QBXMemPtr record = cursor_.AllocRecordBuffer();
      // Clears the new buffer to NULLs, so a field that is not written below counts as NULL rather
      // than as leftover memory.
      cursor_.InitRecord(record.get(), false);
      if (row.kills) cursor_.SetInt("Kills", *row.kills, record.get());
      if (row.name != nullptr) cursor_.SetText("Name", row.name, record.get());
      cursor_.SetDouble("Ratio", row.ratio, record.get());
      // Accumulating reads the current record, so the buffer has to be set first. It lives for one
      // pass of the loop only, which means the aggregates must take over the values and not point
      // into the record.
      expression_.SetRecordBuffer(record.get());
      expression_.AccumulateAggregates();
    }
    // Passing true asks for the accumulated results instead of the value for a single record.
    return ValueText(expression_.Evaluate(true));
  }

  // Declared before expression_ and so destroyed after it, because the expression's field nodes
  // are bound to this cursor.
  ExprTestCursor cursor_;
  TQBXExpression expression_;
  std::unique_ptr<TQBXLexer> lexer_;
};

TEST_F(AggregateTest, GroupResults) {
  const std::vector<Row> rows = {
      {1, "b", 0.5}, {2, "A", 1.0}, {2, "a", 1.0}, {std::nullopt, nullptr, 2.0}};
  // Kills are 1, 2, 2, NULL: the sum is 5 over three values, or 3 over the two distinct ones, so
  // AVG gives 5/3 and 3/2. COUNT(*) counts the NULL row as well. A and a tie for MIN(Name) and the
  // first one met stays, yet they are distinct for COUNT. The ratios add up to 4.5, and 4.5 / 4 is
  // 1.125.
  const std::pair<const char*, const char*> cases[] = {
      {"SUM(Kills)", "5"},
      {"SUM(DISTINCT Kills)", "3"},
      {"AVG(Kills)", "1.66666666666667"},
      {"AVG(DISTINCT Kills)", "1.5"},
      {"COUNT(*)", "4"},
      {"COUNT(Kills)", "3"},
      {"COUNT(DISTINCT Kills)", "2"},
      {"COUNT DISTINCT (Name)", "3"},
      {"MIN(Name)", "A"},
      {"MAX(Name)", "b"},
      {"MIN(Kills)", "1"},
      {"MAX(Ratio)", "2"},
      {"SUM(Ratio) / COUNT(*)", "1.125"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Over(text, rows), expected) << text;
}

TEST_F(AggregateTest, SumAndAvgAccumulateInTheirDeclaredTypes) {
  // 2147483647 is the largest 32-bit integer. Two of them plus 2 make 4294967296, which is 2 to
  // the power of 32 and would wrap to 0 in a 32-bit sum.
  const std::vector<Row> rows = {{2147483647, "x", 0}, {2147483647, "y", 0}, {2, "z", 0}};
  EXPECT_EQ(Over("SUM(Kills)", rows), "4294967296");
  // Evaluating again after Over gives the same result, as reading it does not use up what was
  // accumulated.
  EXPECT_EQ(expression_.Evaluate(true).DataType(), kBaseInt64);
  EXPECT_EQ(expression_.GetDataType(), kAdvLargeInt);
  // The average of integers is a double: 3 / 2 gives 1.5, where integer division would give 1.
  EXPECT_EQ(Over("AVG(Kills)", {{1, "x", 0}, {2, "y", 0}}), "1.5");
  EXPECT_EQ(expression_.GetDataType(), kAdvDouble);
  EXPECT_EQ(Over("SUM(Ratio)", {{1, "x", 0.25}, {2, "y", 0.5}}), "0.75");
  EXPECT_EQ(expression_.GetDataType(), kAdvDouble);
}

TEST_F(AggregateTest, EmptyGroupsAndNullValues) {
  // Two records without a single value. With nothing to add or compare the result is NULL, but a
  // count of no values is the number 0.
  const std::vector<Row> nulls = {{std::nullopt, nullptr, 0}, {std::nullopt, nullptr, 0}};
  EXPECT_EQ(Over("AVG(Kills)", nulls), "NULL");
  EXPECT_EQ(Over("SUM(Kills)", nulls), "NULL");
  EXPECT_EQ(Over("MIN(Kills)", nulls), "NULL");
  EXPECT_EQ(Over("COUNT(Kills)", nulls), "0");
  // No record is accumulated at all here, unlike the groups above, so the 0 comes from the reset
  // alone.
  EXPECT_EQ(Over("COUNT(*)", {}), "0");
  EXPECT_EQ(expression_.GetDataType(), kAdvInteger);
}

TEST_F(AggregateTest, NonNumericSumAndAvgRaise) {
  // The row holds a real text in Name, so the refusal is due to the type of the column and not to
  // a NULL. SUM and AVG have their own error codes.
  const std::vector<Row> rows = {{1, "x", 0}};
  EXPECT_EQ(Raised([&] { Over("SUM(Name)", rows); }).message,
            "Not numeric argument in numeric operator 'SUM' - Native error: 30132");
  EXPECT_EQ(Raised([&] { Over("AVG(Name)", rows); }).message,
            "Not numeric argument in numeric operator 'AVG' - Native error: 30133");
}

TEST_F(AggregateTest, ParseTreesAndErrors) {
  Parse("COUNT(*) + SUM(DISTINCT Kills)");
  // COUNT(*) is a node without operands, hence the empty parentheses after its name. DISTINCT
  // shows up in the function's own label, not as a node of its own.
  EXPECT_EQ(TreeText(expression_.Root()), "ADD(COUNT(*)(), SUM DISTINCT(Kills))");
  EXPECT_TRUE(expression_.IsAggregated());
  EXPECT_TRUE(expression_.HasCountAll());
  Parse("MAX(Kills) + 1");
  EXPECT_TRUE(expression_.IsAggregated());
  EXPECT_FALSE(expression_.HasCountAll());
  // Parsing a plain expression after aggregated ones has to reset the answer, or a reused
  // expression would still claim to be aggregated.
  Parse("Kills + 1");
  EXPECT_FALSE(expression_.IsAggregated());

  // Columns count from 1 and point at the token that was found: in "COUNT(* Kills)" the star is at
  // 7 and Kills starts at 9.
  const std::tuple<const char*, int, const char*> cases[] = {
      {"COUNT(* Kills)", 30073, "Token ')' expected, but 'Kills' found at line 1, column 9"},
      {"SUM Kills", 30074, "Token '(' expected, but 'Kills' found at line 1, column 5"},
      {"SUM()", 30102, "Argument expected for function 'SUM' at line 1, column 5"},
      {"AVG(Kills Name)", 30075, "Token ')' expected, but 'Name' found at line 1, column 11"},
  };
  for (const auto& [text, code, message] : cases) {
    // A structured binding cannot be captured by a plain [&] in C++17, so text is copied into a
    // capture of the same name.
    const auto error = Raised([&, text = text] { Parse(text); });
    EXPECT_EQ(error.code, code) << text;
    EXPECT_EQ(error.message, std::string(message) + " - Native error: " + std::to_string(code));
  }
}

TEST(DistinctValuesTest, AddsEachValueOnce) {
  TQBXDistinctValues seen;
  TQBXVariant value(kBaseString);
  for (const char* text : {"b", "a", "b", "A", "a"}) {
    value.SetAsString(text);
    seen.Add(value);
  }
  EXPECT_EQ(seen.Count(), 3u);  // case-sensitive: a, A, b
}

// Keeps what it is given in a set, as the spill table does.
class RecordingSpill : public TQBXDistinctSpill {
 public:
  // The vector belongs to the test and is only referenced here. The spill itself is owned by
  // TQBXDistinctValues, so the test can look at the values without reaching into it.
  explicit RecordingSpill(std::vector<std::int64_t>& added) : added_(added) {}
  // True means the value is new and has been stored, false that it was known already.
  // TQBXDistinctValues passes this answer on once it has spilled.
  bool Add(const TQBXVariant& value) override {
    const std::int64_t v = value.GetAsLargeInt();
    if (std::find(added_.begin(), added_.end(), v) != added_.end()) return false;
    added_.push_back(v);
    return true;
  }

 private:
  std::vector<std::int64_t>& added_;
};

TEST(DistinctValuesTest, PastItsLimitEveryValueMovesToTheSpillAndStaysKnown) {
  std::vector<std::int64_t> spilled;
  int spills_made = 0;
  // The factory is called only when the limit of 3 is passed. It refers to spilled and
  // spills_made, so both are declared ahead of seen and outlive it.
  TQBXDistinctValues seen(
      [&] {
        ++spills_made;
        return std::make_unique<RecordingSpill>(spilled);
      },
      3);
  // (value, counted): the fourth new value spills the three held so far.
  const std::pair<std::int64_t, bool> steps[] = {
      {5, true}, {1, true}, {5, false}, {3, true}, {1, false},
      {2, true}, {3, false}, {5, false}, {7, true}, {7, false},
  };
  TQBXVariant value(kBaseInt64);
  // 5, 1 and 3 fill the memory, and repeats do not count against the limit. The new value 2 is the
  // fourth, so the three held move to the spill and 2 joins them. After that 3 and 5 are still
  // recognised, and 7 goes to the spill directly.
  for (const auto& [v, counted] : steps) {
    value.SetAsLargeInt(v);
    EXPECT_EQ(seen.Add(value), counted) << v;
    // Checked after each step, so the flag has to change with the very value that starts the
    // spill.
    EXPECT_EQ(seen.Spilled(), !spilled.empty()) << v;
  }
  EXPECT_EQ(spills_made, 1);
  EXPECT_EQ(seen.Count(), 5u);
  // The order in which the held values are moved is not part of what is tested, so they are sorted
  // before comparing.
  std::sort(spilled.begin(), spilled.end());
  EXPECT_EQ(spilled, (std::vector<std::int64_t>{1, 2, 3, 5, 7}));

  // Without a spill the limit does not apply: everything stays in memory.
  TQBXDistinctValues in_memory(nullptr, 1);
  // The limit of 1 is already passed at 8, but a null factory offers nowhere to move the values. 4
  // is still recognised, which leaves 4, 8 and 9.
  for (const std::int64_t v : {4, 8, 4, 9}) {
    value.SetAsLargeInt(v);
    in_memory.Add(value);
  }
  EXPECT_EQ(in_memory.Count(), 3u);
  EXPECT_FALSE(in_memory.Spilled());
}

}  // namespace
}  // namespace qbx
