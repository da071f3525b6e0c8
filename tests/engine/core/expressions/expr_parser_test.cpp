// The expression parser: trees built for the grammar's cases, the parse
// errors with their codes and messages, the partial flag and the builders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/expressions/expr_parser.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/values/sql_keywords.h"
#include "tests/engine/support/expr_test_cursor.h"
#include "tests/engine/support/expr_tree_text.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::ExprTestCursor;
using testing_support::Raised;
using testing_support::TreeText;

// Parses without a cursor, so field names are not looked up and the filters can use made-up ones.
// Only the shape of the tree is checked; nothing is evaluated.
std::string FilterTree(const std::string& text, bool partial = false) {
  TQBXExpression expression;
  expression.ParseFilter(nullptr, text, false, partial);
  return TreeText(expression.Root());
}

struct TreeCase {
  const char* filter;
  const char* tree;
};

class FilterTreeTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(FilterTreeTest, ParsesToTree) {
  EXPECT_EQ(FilterTree(GetParam().filter), GetParam().tree) << GetParam().filter;
}

// AND gathers its operands in one flat node, while OR nests to the left. When a parenthesised AND
// stands first, the condition after it moves to the front: "(a = 1 AND b = 2) AND c = 3" lists c,
// a, b. Subtraction becomes an addition of negated terms, so 1 - 2 - 3 is ADD(1, NEG(2), NEG(3)).
// A "+" with a text operand joins texts. IS FALSE and IS NOT TRUE become NOT, while IS TRUE leaves
// the condition as it is. Tokens after a complete filter are ignored, as in "Name = 'x' junk".
INSTANTIATE_TEST_SUITE_P(
    Grammar, FilterTreeTest,
    ::testing::Values(
        TreeCase{"a = 1 OR b = 2 AND c = 3", "OR(=(a, 1), AND(=(b, 2), =(c, 3)))"},
        TreeCase{"a = 1 OR b = 2 OR c = 3", "OR(OR(=(a, 1), =(b, 2)), =(c, 3))"},
        TreeCase{"NOT a = 1 AND b = 2", "AND(NOT(=(a, 1)), =(b, 2))"},
        TreeCase{"a = 1 AND b = 2 AND c = 3", "AND(=(a, 1), =(b, 2), =(c, 3))"},
        TreeCase{"(a = 1 AND b = 2) AND c = 3", "AND(=(c, 3), =(a, 1), =(b, 2))"},
        TreeCase{"c = 3 AND (a = 1 AND b = 2)", "AND(=(c, 3), =(a, 1), =(b, 2))"},
        TreeCase{"(a = 1) IS FALSE", "NOT(=(a, 1))"},
        TreeCase{"(a = 1) IS NOT TRUE", "NOT(=(a, 1))"},
        TreeCase{"(a = 1) IS TRUE", "=(a, 1)"},
        TreeCase{"(a = 1) IS NOT FALSE", "=(a, 1)"},
        TreeCase{"(a = 1) IS UNKNOWN", "IS NULL(=(a, 1))"},
        TreeCase{"(a = 1) IS NOT UNKNOWN", "IS NOT NULL(=(a, 1))"},
        TreeCase{"x = 1 - 2 - 3", "=(x, ADD(1, NEG(2), NEG(3)))"},
        TreeCase{"x = 2 * 3 / 4", "=(x, DIV(MUL(2, 3), 4))"},
        TreeCase{"x = -y", "=(x, NEG(y))"},
        TreeCase{"x = 1 + 2 * 3", "=(x, ADD(1, MUL(2, 3)))"},
        TreeCase{"x = (1 + 2) * 3", "=(x, MUL(ADD(1, 2), 3))"},
        TreeCase{"x = Name + 'x'", "=(x, CONCAT(Name, 'x'))"},
        TreeCase{"x = Name || 'x'", "=(x, CONCAT(Name, 'x'))"},
        TreeCase{"x = 1 + 2", "=(x, ADD(1, 2))"},
        TreeCase{"x = 1.5", "=(x, 1.5)"},
        TreeCase{"Name = NULL", "=(Name, NULL)"},
        TreeCase{"x IN (1, 2, 3)", "IN(x, 1, 2, 3)"},
        TreeCase{"x IN (1 2 3)", "IN(x, 1, 2, 3)"},
        TreeCase{"x NOT IN (1, 2)", "NOT IN(x, 1, 2)"},
        TreeCase{"x BETWEEN 1 AND 5", "BETWEEN(x, 1, 5)"},
        TreeCase{"x NOT BETWEEN 1 AND 5 AND y = 2", "AND(NOT BETWEEN(x, 1, 5), =(y, 2))"},
        TreeCase{"Name LIKE 'J%'", "LIKE(Name, 'J%')"},
        TreeCase{"Name NOT LIKE 'J%'", "NOT LIKE(Name, 'J%')"},
        TreeCase{"Name IS NULL", "IS NULL(Name)"},
        TreeCase{"Name IS NOT NULL", "IS NOT NULL(Name)"},
        TreeCase{"\"Name\" = 'x'", "=('Name', 'x')"},
        TreeCase{"[Name] = 'x'", "=(Name, 'x')"},
        TreeCase{"T.[Name] = 'x'", "=(T.Name, 'x')"},
        TreeCase{"Name = 'x' junk", "=(Name, 'x')"},
        TreeCase{"Name = 'x'; y = 2", "=(Name, 'x')"},
        TreeCase{"TRUE = b", "TRUE"},
        TreeCase{"Active = TRUE", "=(Active, TRUE)"},
        TreeCase{"UPPER(Name) = 'X'", "=(UPPER(Name), 'X')"},
        TreeCase{"LENGTH(Name) > 3", ">(LENGTH(Name), 3)"},
        TreeCase{"SUBSTRING(Name FROM 2 FOR 3) = 'bcd'", "=(SUBSTRING(Name, 2, 3), 'bcd')"},
        TreeCase{"POSITION('x' IN Name) <> 0", "<>(POS('x', Name), 0)"},
        TreeCase{"YEAR(d) = EXTRACT(YEAR FROM d)", "=(YEAR(d), YEAR(d))"},
        TreeCase{"EXTRACT(MONTH, d) = 5", "=(MONTH(d), 5)"},
        TreeCase{"ISNULL(x)", "ISNULL(x)"},
        TreeCase{"x = ISNULL(y, 0)", "=(x, ISNULL(y, 0))"},
        TreeCase{"ISNULL(y, 0) > 5", ">(ISNULL(y, 0), 5)"},
        TreeCase{"ISNULL(y) = TRUE", "=(ISNULL(y), TRUE)"},
        TreeCase{"ISNULL(y) AND x = 1", "AND(ISNULL(y), =(x, 1))"},
        TreeCase{"CAST(x AS INTEGER) = 1", "=(CAST(x), 1)"},
        TreeCase{"b = TOBLOB('QUJD')", "=(b, TOBLOB())"}));

struct PartialCase {
  const char* filter;
  bool partial_flag;
  const char* tree;
};

// "=*" in the expected trees marks a partial comparison, and the star is gone from its constant.
// Without the flag 'Jo*' keeps the star as an ordinary character, and with the flag 'Jo' stays an
// exact comparison. The constant may stand on either side.
TEST(ExpressionParserTest, TrailingStarMarksPrefixOnlyWithPartialFlag) {
  const PartialCase cases[] = {
      {"Name = 'Jo*'", true, "=*(Name, 'Jo')"},
      {"'Jo*' = Name", true, "=*('Jo', Name)"},
      {"Name = 'Jo*'", false, "=(Name, 'Jo*')"},
      {"Name = 'Jo'", true, "=(Name, 'Jo')"},
      {"Name = ''", true, "=(Name, NULL)"},
  };
  for (const PartialCase& c : cases) {
    EXPECT_EQ(FilterTree(c.filter, c.partial_flag), c.tree) << c.filter;
  }
}

// The message is the text before the " - Native error: " part, which the test adds from the code.
struct ErrorCase {
  const char* text;
  int code;
  const char* message;
};

TEST(ExpressionParserTest, ParseErrorsCarryCodeAndMessage) {
  // Columns count from 1 and name the token that did not fit: in "x = (1 + 2 y)" the y is at
  // column 12. A condition that cannot be completed may be rejected as a whole, so "x IN (1, AND)"
  // is reported at its first token x. Similar messages carry different codes for different
  // functions, so the code tells where the parse stopped. In the last row NOT is on the second
  // line, and its column 6 is counted from the start of that line.
  const ErrorCase cases[] = {
      {"Active", 30066, "Boolean expression expected, but 'Active' found at line 1, column 1"},
      {"Active IS TRUE", 30066,
       "Boolean expression expected, but 'Active' found at line 1, column 1"},
      {"x IN (1, AND)", 30066, "Boolean expression expected, but 'x' found at line 1, column 1"},
      {"(a = 1) IS NULL", 30067,
       "Token 'TRUE, FALSE or UNKNOWN' expected, but 'NULL' found at line 1, column 12"},
      {"x = (1 + 2 y)", 30071, "Token ')' expected, but 'y' found at line 1, column 12"},
      {";", 30119, "Blank SQL command"},
      {"UPPER Name = 'x'", 30090, "Token '(' expected, but 'Name' found at line 1, column 7"},
      {"UPPER(Name = 'x')", 30091, "Token ')' expected, but '=' found at line 1, column 12"},
      {"UPPER() = 'x'", 30092,
       "String argument expected for function 'UPPER', but ')' found at line 1, column 7"},
      {"SUBSTRING Name", 30098, "Token '(' expected, but 'Name' found at line 1, column 11"},
      {"SUBSTRING(FROM 1) = 'x'", 30099,
       "Argument expected for function 'SUBSTRING' at line 1, column 11"},
      {"SUBSTRING(Name 1) = 'x'", 30100,
       "Token ',' or 'from' expected, but '1' found at line 1, column 16"},
      {"SUBSTRING(Name, ) = 'x'", 30101,
       "Argument expected for function 'SUBSTRING' at line 1, column 17"},
      {"SUBSTRING(Name, 1 2) = 'x'", 30103,
       "Token ')' or ',' or 'FOR' expected, but '2' found at line 1, column 19"},
      {"SUBSTRING(Name, 1, 2 3) = 'x'", 30104,
       "Token ')' expected, but '3' found at line 1, column 22"},
      {"POS 'a' = 1", 30078, "Token '(' expected, but 'a' found at line 1, column 5"},
      {"POS(, 'a') = 1", 30079, "Argument expected for function 'POS' at line 1, column 5"},
      {"POS('a' 'b') = 1", 30080,
       "Token ',' or 'IN' expected, but 'b' found at line 1, column 9"},
      {"POS('a', ) = 1", 30081, "Argument expected for function 'POS' at line 1, column 10"},
      {"POS('a', 'b' = 1)", 30082, "Token ')' expected, but '=' found at line 1, column 14"},
      {"LENGTH 'a' = 1", 30083, "Token '(' expected, but 'a' found at line 1, column 8"},
      {"LENGTH('a' = 1)", 30084, "Token ')' expected, but '=' found at line 1, column 12"},
      {"LENGTH() = 1", 30085, "Argument expected for function 'LENGTH' at line 1, column 8"},
      {"TOSTRING d = 'x'", 30093, "Token '(' expected, but 'd' found at line 1, column 10"},
      {"TOSTRING() = 'x'", 30094,
       "Argument expected for function 'TOSTRING' at line 1, column 10"},
      {"TOSTRING(d 'YYYY') = 'x'", 30095,
       "Token ',' expected, but 'YYYY' found at line 1, column 12"},
      {"TOSTRING(d, YYYY) = 'x'", 30096,
       "Const DateFormat string expected, but 'YYYY' found at line 1, column 13"},
      {"TOSTRING(d, 'YYYY' = 'x')", 30097,
       "Token ')' expected, but '=' found at line 1, column 20"},
      {"TODATE 'x' = d", 30105, "Token '(' expected, but 'x' found at line 1, column 8"},
      {"TODATE('x', 'YYYY' = d)", 30106, "Token ')' expected, but '=' found at line 1, column 20"},
      {"TODATE(, 'YYYY') = d", 30107,
       "Argument expected for function 'ToDate' at line 1, column 8"},
      {"TODATE('x' 'YYYY') = d", 30108,
       "Token ',' expected, but 'YYYY' found at line 1, column 12"},
      {"TODATE('x', 1) = d", 30109,
       "Const DateFormat string expected, but '1' found at line 1, column 13"},
      {"EXTRACT YEAR FROM d = 1", 11601,
       "Token '(' expected, but 'YEAR' found at line 1, column 9"},
      {"EXTRACT(YEAR d) = 1", 11602,
       "FROM or ',' expected, but 'd' found at line 1, column 14"},
      {"YEAR d = 1", 11603, "Token '(' expected, but 'd' found at line 1, column 6"},
      {"YEAR() = 1", 11604, "Argument expected for function 'YEAR' at line 1, column 6"},
      {"YEAR(d = 1)", 11605, "Token ')' expected, but '=' found at line 1, column 8"},
      {"b = TOBLOB 'x'", 11345, "Token '(' expected, but 'x' found at line 1, column 12"},
      {"b = TOBLOB(x)", 11346,
       "Const BLOB value as quoted string expected, but 'x' found at line 1, column 12"},
      {"b = TOBLOB('x', y)", 11347,
       "BLOB value format expected, but 'y' found at line 1, column 17"},
      {"b = TOBLOB('QUJD' y)", 11348, "Token ')' expected, but 'y' found at line 1, column 19"},
      {"b = TOBLOB('zz', HEX)", 11344, "Error - cannot convert BLOB value \"zz\", format = 1"},
      {"CAST(x AS VARCHAR(20)) = 'a'", 30076,
       "Token ')' expected, but '(' found at line 1, column 18"},
      {"CAST(x AS BLOB) = 'a'", 30077, "Cannot convert an expression to specified type: 'BLOB'"},
      {"CAST(x AS WHATEVER) = 'a'", 30077,
       "Cannot convert an expression to specified type: 'Unknown'"},
      {"ISNULL x", 11597, "'(' symbol expected, but 'x' found at line 1, column 8"},
      {"ISNULL()", 11598, "Argument expected for function 'ISNULL' at line 1, column 8"},
      {"ISNULL(x y)", 11599, "Missing symbol ')' at line 1, column 10"},
      // Past the last token a message shows no text and the place of the
      // last token read.
      {"Active = TRUE IS", 30067,
       "Token 'TRUE, FALSE or UNKNOWN' expected, but '' found at line 1, column 15"},
      {"Active = TRUE\n  IS NOT", 30067,
       "Token 'TRUE, FALSE or UNKNOWN' expected, but '' found at line 2, column 6"},
  };
  for (const ErrorCase& c : cases) {
    TQBXExpression expression;
    const auto error = Raised([&] { expression.ParseFilter(nullptr, c.text, false, false); });
    EXPECT_EQ(error.code, c.code) << c.text;
    EXPECT_EQ(error.message, std::string(c.message) + " - Native error: " + std::to_string(c.code))
        << c.text;
    // A failed parse must leave no half-built tree behind, so the expression is empty after an
    // error and not partly usable.
    EXPECT_TRUE(expression.IsEmpty()) << c.text;
  }
}

TEST(ExpressionParserTest, DeeplyParenthesisedTextParsesWithoutRetryingEachLevel) {
  // Every level is first tried as a number and then as a text; parsing the
  // levels again on each retry would take 2^40 steps here.
  const std::string text = "x = " + std::string(40, '(') + "'a'" + std::string(40, ')') +
                           " AND y = " + std::string(40, '(') + "'b' || 'c'" +
                           std::string(40, ')');
  // The parentheses only steer the parse and leave no nodes, so the tree is the one the text would
  // give without them.
  EXPECT_EQ(FilterTree(text), "AND(=(x, 'a'), =(y, CONCAT('b', 'c')))");
}

TEST(ExpressionParserTest, EndOfTokensBeforeAConditionRaises30118And30136) {
  TQBXLexer lexer("a = 1", nullptr);
  ASSERT_TRUE(lexer.NextStatement());
  TToken token;
  // The statement has three tokens, "a", "=" and "1", numbered from 0. Position 3 is just past the
  // end, so the parser starts with nothing left to read.
  lexer.SetTokenPosition(3, token);
  TQBXExpression expression;
  // Each entry point has its own code for this: 30118 where a condition is wanted and 30136 where
  // a value is wanted.
  EXPECT_EQ(Raised([&] { expression.ParseSearchCondition(lexer); }).code, 30118);
  EXPECT_EQ(Raised([&] { expression.ParseValueExpression(lexer); }).code, 30136);
}

TEST(ExpressionParserTest, SearchConditionLeavesLexerOnNextToken) {
  TQBXLexer lexer("a = 1 ORDER BY a", nullptr);
  ASSERT_TRUE(lexer.NextStatement());
  TQBXExpression expression;
  // The parser stops at the first token that cannot continue the condition and leaves it as the
  // current one, so a caller reading a whole SQL statement can go on with ORDER BY from there.
  expression.ParseSearchCondition(lexer);
  EXPECT_EQ(TreeText(expression.Root()), "=(a, 1)");
  TToken token;
  lexer.GetCurrentToken(token);
  EXPECT_EQ(token.text, "ORDER");
}

TEST(ExpressionParserTest, KeywordIdsMatchTheReservedWordTable) {
  // The constants repeat the numbers that FindSQLKeyword gives for the reserved words. If a word
  // is added or moved so that the numbers shift, a constant goes stale, and the failure names the
  // word concerned.
  const std::pair<std::uint16_t, const char*> ids[] = {
      {kw::kAnd, "AND"},         {kw::kAs, "AS"},         {kw::kBetween, "BETWEEN"},
      {kw::kCast, "CAST"},       {kw::kCurrentDate, "CURRENT_DATE"},
      {kw::kCurrentTime, "CURRENT_TIME"}, {kw::kCurrentTimestamp, "CURRENT_TIMESTAMP"},
      {kw::kDay, "DAY"},         {kw::kExtract, "EXTRACT"}, {kw::kFalse, "FALSE"},
      {kw::kFor, "FOR"},         {kw::kFrom, "FROM"},     {kw::kHex, "HEX"},
      {kw::kHour, "HOUR"},       {kw::kIn, "IN"},         {kw::kIs, "IS"},
      {kw::kIsNull, "ISNULL"},   {kw::kLike, "LIKE"},     {kw::kLower, "LOWER"},
      {kw::kMime64, "MIME64"},   {kw::kMinute, "MINUTE"}, {kw::kMonth, "MONTH"},
      {kw::kNot, "NOT"},         {kw::kNull, "NULL"},     {kw::kOr, "OR"},
      {kw::kPosition, "POSITION"}, {kw::kSecond, "SECOND"}, {kw::kSubstring, "SUBSTRING"},
      {kw::kTrim, "TRIM"},       {kw::kTrue, "TRUE"},     {kw::kUnknown, "UNKNOWN"},
      {kw::kUpper, "UPPER"},     {kw::kYear, "YEAR"},     {kw::kLTrim, "LTRIM"},
      {kw::kRTrim, "RTRIM"},     {kw::kPos, "POS"},       {kw::kLength, "LENGTH"},
      {kw::kSysDate, "SYSDATE"}, {kw::kNow, "NOW"},       {kw::kToBlob, "TOBLOB"},
      {kw::kToDate, "TODATE"},   {kw::kToString, "TOSTRING"}, {kw::kQuarter, "QUARTER"},
      {kw::kWeekDay, "WEEKDAY"}, {kw::kDayOfWeek, "DAYOFWEEK"}, {kw::kDayName, "DAYNAME"},
      {kw::kMonthName, "MONTHNAME"}, {kw::kMSecond, "MSECOND"}, {kw::kAvg, "AVG"},
      {kw::kCount, "COUNT"},     {kw::kDistinct, "DISTINCT"}, {kw::kMax, "MAX"},
      {kw::kMin, "MIN"},         {kw::kSum, "SUM"},       {kw::kExists, "EXISTS"},
      {kw::kSelect, "SELECT"},   {kw::kLastAutoInc, "LASTAUTOINC"}, {kw::kMemory, "MEMORY"}};
  for (const auto& [id, word] : ids) EXPECT_EQ(FindSQLKeyword(word), id) << word;
}

// --- with a cursor -------------------------------------------------------------

class BoundExpressionTest : public ::testing::Test {
 protected:
  // The expected answers of the tests below are worked out from this record: "John", 12 and 1.5.
  // Fields are declared before Finish() and values stored after it.
  void SetUp() override {
    cursor_.AddField("Name", kAdvVarchar, 20);
    cursor_.AddField("Kills", kAdvInteger);
    cursor_.AddField("Ratio", kAdvDouble);
    cursor_.Finish();
    cursor_.SetText("Name", "John");
    cursor_.SetInt("Kills", 12);
    cursor_.SetDouble("Ratio", 1.5);
  }

  // The order is fixed: the parse binds the field nodes to the cursor, then the record buffer is
  // handed to them, then the condition is tested. A NULL result counts as false.
  bool Filter(const std::string& text, bool case_insensitive = false, bool partial = false) {
    TQBXExpression expression;
    expression.ParseFilter(&cursor_, text, case_insensitive, partial);
    expression.SetRecordBuffer(cursor_.RecordBuffer);
    return expression.EvaluateBoolean();
  }

  ExprTestCursor cursor_;
};

TEST_F(BoundExpressionTest, FiltersEvaluateAgainstTheRecord) {
  // Field names ignore letter case but text values do not, so "name = 'John'" holds and "Name =
  // 'john'" does not. Kills * Ratio is 12 * 1.5 = 18. With NULL on one side "=" fails and "<>"
  // holds. BETWEEN 13 AND 1 fails because 12 is not >= 13; with the bounds swapped it would pass.
  const std::pair<const char*, bool> cases[] = {
      {"Name = 'John'", true},
      {"name = 'John'", true},
      {"Name = 'john'", false},
      {"Kills > 10 AND Ratio < 2", true},
      {"Kills + 3 = 15", true},
      {"Kills * Ratio = 18", true},
      {"Name = NULL", false},
      {"Name <> NULL", true},
      {"Name LIKE 'J%n'", true},
      {"Kills IN (1, 12)", true},
      {"Kills BETWEEN 12 AND 12", true},
      {"Kills BETWEEN 13 AND 1", false},
      {"UPPER(Name) = 'JOHN'", true},
      {"Name + 'ny' = 'Johnny'", true},
      {"ISNULL(Kills, 0) > 5", true},
      {"ISNULL(Kills, 0) > 50", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Filter(text), expected) << text;
}

TEST_F(BoundExpressionTest, FilterEvaluationAllocatesNothingPerRecord) {
  std::vector<QBXMemPtr> records;
  for (int i = 0; i < 4; ++i) {
    records.push_back(cursor_.AllocRecordBuffer());
    // The whole record is copied so that Name and Ratio are the same in the copies; Kills is then
    // set to 9, 11, 13 and 15.
    std::memcpy(records.back().get(), cursor_.RecordBuffer,
                static_cast<std::size_t>(cursor_.RecordBufferSize));
    cursor_.SetInt("Kills", 9 + 2 * i, records.back().get());
  }
  // Kills 15 alone would pass, so it is the NULL name that rejects this record. Reading a NULL is
  // thereby part of the measured work.
  cursor_.SetNull("Name", records[3].get());
  TQBXExpression expression;
  expression.ParseFilter(&cursor_, "Kills > 10 AND Name = 'John' AND Ratio < 2.5", false, false);
  for (const QBXMemPtr& record : records) {  // the first pass sizes the result blocks
    expression.SetRecordBuffer(record.get());
    expression.EvaluateBoolean();
  }

  // The count is taken after the first pass, when the result blocks already have their size. Both
  // counters are added together, so a change in either one shows.
  const std::uint64_t before = MemoryManager().GetMemCount() + MemoryManager().AllocMemCount();
  int accepted = 0;
  // The same tree serves all 400 evaluations; only the record buffer is switched between them.
  for (int round = 0; round < 100; ++round) {
    for (const QBXMemPtr& record : records) {
      expression.SetRecordBuffer(record.get());
      accepted += expression.EvaluateBoolean() ? 1 : 0;
    }
  }
  EXPECT_EQ(MemoryManager().GetMemCount() + MemoryManager().AllocMemCount(), before);
  EXPECT_EQ(accepted, 200);  // Kills 11 and 13; Kills 15 has a NULL name
}

// 'Jo*' needs the partial flag: without it "John" is compared with the three characters J, o and
// *. With the flag 'Ja*' still fails, since "Ja" is then compared with "Jo".
TEST_F(BoundExpressionTest, CaseInsensitiveAndPartialFlagsReachComparisons) {
  EXPECT_TRUE(Filter("Name = 'john'", true));
  EXPECT_TRUE(Filter("Name = 'Jo*'", false, true));
  EXPECT_FALSE(Filter("Name = 'Jo*'", false, false));
  EXPECT_FALSE(Filter("Name = 'Ja*'", false, true));
}

// With a cursor the field names are looked up while parsing, so the error comes before any record
// is read. Without a cursor, as in FilterTree, an unknown name goes through.
TEST_F(BoundExpressionTest, UnknownFieldRaises30115DuringTheParse) {
  TQBXExpression expression;
  const auto error = Raised([&] { expression.ParseFilter(&cursor_, "Deaths = 1", false, false); });
  EXPECT_EQ(error.code, 30115);
  EXPECT_EQ(error.message, "Field 'Deaths' not found - Native error: 30115");
  EXPECT_TRUE(expression.IsEmpty());
}

TEST_F(BoundExpressionTest, NullResultRejectsTheRecord) {
  // IN with a NULL value is NULL, and NOT keeps it NULL, so the record is rejected both ways. A
  // plain comparison differs: it gives TRUE or FALSE, which is why the "<>" below accepts the
  // record.
  cursor_.SetNull("Kills");
  EXPECT_FALSE(Filter("Kills IN (1, 12)"));
  EXPECT_FALSE(Filter("NOT (Kills IN (1, 12))"));
  EXPECT_TRUE(Filter("Kills = 12 OR Kills <> 12"));  // "<>" with a NULL side holds
}

TEST_F(BoundExpressionTest, LocateBuildsComparisonsWithNullCompareOff) {
  TQBXExpression expression;
  TQBXVariant name(kBaseString);
  name.SetAsString("John");
  TQBXVariant kills(kBaseInt32);
  kills.SetAsInteger(12);
  // "=!" in the tree text marks a comparison with the NULL-compare flag off. The field name comes
  // out in upper case, which does no harm because the lookup ignores letter case.
  expression.BuildLocateCondition(&cursor_, "Name", {&name}, false, false);
  EXPECT_EQ(TreeText(expression.Root()), "=!(NAME, 'John')");
  // The list is split at semicolons and the blanks around the names are dropped. Building again
  // replaces the earlier condition; otherwise the tree would hold Name twice.
  expression.BuildLocateCondition(&cursor_, " Name ; Kills ", {&name, &kills}, false, false);
  EXPECT_EQ(TreeText(expression.Root()), "AND(=!(NAME, 'John'), =!(KILLS, 12))");
  expression.SetRecordBuffer(cursor_.RecordBuffer);
  EXPECT_TRUE(expression.EvaluateBoolean());

  // The counts are compared before the names are looked up: A and B do not exist in this cursor,
  // yet the error is 30112 and not 30115.
  const auto error = Raised([&] {
    expression.BuildLocateCondition(&cursor_, "A;B", {&name}, false, false);
  });
  EXPECT_EQ(error.code, 30112);
  EXPECT_EQ(error.message,
            "Count of FieldNames (2) not equal counts of KeyValues (1) - Native error: 30112");
}

TEST_F(BoundExpressionTest, LocateForNullFindsNullField) {
  cursor_.SetNull("Kills");
  // A variant with a type but no value is NULL. In a locate NULL equals NULL, so the record is
  // found; as a filter, "Kills = NULL" would be false for it.
  TQBXVariant null_value(kBaseInt32);
  TQBXExpression expression;
  expression.BuildLocateCondition(&cursor_, "Kills", {&null_value}, false, false);
  expression.SetRecordBuffer(cursor_.RecordBuffer);
  EXPECT_TRUE(expression.EvaluateBoolean());
}

// 'Johnny*' has six characters once the star is removed and the field text has four, so four are
// compared and "John" equals "John".
TEST_F(BoundExpressionTest, PartialComparisonUsesTheShorterOfTextAndConstant) {
  // The field holds "John" in a 20-character field: its length is 4, not 20.
  EXPECT_TRUE(Filter("Name = 'Johnny*'", false, true));
  EXPECT_FALSE(Filter("Name = 'Jane*'", false, true));
  EXPECT_FALSE(Filter("Name = 'Johnny'", false, false));
}

TEST_F(BoundExpressionTest, LocatePartialComparesPrefix) {
  TQBXVariant prefix(kBaseString);
  prefix.SetAsString("jo");
  TQBXExpression expression;
  // A locate value needs no star: the partial argument alone makes "jo" a prefix. The case
  // argument is needed as well, because the field starts with "Jo".
  expression.BuildLocateCondition(&cursor_, "Name", {&prefix}, true, true);
  expression.SetRecordBuffer(cursor_.RecordBuffer);
  EXPECT_TRUE(expression.EvaluateBoolean());
}

TEST(ExpressionTest, EmptyExpressionAndFieldAccessors) {
  TQBXExpression expression;
  // An empty expression behaves differently by call: EvaluateBoolean raises 30110, while
  // Evaluate(true) answers NULL. A caller that may hold no condition has to check IsEmpty() before
  // asking for a Boolean.
  EXPECT_EQ(Raised([&] { expression.EvaluateBoolean(); }).code, 30110);
  EXPECT_TRUE(expression.Evaluate(true).IsNull());
  EXPECT_EQ(Raised([&] { expression.GetFieldName(); }).message,
            "Node is not field - Native error: 30198");

  TQBXLexer lexer("T.Name", nullptr);
  ASSERT_TRUE(lexer.NextStatement());
  // A lone field name is a value and not a condition, so it is read with ParseValueExpression;
  // ParseFilter raises 30066 for such a text. GetFieldName then gives the table part first and the
  // field part second.
  expression.ParseValueExpression(lexer);
  EXPECT_TRUE(expression.IsFieldReference());
  EXPECT_EQ(expression.GetFieldName(), std::make_pair(std::string("T"), std::string("Name")));
}

TEST(ExpressionTest, NullResultReadsAsFalseWithoutChangingTheTree) {
  TQBXLexer lexer("NULL", nullptr);
  ASSERT_TRUE(lexer.NextStatement());
  TQBXExpression expression;
  expression.ParseValueExpression(lexer);
  EXPECT_EQ(testing_support::ValueText(expression.Evaluate(false)), "FALSE");
  EXPECT_FALSE(expression.EvaluateBoolean());
  // The argument says whether a NULL result is kept. Asked with true after two calls that read it
  // as FALSE, the answer is still NULL, so the FALSE was not written into the constant node.
  EXPECT_TRUE(expression.Evaluate(true).IsNull());
}

TEST(ExpressionTest, AddConditionAndsOntoTheRoot) {
  TQBXExpression expression;
  // AddCondition takes the node over, so each call needs a new one. The constants are left NULL
  // because only the shape of the tree is checked.
  auto condition = [] {
    return std::make_unique<TQBXExprNodeComparison>(kOpEqual,
                                                    std::make_unique<TQBXExprNodeConst>(kBaseInt32),
                                                    std::make_unique<TQBXExprNodeConst>(kBaseInt32),
                                                    TQBXComparisonOptions{.null_compare = true});
  };
  // The first condition becomes the root itself, without an AND around it.
  expression.AddCondition(condition());
  EXPECT_EQ(TreeText(expression.Root()), "=(NULL, NULL)");
  expression.AddCondition(condition());
  // The second condition put an AND over the root; this third one is appended to that same node,
  // so the operands stay flat instead of nesting.
  expression.AddCondition(condition());
  EXPECT_EQ(TreeText(expression.Root()), "AND(=(NULL, NULL), =(NULL, NULL), =(NULL, NULL))");
}

}  // namespace
}  // namespace qbx
