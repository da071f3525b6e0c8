// Expression nodes: operator texts, three-valued logic, the NULL-compare
// flag, mixed-type comparisons, the predicates, arithmetic errors and field
// nodes reading a record buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expression.h"
#include "tests/engine/support/expr_test_cursor.h"
#include "tests/engine/support/expr_tree_text.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::ExprTestCursor;
using testing_support::Raised;
using testing_support::ValueText;

// Three-valued Boolean input: nullopt is NULL.
using Tri = std::optional<bool>;

// A constant node starts out NULL, so leaving Value() untouched for nullopt is what makes the
// operand NULL. Int and Text below work the same way.
TQBXExprNodePtr Logical(Tri v) {
  auto node = std::make_unique<TQBXExprNodeConst>(kBaseLogical);
  if (v) node->Value().SetAsBoolean(*v);
  return node;
}

// SetAsLargeInt is used for the narrower types as well, so pass only numbers that fit the
// requested type.
TQBXExprNodePtr Int(std::optional<std::int64_t> v, BaseFieldType type = kBaseInt64) {
  auto node = std::make_unique<TQBXExprNodeConst>(type);
  if (v) node->Value().SetAsLargeInt(*v);
  return node;
}

// A null pointer, not an empty text, asks for NULL.
TQBXExprNodePtr Text(const char* v, BaseFieldType type = kBaseString) {
  auto node = std::make_unique<TQBXExprNodeConst>(type);
  if (v != nullptr) node->Value().SetAsString(v);
  return node;
}

TQBXExprNodePtr Float(double v) {
  auto node = std::make_unique<TQBXExprNodeConst>(kBaseFloat);
  node->Value().SetAsDouble(v);
  return node;
}

std::string Eval(TQBXExprNode& node) { return ValueText(node.Evaluate()); }

// The node's truth as a search tests it, written as Eval writes a Boolean.
std::string Truth(TQBXExprNode& node) {
  // The words must stay the same as those ValueText gives, because the tests check Evaluate and
  // EvaluateTruth against one expected string.
  switch (node.EvaluateTruth()) {
    case TQBXTruth::kTrue: return "TRUE";
    case TQBXTruth::kFalse: return "FALSE";
    default: return "NULL";
  }
}

TEST(ExprNodeTest, OperatorCodeToTextNamesEveryOperatorWithAText) {
  // The codes are written as numbers instead of the kOp constants, so the table also holds the
  // numbering in place. Gaps such as 10 and 31, and the two ends 0 and 255, must give "unknown"
  // and not an error.
  const std::pair<std::uint8_t, const char*> cases[] = {
      {1, "="},      {2, "<>"},      {3, ">"},           {4, "<"},        {5, ">="},
      {6, "<="},     {7, "NOT"},     {8, "AND"},         {9, "OR"},       {10, "unknown"},
      {13, "unknown"}, {14, "LIKE"}, {15, "NOT LIKE"},   {16, "ISNULL"},  {17, "IS NULL"},
      {18, "IS NOT NULL"}, {19, "unknown"}, {21, "+"},   {22, "-"},       {23, "*"},
      {24, "/"},     {25, "||"},     {26, "UPPER"},      {27, "LOWER"},   {28, "TRIM"},
      {29, "LTRIM"}, {30, "RTRIM"},  {31, "unknown"},    {33, "unknown"}, {34, "SUM"},
      {35, "AVG"},   {36, "MIN"},    {37, "MAX"},        {38, "COUNT"},   {39, "COUNT(*)"},
      {40, "unknown"}, {57, "unknown"}, {59, "unknown"}, {0, "unknown"},  {255, "unknown"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(OperatorCodeToText(code), text) << int(code);
}

struct LogicCase {
  Tri a;
  Tri b;
  const char* and_result;
  const char* or_result;
};

TEST(ExprNodeTest, AndOrFollowThreeValuedLogic) {
  // The nine rows are all pairs of true, false and NULL. FALSE settles an AND and TRUE settles an
  // OR even beside NULL: NULL AND FALSE is FALSE, while NULL AND TRUE stays NULL.
  const LogicCase cases[] = {
      {true, true, "TRUE", "TRUE"},      {true, false, "FALSE", "TRUE"},
      {false, true, "FALSE", "TRUE"},    {false, false, "FALSE", "FALSE"},
      {std::nullopt, true, "NULL", "TRUE"}, {std::nullopt, false, "FALSE", "NULL"},
      {true, std::nullopt, "NULL", "TRUE"}, {false, std::nullopt, "FALSE", "NULL"},
      {std::nullopt, std::nullopt, "NULL", "NULL"},
  };
  for (const LogicCase& c : cases) {
    // Each node owns its operands, so the two nodes cannot share constants and the operands are
    // built anew.
    TQBXExprNodeBoolean conjunction(kOpAnd, Logical(c.a), Logical(c.b));
    TQBXExprNodeBoolean disjunction(kOpOr, Logical(c.a), Logical(c.b));
    EXPECT_EQ(Eval(conjunction), c.and_result);
    EXPECT_EQ(Eval(disjunction), c.or_result);
    // The truth path has to agree with the value path, including the NULL answer, which must not
    // be folded into FALSE here.
    EXPECT_EQ(Truth(conjunction), c.and_result);
    EXPECT_EQ(Truth(disjunction), c.or_result);
  }
  const std::pair<Tri, const char*> negations[] = {
      {true, "FALSE"}, {false, "TRUE"}, {std::nullopt, "NULL"}};
  for (const auto& [value, expected] : negations) {
    TQBXExprNodeBoolean negation(kOpNot, Logical(value));
    EXPECT_EQ(Eval(negation), expected);
    EXPECT_EQ(Truth(negation), expected);
  }
}

TEST(ExprNodeTest, AndStopsAtFalseAndOrAtTrue) {
  // The second operand would raise if it were evaluated.
  auto raising = [] {
    return std::make_unique<TQBXExprNodeComparison>(kOpEqual, Text("a"), Int(1),
                                                    TQBXComparisonOptions{.null_compare = true});
  };
  // The deciding operand stands first. If evaluation went on to the second one, its error would
  // end the test instead of giving FALSE.
  TQBXExprNodeBoolean conjunction(kOpAnd, Logical(false), raising());
  EXPECT_EQ(Eval(conjunction), "FALSE");
  EXPECT_EQ(Truth(conjunction), "FALSE");
  TQBXExprNodeBoolean disjunction(kOpOr, Logical(true), raising());
  EXPECT_EQ(Eval(disjunction), "TRUE");
  EXPECT_EQ(Truth(disjunction), "TRUE");
}

struct NullCompareCase {
  std::uint8_t op;
  const char* flag_on;   // filters and SQL
  const char* flag_off;  // locate and foreign keys
};

// With the flag on, a NULL side fails every operator but "<>". With it off, NULL sorts below a
// value, so NULL < 5 and NULL <= 5 hold while NULL > 5 does not.
TEST(ExprNodeTest, NullCompareFlagDecidesComparisonsWithNull) {
  // x NULL against 5, and NULL against NULL.
  const NullCompareCase against_value[] = {
      {kOpEqual, "FALSE", "FALSE"},          {kOpNotEqual, "TRUE", "TRUE"},
      {kOpGreater, "FALSE", "FALSE"},        {kOpLess, "FALSE", "TRUE"},
      {kOpGreaterOrEqual, "FALSE", "FALSE"}, {kOpLessOrEqual, "FALSE", "TRUE"},
  };
  // With the flag off two NULLs are equal, so "=", ">=" and "<=" hold. With it on only "<>" holds,
  // so the two columns are opposite for "=" and "<>".
  const NullCompareCase against_null[] = {
      {kOpEqual, "FALSE", "TRUE"},          {kOpNotEqual, "TRUE", "FALSE"},
      {kOpGreater, "FALSE", "FALSE"},       {kOpLess, "FALSE", "FALSE"},
      {kOpGreaterOrEqual, "FALSE", "TRUE"}, {kOpLessOrEqual, "FALSE", "TRUE"},
  };
  for (bool flag : {true, false}) {
    for (const NullCompareCase& c : against_value) {
      TQBXExprNodeComparison node(c.op, Int(std::nullopt), Int(5), {.null_compare = flag});
      EXPECT_EQ(Eval(node), flag ? c.flag_on : c.flag_off) << int(c.op) << " flag " << flag;
    }
    for (const NullCompareCase& c : against_null) {
      TQBXExprNodeComparison node(c.op, Int(std::nullopt), Int(std::nullopt),
                                  {.null_compare = flag});
      EXPECT_EQ(Eval(node), flag ? c.flag_on : c.flag_off) << int(c.op) << " flag " << flag;
    }
  }
}

TEST(ExprNodeTest, MixedTypesCompareThroughTheirCommonType) {
  // Function pointers let a constant table describe the operands: each call makes a fresh node
  // that the comparison can take over, which an owning pointer stored in a const array would not
  // allow.
  struct Case {
    TQBXExprNodePtr (*left)();
    TQBXExprNodePtr (*right)();
    std::uint8_t op;
    const char* expected;
  };
  // An operand has to be widened, not cut down: 2.5 > 2 holds between floats, but would fail if
  // 2.5 became the integer 2.
  const Case cases[] = {
      {[] { return Int(3, kBaseInt32); }, [] { return Float(3.0); }, kOpEqual, "TRUE"},
      {[] { return Int(3, kBaseInt16); }, [] { return Int(4); }, kOpLess, "TRUE"},
      {[] { return Float(2.5); }, [] { return Int(2); }, kOpGreater, "TRUE"},
      {[] { return Text("12"); }, [] { return Int(12); }, kOpEqual, "TRUE"},
      {[] { return Text("abc", kBaseChar); }, [] { return Text("abc"); }, kOpEqual, "TRUE"},
      {[] { return Text("b"); }, [] { return Text("A"); }, kOpGreater, "TRUE"},
  };
  for (const Case& c : cases) {
    TQBXExprNodeComparison node(c.op, c.left(), c.right(), {.null_compare = true});
    EXPECT_EQ(Eval(node), c.expected);
  }
  // A Boolean and a date have no common type. The node can still be built; 30044 is raised when it
  // is evaluated.
  TQBXExprNodeComparison incompatible(kOpEqual, Logical(true),
                                      std::make_unique<TQBXExprNodeConst>(kBaseDate),
                                      TQBXComparisonOptions{.null_compare = true});
  // The date is filled in through Operand(1) because the node already owns the constant. With a
  // value on both sides it is the types that decide, not a NULL.
  static_cast<TQBXExprNodeConst&>(incompatible.Operand(1)).Value().SetAsDateNumber(700000);
  EXPECT_EQ(Raised([&] { incompatible.Evaluate(); }).code, 30044);
}

TEST(ExprNodeTest, CaseInsensitiveAndPartialComparisons) {
  TQBXExprNodeComparison exact(kOpEqual, Text("John"), Text("JOHN"), {.null_compare = true});
  EXPECT_EQ(Eval(exact), "FALSE");
  TQBXExprNodeComparison no_case(kOpEqual, Text("John"), Text("JOHN"),
                                 {.null_compare = true, .case_insensitive = true});
  EXPECT_EQ(Eval(no_case), "TRUE");
  // A partial comparison looks only at the length of the shorter text: "Johnny" is cut to four
  // characters and equals "John".
  TQBXExprNodeComparison prefix(kOpEqual, Text("Johnny"), Text("John"),
                                {.null_compare = true, .partial = true});
  EXPECT_EQ(Eval(prefix), "TRUE");
  TQBXExprNodeComparison not_prefix(kOpEqual, Text("Jane"), Text("John"),
                                    {.null_compare = true, .partial = true});
  EXPECT_EQ(Eval(not_prefix), "FALSE");
}

TEST(ExprNodeTest, InListBetweenAndLikePredicates) {
  auto in_list = [](TQBXExprNodePtr value, TQBXExprNodePtr a, TQBXExprNodePtr b) {
    TQBXExprNodeBoolean node(kOpIn, std::move(value), std::move(a), std::move(b));
    return Eval(node);
  };
  EXPECT_EQ(in_list(Text("abc"), Text("x"), Text("ABC")), "TRUE");  // lists ignore case
  // A NULL in the list is just an entry that does not match. Standard SQL would answer unknown for
  // 2 IN (1, NULL); this engine answers FALSE.
  EXPECT_EQ(in_list(Int(2), Int(1), Int(std::nullopt)), "FALSE");   // not NULL
  EXPECT_EQ(in_list(Int(std::nullopt), Int(1), Int(2)), "NULL");
  TQBXExprNodeBoolean not_in(kOpNotIn, Int(2), Int(1), Int(3));
  EXPECT_EQ(Eval(not_in), "TRUE");

  // The bounds are not put in order: x BETWEEN 3 AND 1 asks for x >= 3 and x <= 1, which no x
  // meets. If they were swapped, 1, 2 and 3 would pass.
  for (std::int64_t x : {0, 1, 2, 3, 4}) {
    TQBXExprNodeBoolean reversed(kOpBetween, Int(x), Int(3), Int(1));
    EXPECT_EQ(Eval(reversed), "FALSE") << x;
  }
  TQBXExprNodeBoolean between(kOpBetween, Int(2), Int(1), Int(3));
  EXPECT_EQ(Eval(between), "TRUE");
  // 2 is below the upper bound 3, but the lower bound is unknown, so the range test is NULL and
  // its negation is NULL too.
  TQBXExprNodeBoolean between_null(kOpNotBetween, Int(2), Int(std::nullopt), Int(3));
  EXPECT_EQ(Eval(between_null), "NULL");

  // The fourth argument makes the match ignore letter case, so "j" matches "J". Then "%" takes
  // "ohn", "n" the second n and "_" the final "y".
  TQBXExprNodeBoolean like(kOpLike, Text("Johnny"), Text("j%n_"), true, false);
  EXPECT_EQ(Eval(like), "TRUE");
  TQBXExprNodeBoolean like_case(kOpLike, Text("Johnny"), Text("j%"), false, false);
  EXPECT_EQ(Eval(like_case), "FALSE");
  TQBXExprNodeBoolean not_like_null(
      kOpNot, std::make_unique<TQBXExprNodeBoolean>(kOpLike, Text("x"), Text(nullptr)));
  EXPECT_EQ(Eval(not_like_null), "NULL");
  // Numbers are not turned into text for LIKE; evaluating the node raises 30120 instead.
  TQBXExprNodeBoolean like_numbers(kOpLike, Int(1), Int(2));
  const auto error = Raised([&] { like_numbers.Evaluate(); });
  EXPECT_EQ(error.code, 30120);
  EXPECT_EQ(error.message, "Not string argument in function 'LIKE' - Native error: 30120");

  // IS NULL and IS NOT NULL answer TRUE or FALSE for a NULL operand, where the other predicates
  // above pass the NULL on.
  TQBXExprNodeBoolean is_null(kOpIsNull, Int(std::nullopt));
  EXPECT_EQ(Eval(is_null), "TRUE");
  TQBXExprNodeBoolean is_not_null(kOpIsNotNull, Int(std::nullopt));
  EXPECT_EQ(Eval(is_not_null), "FALSE");
}

TEST(ExprNodeTest, UnknownOperatorsRaiseTheirClassCode) {
  // The constructors accept an operator of another class and the error comes only from Evaluate.
  // Each class has its own code, so the same mistake can be told apart by node type. The "+" in
  // the message shows that kOpSum is addition and not the SUM aggregate.
  TQBXExprNodeBoolean boolean(kOpSum, Logical(true));
  EXPECT_EQ(Raised([&] { boolean.Evaluate(); }).message,
            "Unknown operator: '+' - Native error: 30116");
  TQBXExprNodeComparison comparison(kOpAnd, Int(1), Int(1), {.null_compare = true});
  EXPECT_EQ(Raised([&] { comparison.Evaluate(); }).message,
            "Unknown operator: 'AND' - Native error: 30117");
  TQBXExprNodeArithmetic arithmetic(kOpOr, Int(1), Int(1));
  EXPECT_EQ(Raised([&] { arithmetic.Evaluate(); }).message,
            "Unknown operator: 'OR' - Native error: 30121");
}

TEST(ExprNodeTest, ArithmeticResultsAndErrors) {
  TQBXExprNodeArithmetic sum(kOpSum, Int(40), Int(2));
  EXPECT_EQ(Eval(sum), "42");
  TQBXExprNodeArithmetic with_null(kOpSum, Int(40), Int(std::nullopt));
  EXPECT_EQ(Eval(with_null), "NULL");
  TQBXExprNodeArithmetic product(kOpMultiply, Int(6), Float(0.5));
  EXPECT_EQ(product.Evaluate().GetAsDouble(), 3.0);
  // Two integers divide as integers: 7 / 2 is 3 and the remainder is dropped.
  TQBXExprNodeArithmetic quotient(kOpDivide, Int(7), Int(2));
  EXPECT_EQ(Eval(quotient), "3");
  TQBXExprNodeArithmetic negation(kOpNegate, Int(5));
  EXPECT_EQ(Eval(negation), "-5");
  // Evaluating again reuses the result and gives the same value.
  EXPECT_EQ(Eval(negation), "-5");

  // Integer division by zero is undefined in C++, so a zero divisor has to be caught before
  // dividing and reported as 30128.
  TQBXExprNodeArithmetic by_zero(kOpDivide, Int(7), Int(0));
  EXPECT_EQ(Raised([&] { by_zero.Evaluate(); }).code, 30128);
  // INT64_MAX + 1 must not wrap round to a negative number. This error has a class of its own, so
  // the test looks for the type instead of a code.
  TQBXExprNodeArithmetic overflow(kOpSum, Int(INT64_MAX), Int(1));
  EXPECT_THROW(overflow.Evaluate(), EIntOverflow);
  // Texts can be added, which joins them, but not multiplied or negated; the two cases raise
  // different codes.
  TQBXExprNodeArithmetic text_product(kOpMultiply, Text("a"), Text("b"));
  EXPECT_EQ(Raised([&] { text_product.Evaluate(); }).code, 30126);
  TQBXExprNodeArithmetic text_negation(kOpNegate, Text("a"));
  EXPECT_EQ(Raised([&] { text_negation.Evaluate(); }).code, 30123);
}

TEST(ExprNodeTest, DataTypesAndSizes) {
  TQBXExprNodeConst text(kBaseString);
  text.Value().SetAsString("abcd");
  EXPECT_EQ(text.GetDataType(), kAdvVarchar);
  EXPECT_EQ(text.GetDataSize(), 4);
  TQBXExprNodeConst wide(kBaseWideString);
  wide.Value().SetAsWideString(u"abc");
  EXPECT_EQ(wide.GetDataSize(), 6);  // bytes of the text less its 2-byte terminator

  // A concatenation is as long as both parts together: 2 + 3 = 5. The numeric sum below reports
  // size 0 instead.
  TQBXExprNodeArithmetic concat(kOpSum, Text("ab"), Text("cde"));
  EXPECT_EQ(concat.GetDataSize(), 5);
  TQBXExprNodeArithmetic numbers(kOpSum, Int(1, kBaseInt32), Float(2));
  EXPECT_EQ(numbers.GetDataType(), kAdvDouble);
  EXPECT_EQ(numbers.GetDataSize(), 0);
  // The result type is derived from the operands, so a node without operands has none to report.
  TQBXExprNodeArithmetic empty(kOpSum);
  EXPECT_EQ(Raised([&] { empty.GetDataType(); }).message,
            "Cannot determine expression type - Native error: 30283");

  // A field node may be built without a cursor; it raises only when it is asked for something that
  // needs one.
  TQBXExprNodeField unbound(nullptr, "", "Name");
  EXPECT_EQ(Raised([&] { unbound.GetDataType(); }).code, 30284);
  EXPECT_EQ(Raised([&] { unbound.Evaluate(); }).message,
            "Dataset and AO not assigned - Native error: 30196");
  // Handing over a buffer changes the error from 30196 to 11300: the node now has a record to
  // read, but still no cursor to describe it.
  std::uint8_t buffer[8] = {};
  unbound.SetRecordBuffer(buffer);
  EXPECT_EQ(Raised([&] { unbound.Evaluate(); }).message, "Nil pointer occured - Native error: 11300");
  EXPECT_EQ(Raised([&] { unbound.BindToCursor(nullptr); }).message,
            "Value is Null - Native error: 30202");
}

class FieldNodeTest : public ::testing::Test {
 protected:
  // Fields are declared first, Finish() follows, and only then are values stored; keep this order
  // when adding a field. A later test relies on Kills being the second field.
  void SetUp() override {
    cursor_.AddField("Name", kAdvVarchar, 10);
    cursor_.AddField("Kills", kAdvInteger);
    cursor_.Finish();
    cursor_.SetText("Name", "Ann");
    cursor_.SetInt("Kills", 7);
  }
  ExprTestCursor cursor_;
};

TEST_F(FieldNodeTest, ReadsTheBufferHandedToIt) {
  // Field names are matched without regard to letter case, so "KILLS" finds "Kills".
  TQBXExprNodeField kills(&cursor_, "", "KILLS");
  EXPECT_EQ(kills.GetDataType(), kAdvInteger);
  // The node is given a raw pointer, so this buffer must stay alive as long as the node may read
  // it.
  QBXMemPtr other = cursor_.AllocRecordBuffer();
  // Copying the whole record brings over the other field and the NULL bits too, so the buffers
  // differ only in Kills: 7 in the cursor's and 9 in the other.
  std::memcpy(other.get(), cursor_.RecordBuffer, static_cast<std::size_t>(cursor_.RecordBufferSize));
  cursor_.SetInt("Kills", 9, other.get());

  kills.SetRecordBuffer(other.get());
  EXPECT_EQ(Eval(kills), "9");
  EXPECT_EQ(cursor_.RecordBuffer != other.get(), true);  // the cursor's buffer is given back

  // The NULL bit comes from the handed buffer, not from the cursor's record.
  cursor_.SetNull("Kills", other.get());
  EXPECT_EQ(Eval(kills), "NULL");
  // Back on the first buffer the answer must be 7 again; the NULL just read may not stick to the
  // node.
  kills.SetRecordBuffer(cursor_.RecordBuffer);
  EXPECT_EQ(Eval(kills), "7");
}

TEST_F(FieldNodeTest, TextEndsAtItsTerminatorInTheHandedBuffer) {
  TQBXExprNodeField name(&cursor_, "", "Name");
  QBXMemPtr other = cursor_.AllocRecordBuffer();
  std::memcpy(other.get(), cursor_.RecordBuffer, static_cast<std::size_t>(cursor_.RecordBufferSize));
  name.SetRecordBuffer(other.get());
  // The order of the texts matters. "Ann" is written over "Annabelle", so older characters can lie
  // behind the terminator, and a length taken from the field width or the previous value would be
  // wrong.
  for (const char* text : {"Bo", "Annabelle", "Ann"}) {
    SCOPED_TRACE(text);
    cursor_.SetText("Name", text, other.get());
    const TQBXVariant& value = name.Evaluate();
    EXPECT_EQ(value.GetAsString(), text);
    EXPECT_EQ(value.GetStringLength(), static_cast<std::int32_t>(std::strlen(text)));
  }
  name.SetRecordBuffer(cursor_.RecordBuffer);
  EXPECT_EQ(name.Evaluate().GetAsString(), "Ann");
}

// A condition's truth, as a search tests it, is the truth of its value, also
// where its comparisons read numbers straight from the record: NULL bits,
// mixed number types, three-valued AND / OR / NOT and the NULL-compare flag.
TEST(ConditionTruthTest, ATestAnswersAsTheConditionsValue) {
  ExprTestCursor cursor;
  cursor.AddField("Name", kAdvVarchar, 10);
  cursor.AddField("Kills", kAdvInteger);
  cursor.AddField("Rate", kAdvDouble);
  cursor.AddField("Total", kAdvLargeInt);
  cursor.Finish();
  cursor.SetText("Name", "Ann");
  cursor.SetDouble("Rate", 7.0);
  cursor.SetInt("Total", 7);
  // Kills 7, then Kills NULL.
  struct Case {
    const char* filter;
    bool when_seven;
    bool when_null;
  };
  // Filters compare with the NULL-compare flag on, so "Kills = 7" is FALSE and not NULL for a NULL
  // Kills, and "NOT (Kills = 7)" holds. In "NOT (Kills = 7 AND Kills IS NULL)" one side fails in
  // each round, so the answer is true twice.
  const Case cases[] = {
      {"Kills = 7", true, false},
      {"Kills <> 7", false, true},
      {"Kills > 6.5", true, false},
      {"Kills < 7.25", true, false},
      {"Kills >= Total", true, false},
      {"Rate = Kills", true, false},
      {"Total <= 6", false, false},
      {"NOT (Kills = 7)", false, true},
      {"NOT (Kills = 7 AND Kills IS NULL)", true, true},
      {"Kills = 7 AND Rate > 8", false, false},
      {"Kills = 8 OR Rate < 8", true, true},
      {"Kills IS NULL OR Name = 'Ann'", true, true},
      {"Name = 'Ann' AND Kills > 0 AND Rate >= 7", true, false},
  };
  // The round with NULL must come last: the flag-off checks after this loop rely on Kills still
  // being NULL.
  for (const bool null_kills : {false, true}) {
    if (null_kills) {
      cursor.SetNull("Kills");
    } else {
      cursor.SetInt("Kills", 7);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.filter) + (null_kills ? " with Kills NULL" : ""));
      TQBXExpression condition;
      condition.ParseFilter(&cursor, c.filter, false, false);
      condition.SetRecordBuffer(cursor.RecordBuffer);
      const bool expected = null_kills ? c.when_null : c.when_seven;
      EXPECT_EQ(condition.EvaluateBoolean(), expected);
      // Evaluate(false) reads a NULL result as FALSE, so it can be held against the two-valued
      // answer of EvaluateBoolean.
      EXPECT_EQ(TruthOf(condition.Evaluate(false)), expected);
    }
  }
  // NULL-compare off (locate conditions): a NULL field sorts below every value.
  const std::pair<std::uint8_t, bool> flag_off[] = {
      {kOpLess, true}, {kOpEqual, false}, {kOpGreaterOrEqual, false}};
  for (const auto& [op, holds] : flag_off) {
    // Without options the NULL-compare flag is off. Kills is NULL here, so NULL < 5 holds while
    // "=" and ">=" fail.
    TQBXExprNodeComparison node(op, std::make_unique<TQBXExprNodeField>(&cursor, "", "Kills"),
                                Int(5, kBaseInt32));
    node.SetRecordBuffer(cursor.RecordBuffer);
    EXPECT_EQ(node.EvaluateTruth(), holds ? TQBXTruth::kTrue : TQBXTruth::kFalse) << int(op);
    EXPECT_EQ(Eval(node), holds ? "TRUE" : "FALSE") << int(op);
  }
}

// A text field compared with a constant reads the text where it stands; the
// answer must be the one the evaluated values' comparison gives, for NULLs,
// CHAR against VARCHAR, case rules, collation order and texts against numbers.
TEST(ConditionTruthTest, TextFieldComparisonsAnswerAsTheValueComparison) {
  ExprTestCursor cursor;
  cursor.AddField("City", kAdvVarchar, 12);
  // Some of the values are longer than four characters. The expected answer is computed from what
  // a field node reads back, so the test does not depend on how such a text is stored.
  cursor.AddField("Code", kAdvChar, 4);
  cursor.Finish();
  struct Constant {
    const char* text;  // nullptr: NULL
    BaseFieldType type;
  };
  const Constant constants[] = {{"Brisk", kBaseString}, {"brisk", kBaseString},
                                {"Brisk", kBaseChar},   {"Bri", kBaseString},
                                {"", kBaseString},      {nullptr, kBaseString},
                                {"12", kBaseString},    {"\xc3\x89lan", kBaseString}};
  const char* const values[] = {"Brisk", "BRISK", "Brisker", "", "12", "Elan", "\xc3\x89lan", nullptr};
  const std::uint8_t ops[] = {kOpEqual, kOpNotEqual, kOpLess, kOpGreater, kOpLessOrEqual,
                              kOpGreaterOrEqual};
  // Turns a three-way comparison code into the operator's answer. For a code that is neither
  // equal, less nor greater only "<>" holds, which is the answer wanted for a NULL side with the
  // flag on.
  auto holds = [](std::uint8_t op, std::uint8_t code) {
    switch (op) {
      case kOpEqual: return code == kCompareEqual;
      case kOpNotEqual: return code != kCompareEqual;
      case kOpLess: return code == kCompareLess;
      case kOpGreater: return code == kCompareGreater;
      case kOpLessOrEqual: return code == kCompareEqual || code == kCompareLess;
      default: return code == kCompareEqual || code == kCompareGreater;
    }
  };
  for (const char* field : {"City", "Code"}) {
    for (const char* value : values) {
      if (value == nullptr) {
        cursor.SetNull(field);
      } else {
        // Bytes of an earlier, longer text stay behind the terminator.
        cursor.SetText(field, "XXXXXXXXXXX");
        cursor.SetText(field, value);
      }
      for (const Constant& constant : constants) {
        for (const std::uint8_t op : ops) {
          for (const bool null_compare : {true, false}) {
            for (const bool no_case : {false, true}) {
              SCOPED_TRACE(std::string(field) + " " + (value ? value : "NULL") + " op " +
                           std::to_string(op) + " " + (constant.text ? constant.text : "NULL") +
                           " type " + std::to_string(constant.type) + " nullcmp " +
                           std::to_string(null_compare) + " nocase " + std::to_string(no_case));
              // The expected side has a field node of its own and compares values directly, so it
              // does not pass through the comparison node being tested.
              TQBXExprNodeField reader(&cursor, "", field);
              reader.SetRecordBuffer(cursor.RecordBuffer);
              // The reference taken next points into this node, so the node has to be kept in a
              // variable until the comparison is done.
              const TQBXExprNodePtr expected_constant = Text(constant.text, constant.type);
              const TQBXVariant& right =
                  static_cast<TQBXExprNodeConst&>(*expected_constant).Value();
              const bool expected =
                  holds(op, reader.Evaluate().Compare(
                                right, {.raw_codes = null_compare, .case_insensitive = no_case}));
              TQBXExprNodeComparison node(
                  op, std::make_unique<TQBXExprNodeField>(&cursor, "", field),
                  Text(constant.text, constant.type),
                  {.null_compare = null_compare, .case_insensitive = no_case});
              node.SetRecordBuffer(cursor.RecordBuffer);
              // A comparison answers TRUE or FALSE even when a side is NULL, so the third truth
              // value is not expected.
              EXPECT_EQ(node.EvaluateTruth(), expected ? TQBXTruth::kTrue : TQBXTruth::kFalse);
            }
          }
        }
      }
    }
  }
  // A few answers spelt out, so that both sides cannot be wrong together.
  const std::pair<const char*, bool> spelt[] = {
      {"City = 'Brisk'", true},  {"City = 'brisk'", false}, {"City > 'Bri'", true},
      {"City < 'brisk'", false}, {"City <> 'Brisk'", false}, {"City >= 'Brisk'", true},
  };
  // The loops leave City NULL, so the text is stored again. "Brisk" < "brisk" is expected to be
  // false although "B" comes before "b" in byte order: the collation decides.
  cursor.SetText("City", "Brisk");
  for (const auto& [filter, expected] : spelt) {
    SCOPED_TRACE(filter);
    TQBXExpression condition;
    condition.ParseFilter(&cursor, filter, false, false);
    condition.SetRecordBuffer(cursor.RecordBuffer);
    EXPECT_EQ(condition.EvaluateBoolean(), expected);
  }
}

TEST_F(FieldNodeTest, VisibleNameMapsToTheTableField) {
  // The new entry is a second name for an existing table field. TableFieldNo counts from 0, so 1
  // is Kills.
  TQBXFieldDef& visible = cursor_.CursorFieldDefs->AddFieldDef();
  visible.Name = "Frags";
  visible.TableFieldNo = 1;
  TQBXExprNodeField frags(&cursor_, "", "Frags");
  EXPECT_EQ(frags.FieldNo(), 1);
  EXPECT_EQ(Eval(frags), "7");
  // The name is looked up in the constructor, so an unknown field raises before any evaluation.
  EXPECT_EQ(Raised([&] { TQBXExprNodeField(&cursor_, "", "Nope"); }).message,
            "Field 'Nope' not found - Native error: 30115");
}

TEST_F(FieldNodeTest, WideConstantAgainstNarrowFieldBecomesNarrowOnPrepare) {
  auto wide = std::make_unique<TQBXExprNodeConst>(kBaseWideString);
  wide->Value().SetAsWideString(u"Ann");
  TQBXExprNodeComparison node(kOpEqual, std::make_unique<TQBXExprNodeField>(&cursor_, "", "Name"),
                              std::move(wide), {.null_compare = true});
  // Prepare replaces the wide constant by a narrow one once, before records are read, so the
  // comparison then finds two narrow texts.
  node.Prepare();
  auto& constant = static_cast<TQBXExprNodeConst&>(node.Operand(1));
  EXPECT_EQ(constant.Value().DataType(), kBaseString);
  node.SetRecordBuffer(cursor_.RecordBuffer);
  EXPECT_EQ(Eval(node), "TRUE");
}

}  // namespace
}  // namespace qbx
