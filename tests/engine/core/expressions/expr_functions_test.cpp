// Expression functions: string functions, CAST, ISNULL, TOBLOB, the date
// functions and date parts, and the field-list and type-name helpers.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expr_functions.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/values/datetime_encoding.h"
#include "tests/engine/support/expr_test_cursor.h"
#include "tests/engine/support/expr_tree_text.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::ExprTestCursor;
using testing_support::Raised;
using testing_support::ValueText;

// Expression text is lexed, parsed against a one-record cursor and evaluated, and the result is
// checked by its text, its base type or its declared size. Value does this whole path on the
// shared expression_, replacing the tree of the call before, so a test finishes with one result
// before it asks for the next. Fields that a test does not set are NULL, and many cases rest on
// that. Other tests build function nodes by hand, or their own expression, where no cursor is
// needed or a different one is.
class ExprFunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cursor_.AddField("Name", kAdvVarchar, 20);
    cursor_.AddField("Kills", kAdvInteger);
    cursor_.Finish();
  }

  // Parses text as a value expression bound to the cursor and evaluates it
  // on the cursor's record.
  TQBXVariant& Value(const std::string& text) {
    // The cursor is bound before parsing, so that a name such as Kills in the text can be resolved
    // to a field.
    expression_.BindToCursor(&cursor_);
    lexer_ = std::make_unique<TQBXLexer>(text, nullptr);
    EXPECT_TRUE(lexer_->NextStatement());
    expression_.ParseValueExpression(*lexer_);
    EXPECT_FALSE(expression_.IsEmpty()) << text;
    // Field nodes read from this buffer, so it has to be set after the parse and before Evaluate.
    // A test can therefore change the record between two calls and see the new value.
    expression_.SetRecordBuffer(cursor_.RecordBuffer);
    return expression_.Evaluate(true);
  }
  std::string Text(const std::string& text) { return ValueText(Value(text)); }

  ExprTestCursor cursor_;
  TQBXExpression expression_;
  std::unique_ptr<TQBXLexer> lexer_;
};

// Name is never set here, so its rows show how NULL is treated: LENGTH and POS answer 0, while
// SUBSTRING and || answer NULL. Lengths and positions count characters, not UTF-8 bytes: 'héllo'
// has length 5 though it takes 6 bytes. Positions start at 1, and 0 means not found. A SUBSTRING
// start of 0 acts like 1, a count past the end is cut short, and a start past the end gives NULL
// rather than an empty text.
TEST_F(ExprFunctionTest, StringFunctions) {
  const std::pair<const char*, const char*> cases[] = {
      {"UPPER('abc')", "ABC"},
      {"UPPER('straße')", "STRASSE"},
      {"LOWER('ÄBC')", "äbc"},
      {"TRIM(' a ')", "a"},
      {"TRIM('\ta\t')", "a"},
      {"LTRIM('  a ')", "a "},
      {"RTRIM('  a ')", "  a"},
      {"LENGTH('abc')", "3"},
      {"LENGTH('héllo')", "5"},
      {"LENGTH('')", "0"},
      {"LENGTH(Name)", "0"},
      {"LENGTH(12345)", "5"},
      {"POS('b', 'abc')", "2"},
      {"POSITION('x' IN 'abc')", "0"},
      {"POSITION('l' IN 'héllo')", "3"},
      {"POS(Name, 'abc')", "0"},
      {"SUBSTRING('abcdef', 3)", "cdef"},
      {"SUBSTRING('abcdef' FROM 2 FOR 3)", "bcd"},
      {"SUBSTRING('abc', 0, 2)", "ab"},
      {"SUBSTRING('abc', 2, 10)", "bc"},
      {"SUBSTRING('héllo', 2, 3)", "éll"},
      {"SUBSTRING('abc', 5)", "NULL"},
      {"SUBSTRING(Name, 1, 2)", "NULL"},
      {"'ab' || 'cd'", "abcd"},
      {"'ab' + 'cd' + 'ef'", "abcdef"},
      {"1 || 'x'", "1x"},
      {"'ab' || Name", "NULL"},
      {"UPPER(SUBSTRING('abcdef', 2, 2))", "BC"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Text(text), expected) << text;
}

// A wide value maps each character alone and keeps its length, as the size
// declared for its column holds it; an ANSI value takes the full mapping.
TEST(ExprWideCaseTest, UpperAndLowerOfAWideValueKeepItsLength) {
  ExprTestCursor cursor;
  cursor.AddField("Wide", kAdvWideVarchar, 6);
  cursor.Finish();
  // The full mapping would turn straße into STRASSE, 7 characters in a column of 6, so ß stays as
  // it is. In the same way İ becomes one plain i, not an i followed by a combining dot.
  const std::tuple<const char*, std::u16string, std::u16string> cases[] = {
      {"UPPER(Wide)", u"straße", u"STRAßE"},
      {"LOWER(Wide)", u"STRAßE", u"straße"},
      {"UPPER(Wide)", u"İstan", u"İSTAN"},
      {"LOWER(Wide)", u"İstan", u"istan"},
  };
  for (const auto& [text, stored, expected] : cases) {
    TQBXVariant value;
    value.SetAsWideString(stored);
    cursor.Set("Wide", &value);
    // Each row parses into a new expression, while the cursor is shared and its single field is
    // overwritten by Set.
    TQBXExpression expression;
    expression.BindToCursor(&cursor);
    TQBXLexer lexer(text, nullptr);
    ASSERT_TRUE(lexer.NextStatement());
    expression.ParseValueExpression(lexer);
    expression.SetRecordBuffer(cursor.RecordBuffer);
    const TQBXVariant& result = expression.Evaluate(true);
    EXPECT_TRUE(result.IsWide()) << text;
    EXPECT_EQ(result.GetAsWideString(), expected) << text;
    // The size comes from the column and not from the value: İstan has 5 characters and the answer
    // is still 6.
    EXPECT_EQ(expression.GetDataSize(), 6) << text;  // the column's declared characters
  }
}

// Kills is never set, so the start position is NULL. Unlike a NULL text, which makes the result
// NULL, a NULL start is an error.
TEST_F(ExprFunctionTest, SubstringWithNullStartRaisesTheNullError) {
  cursor_.SetText("Name", "abc");
  EXPECT_EQ(Raised([&] { Value("SUBSTRING('abc', Kills)"); }).code, 30016);
}

// A cast fixes the type of its result even when the value is NULL, so callers can rely on the type
// without looking at the value. ISNULL has two forms: with two operands it replaces a NULL, with
// one it answers TRUE or FALSE.
TEST_F(ExprFunctionTest, CastAndIsNull) {
  TQBXVariant& cast = Value("CAST('12' AS INTEGER)");
  EXPECT_EQ(cast.DataType(), kBaseInt32);
  EXPECT_EQ(cast.GetAsInteger(), 12);
  TQBXVariant& cast_null = Value("CAST(NULL AS INTEGER)");
  EXPECT_TRUE(cast_null.IsNull());
  EXPECT_EQ(cast_null.DataType(), kBaseInt32);
  EXPECT_EQ(expression_.GetDataType(), kAdvInteger);
  EXPECT_EQ(Text("CAST(2.5 AS VARCHAR)"), "2.5");

  // Name is a NULL text; both types are scalar, so 0 becomes the text 0.
  TQBXVariant& replaced = Value("ISNULL(Name, 0)");
  // The result keeps the type of the first operand, so the integer 0 is converted to text and does
  // not turn the result into an integer.
  EXPECT_EQ(replaced.DataType(), kBaseString);
  EXPECT_EQ(ValueText(replaced), "0");
  EXPECT_EQ(Text("ISNULL(Name)"), "TRUE");
  // With a value in Name the replacement is ignored, and the one-operand form changes its answer
  // too.
  cursor_.SetText("Name", "Zed");
  EXPECT_EQ(Text("ISNULL(Name, 0)"), "Zed");
  EXPECT_EQ(Text("ISNULL(Name)"), "FALSE");
}

TEST_F(ExprFunctionTest, IsNullWithTypesThatDoNotFitRaises11600) {
  // The node is built by hand to pair an integer with a BLOB. The constant has a type but no
  // value, so it is NULL and the replacement is really needed.
  auto node = std::make_unique<TQBXExprNodeIsNullFunction>(
      std::make_unique<TQBXExprNodeConst>(kBaseInt32),
      std::make_unique<TQBXExprNodeBLOBFunction>("QUJD", false));
  EXPECT_EQ(Raised([&] { node->Evaluate(); }).message,
            "Types mismatches in SQL function ISNULL: 7, 31 - Native error: 11600");
}

TEST_F(ExprFunctionTest, ToBlobDecodesHexAndBase64) {
  // All three spellings must give the same three bytes. The row without a second argument shows
  // that Base64 is the default, as it reads the same text as MIME64.
  for (const char* text : {"TOBLOB('414243', HEX)", "TOBLOB('QUJD')", "TOBLOB('QUJD', MIME64)"}) {
    TQBXVariant& blob = Value(text);
    ASSERT_EQ(blob.DataType(), kBaseBlob) << text;
    // This has to stop the test on failure, because the next line reads exactly three bytes from
    // the value.
    ASSERT_EQ(blob.DataSize(), 3) << text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.Data()), 3), "ABC") << text;
  }
}

// The parts named in the format decide the type: only date parts give a date, only time parts a
// time of day, and both together a date with time.
TEST_F(ExprFunctionTest, ToDateGivesDateTimeOrDateTimeOfDay) {
  TQBXVariant& date = Value("TODATE('12.05.2024', 'DD.MM.YYYY')");
  EXPECT_EQ(date.DataType(), kBaseDate);
  // The order of the parts comes from the format, so 12.05 under DD.MM is 12 May and not 5
  // December.
  EXPECT_EQ(date.GetAsDateTime(), EncodeDate(2024, 5, 12));
  TQBXVariant& time = Value("TODATE('13:45', 'HH24:NN')");
  EXPECT_EQ(time.DataType(), kBaseTime);
  EXPECT_EQ(time.GetAsTime(), EncodeTime(13, 45, 0, 0));
  TQBXVariant& both = Value("TODATE('12.05.2024 13:45', 'DD.MM.YYYY HH24:NN')");
  EXPECT_EQ(both.DataType(), kBaseDateTime);
  // Reading with one format and writing with another shows that day, month, hour and minute each
  // land in their own part.
  EXPECT_EQ(Text("TOSTRING(TODATE('12.05.2024 13:45', 'DD.MM.YYYY HH24:NN'), 'YYYY-MM-DD HH24.NN')"),
            "2024-05-12 13.45");
  // A NULL text passes through both functions as NULL and raises nothing.
  EXPECT_EQ(Text("TOSTRING(TODATE(Name, 'DD.MM.YYYY'), 'YYYY')"), "NULL");
}

TEST_F(ExprFunctionTest, CurrentDateAndTimeHaveTheirTypes) {
  EXPECT_EQ(Value("NOW").DataType(), kBaseDateTime);
  EXPECT_EQ(Value("SYSDATE").DataType(), kBaseDateTime);
  EXPECT_EQ(Value("CURRENT_TIMESTAMP").DataType(), kBaseDateTime);
  EXPECT_EQ(Value("CURRENT_DATE").DataType(), kBaseDate);
  EXPECT_EQ(Value("CURRENT_TIME").DataType(), kBaseTime);
  const TDateTime today = Value("CURRENT_DATE").GetAsDateTime();
  // The clock's value cannot be fixed in a test, so this only asks for a day after 1 January 2020.
  // A machine whose clock is set earlier fails here.
  EXPECT_GT(today, EncodeDate(2020, 1, 1));
}

// Expected parts computed with Python's datetime: quarter (month-1)//3+1,
// WEEKDAY isoweekday()%7+1 (Sunday 1), DAYOFWEEK isoweekday() (Monday 1),
// and strftime("%A") / strftime("%B").
struct DatePartCase {
  int year, month, day, hour, minute, second, msec;
  // The two day numbers describe the same day with a different start of the week: Sunday
  // 2023-01-01 has weekday 1 and day_of_week 7.
  int quarter, weekday, day_of_week;
  const char* day_name;
  const char* month_name;
};

TEST(ExprDatePartTest, PartsMatchPythonDatetime) {
  // The rows take in the first day of year 1 and the last millisecond of 9999, the leap day of
  // 2000, and the end of February in 1900, which was not a leap year.
  const DatePartCase cases[] = {
      {1, 1, 1, 0, 0, 0, 0, 1, 2, 1, "Monday", "January"},
      {1899, 12, 30, 0, 0, 0, 0, 4, 7, 6, "Saturday", "December"},
      {1900, 2, 28, 23, 59, 59, 999, 1, 4, 3, "Wednesday", "February"},
      {1970, 1, 1, 0, 0, 0, 1, 1, 5, 4, "Thursday", "January"},
      {2000, 2, 29, 12, 0, 0, 0, 1, 3, 2, "Tuesday", "February"},
      {2024, 5, 12, 13, 45, 30, 250, 2, 1, 7, "Sunday", "May"},
      {2024, 12, 31, 6, 7, 8, 9, 4, 3, 2, "Tuesday", "December"},
      {9999, 12, 31, 23, 59, 59, 999, 4, 6, 5, "Friday", "December"},
      {1600, 3, 1, 1, 2, 3, 4, 1, 4, 3, "Wednesday", "March"},
      {2023, 1, 1, 0, 0, 0, 0, 1, 1, 7, "Sunday", "January"},
  };
  // Builds the function node directly from its operation code with one constant operand, so these
  // checks depend on neither the parser nor a cursor.
  auto part = [](std::uint8_t op, const DatePartCase& c) {
    auto moment = std::make_unique<TQBXExprNodeConst>(kBaseDateTime);
    TimeStampRec stamp;
    stamp.date = CalendarToDayNumber({c.year, c.month, c.day});
    // The time part is milliseconds since midnight: 13:45:30.250 gives ((13 * 60 + 45) * 60 + 30)
    // * 1000 + 250 = 49530250.
    stamp.time = ((c.hour * 60 + c.minute) * 60 + c.second) * 1000 + c.msec;
    moment->Value().SetAsTimeStampRec(stamp);
    TQBXExprNodeDateFunction node(op);
    // The node takes over the operand, so its value has to be set before this move.
    node.AddOperand(std::move(moment));
    return ValueText(node.Evaluate());
  };
  for (const DatePartCase& c : cases) {
    const std::string at = std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                           std::to_string(c.day);
    EXPECT_EQ(part(kOpYear, c), std::to_string(c.year)) << at;
    EXPECT_EQ(part(kOpQuarter, c), std::to_string(c.quarter)) << at;
    EXPECT_EQ(part(kOpMonth, c), std::to_string(c.month)) << at;
    EXPECT_EQ(part(kOpDay, c), std::to_string(c.day)) << at;
    EXPECT_EQ(part(kOpWeekDay, c), std::to_string(c.weekday)) << at;
    EXPECT_EQ(part(kOpDayOfWeek, c), std::to_string(c.day_of_week)) << at;
    EXPECT_EQ(part(kOpDayName, c), c.day_name) << at;
    EXPECT_EQ(part(kOpMonthName, c), c.month_name) << at;
    EXPECT_EQ(part(kOpHour, c), std::to_string(c.hour)) << at;
    EXPECT_EQ(part(kOpMinute, c), std::to_string(c.minute)) << at;
    EXPECT_EQ(part(kOpSecond, c), std::to_string(c.second)) << at;
    EXPECT_EQ(part(kOpMSecond, c), std::to_string(c.msec)) << at;
  }
}

TEST(ExprDatePartTest, NullGivesNullOfTheDataTypeAndMissingOperandRaises) {
  TQBXExprNodeDateFunction year(kOpYear);
  // The error for a missing operand must be checked first, since the same node is given its
  // operand below.
  EXPECT_EQ(Raised([&] { year.Evaluate(); }).message,
            "Argument expected in SQL function YEAR - Native error: 11606");
  year.AddOperand(std::make_unique<TQBXExprNodeConst>(kBaseDate));
  EXPECT_TRUE(year.Evaluate().IsNull());
  // The type stays that of the year number although the operand is a NULL date.
  EXPECT_EQ(year.Evaluate().DataType(), kBaseUInt16);
  EXPECT_EQ(year.GetDataType(), kAdvWord);
  TQBXExprNodeDateFunction day_name(kOpDayName);
  EXPECT_EQ(day_name.GetDataType(), kAdvVarchar);
  // Nine characters are enough for Wednesday, the longest English day name.
  EXPECT_EQ(day_name.GetDataSize(), 9);
  // The constructor accepts an operation that is no date function. The error comes only when the
  // node is used, with one code for evaluating and another for asking the type.
  TQBXExprNodeDateFunction unknown(kOpSum);
  EXPECT_EQ(Raised([&] { unknown.Evaluate(); }).code, 30130);
  EXPECT_EQ(Raised([&] { unknown.GetDataType(); }).code, 30287);
}

// Sizes come from the declarations and constants in the tree, so they are right even though Name
// is NULL: 20 for Name, 20 + 3 = 23 with 'abc' joined on, and 10 for the ten characters of the
// date format.
TEST_F(ExprFunctionTest, FunctionDataTypesAndSizes) {
  Value("LENGTH(Name)");
  EXPECT_EQ(expression_.GetDataType(), kAdvInteger);
  Value("UPPER(Name)");
  EXPECT_EQ(expression_.GetDataType(), kAdvVarchar);
  EXPECT_EQ(expression_.GetDataSize(), 20);
  Value("Name || 'abc'");
  EXPECT_EQ(expression_.GetDataSize(), 23);
  Value("TOSTRING(NOW, 'YYYY-MM-DD')");
  EXPECT_EQ(expression_.GetDataType(), kAdvVarchar);
  EXPECT_EQ(expression_.GetDataSize(), 10);
}

// A table whose autoincrement field "Id" last handed out 41.
class FakeAutoIncTable : public TQBXAutoIncTable {
 public:
  // Answering kAdvNone is how a table says that it has no such field, and the parser turns that
  // into the "not found" error tested below.
  AdvancedFieldType FieldType(const std::string& name) override {
    return name == "Id" ? kAdvAutoIncInteger : kAdvNone;
  }
  std::int64_t LastAutoIncValue(const std::string&) override { return 41; }
};

TEST(ExprLastAutoIncTest, ReadsTheTablesLastValue) {
  // Keeps a copy of each setup the expression passes to the factory, so the test can see which
  // tables were asked for and how.
  std::vector<TQBXAutoIncSetup> opened;
  TQBXExpression expression;
  expression.DatabaseName = "Db";
  expression.AutoIncTableFactory = [&](const TQBXAutoIncSetup& setup) {
    opened.push_back(setup);
    return std::make_unique<FakeAutoIncTable>();
  };
  auto parse = [&](const char* text) {
    // The lexer ends with this call, so a later Evaluate has to work from the parsed tree alone.
    TQBXLexer lexer(text, nullptr);
    EXPECT_TRUE(lexer.NextStatement());
    expression.ParseValueExpression(lexer);
  };
  parse("LASTAUTOINC(Players, Id) + 1");
  EXPECT_EQ(ValueText(expression.Evaluate(true)), "42");
  // Parsing and evaluating together open the table just once. The check also guards the index
  // reads that follow.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].TableName, "Players");
  EXPECT_EQ(opened[0].DatabaseName, "Db");
  EXPECT_FALSE(opened[0].InMemory);
  parse("LASTAUTOINC(MEMORY [Players], Id)");
  EXPECT_EQ(expression.Evaluate(true).DataType(), kBaseInt32);
  EXPECT_EQ(expression.GetDataType(), kAdvAutoIncInteger);
  // The second parse opened a table of its own, and the word MEMORY before the name is what sets
  // this flag.
  EXPECT_TRUE(opened[1].InMemory);

  // All four errors come out of parsing, before anything is evaluated. Columns count from 1: in
  // the second text LASTAUTOINC fills columns 1 to 11 and the space is 12, so Players is found at
  // 13.
  const std::pair<const char*, const char*> errors[] = {
      {"LASTAUTOINC(Players, Nope)", "Field 'Nope' not found - Native error: 30337"},
      {"LASTAUTOINC Players", "Token '(' expected, but 'Players' found at line 1, column 13 - "
                              "Native error: 30086"},
      {"LASTAUTOINC(Players Id)", "Token ',' expected, but 'Id' found at line 1, column 21 - "
                                  "Native error: 30334"},
      {"LASTAUTOINC(Players, Id x)", "Token ')' expected, but 'x' found at line 1, column 25 - "
                                     "Native error: 30089"},
  };
  for (const auto& [text, message] : errors) {
    // The init capture gives the lambda an ordinary variable, because a structured binding cannot
    // be captured before C++20.
    EXPECT_EQ(Raised([&, text = text] { parse(text); }).message, message) << text;
  }
}

TEST(ExprHelpersTest, FieldListsAndSqlTypeNames) {
  std::vector<std::string> list;
  SplitFieldList(list, " name ; Kills;ratio ");
  // Items are split at semicolons, trimmed and put in upper case.
  EXPECT_EQ(list, (std::vector<std::string>{"NAME", "KILLS", "RATIO"}));
  SplitFieldList(list, "");
  // The list is cleared first, so an empty text leaves nothing of the earlier items.
  EXPECT_TRUE(list.empty());
  std::size_t position = 0;
  EXPECT_EQ(ExtractFieldListItem("a ; b", position), "a");
  // The position is moved past the separator, ready for the next call: in "a ; b" the semicolon is
  // at index 2, so it becomes 3. The item is trimmed but, unlike in SplitFieldList, keeps its
  // case.
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(ExtractFieldListItem("a ; b", position), "b");

  EXPECT_EQ(FindAdvancedTypeBySQLName("varchar"), kAdvVarchar);
  EXPECT_EQ(FindAdvancedTypeBySQLName("INTEGER"), kAdvInteger);
  EXPECT_EQ(FindAdvancedTypeBySQLName("nonsense"), kAdvNone);
  // Finding a type by name and naming it again need not give the same word: varchar finds
  // kAdvVarchar, whose own name is STRING. An unknown type gives an empty name and no error.
  EXPECT_EQ(GetSQLNameOfAdvancedType(kAdvVarchar), "STRING");
  EXPECT_EQ(GetSQLNameOfAdvancedType(0), "");
}

}  // namespace
}  // namespace qbx
