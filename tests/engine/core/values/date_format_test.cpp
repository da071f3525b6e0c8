// Date formats: tokenizing, formatting, parsing, the maximum length and the
// calendar functions.
#include "engine/core/values/date_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/base/runtime_errors.h"
#include "engine/core/values/datetime_encoding.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;

// Flattens the token list to "kind:text|" per token, so one string comparison checks kind, text,
// order and count together. "MMDD" becomes "6:MM|10:DD|".
std::string Describe(const TDateFormater& f) {
  std::string s;
  for (const TDateFormatToken& t : f.Tokens()) s += std::to_string(t.kind) + ":" + t.text + "|";
  return s;
}

// The date and time fields all have different values, so a swapped pair shows up. Hour 14 tells
// the 12-hour forms from the 24-hour ones, and the one-digit fields show whether a token pads with
// a zero.
TDateTime Sample() {
  // Sunday 2009-04-05 14:07:03.045.
  return CombineDateTime(EncodeDate(2009, 4, 5), EncodeTime(14, 7, 3, 45));
}

// The cases fix these rules: the longest token wins (HH24 before HH), tokens need no separator,
// and a token's text keeps the case it was written in. Quotes are dropped, an unclosed quote runs
// to the end of the format, and neighbouring literals stay separate tokens. "MI" is no token, so
// it splits into M and a literal I.
TEST(DateFormat, Tokenizing) {
  struct Case { const char* format; const char* tokens; };
  const Case cases[] = {
      {"DD.MM.YYYY", "10:DD|28:.|6:MM|28:.|0:YYYY|"},
      {"Mon DD", "5:Mon|28: |10:DD|"},
      {"'Day is' DD", "28:Day is|28: |10:DD|"},
      {"HH24MI", "16:HH24|7:M|28:I|"},
      {"''", "28:|"},
      {"MONTH", "4:MONTH|"},
      {"MMDD", "6:MM|10:DD|"},
      {"\"it's\" YY", "28:it's|28: |1:YY|"},
      {"'open", "28:open|"},
      {"hh12 ampm", "15:hh12|28: |27:ampm|"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(TDateFormater(c.format)), c.tokens) << c.format;
  EXPECT_EQ(TDateFormater::FindToken("hh24"), 16);
  EXPECT_EQ(TDateFormater::FindToken("X"), kDateFormatLiteral);
}

// DW counts from Monday, so Sunday is 7. DDD is 31 + 28 + 31 + 5 = 95, and April falls in quarter
// 2. One-letter tokens print without padding.
TEST(DateFormat, Formatting) {
  struct Case { const char* format; const char* text; };
  const Case cases[] = {
      {"YYYY-MM-DD HH24:NN:SS.ZZZ", "2009-04-05 14:07:03.045"},
      {"HH12 AMPM", "02 PM"},
      {"RM", "IV"},
      {"Q", "2"},
      {"DW", "7"},
      {"DDD", "95"},
      {"DAY, D MONTH YEAR", "Sunday, 5 April 2009"},
      {"DY MON YY", "Sun Apr 09"},
      {"H:N:S Z", "2:7:3 45"},
      {"H24", "14"},
  };
  for (const Case& c : cases) EXPECT_EQ(TDateFormater(c.format).DateTimeToText(Sample()), c.text) << c.format;
}

// Hours 0 and 12 both print as 12, so only AMPM tells them apart.
TEST(DateFormat, TwelveHourFormsShowTwelveAtNoonAndMidnight) {
  TDateTime midnight = EncodeDate(2009, 4, 5);
  TDateTime noon = CombineDateTime(midnight, EncodeTime(12, 0, 0, 0));
  TDateFormater f("HH12 H12 HH H AMPM");
  EXPECT_EQ(f.DateTimeToText(midnight), "12 12 12 12 AM");
  EXPECT_EQ(f.DateTimeToText(noon), "12 12 12 12 PM");
}

// Parts the format lacks fall back to 1899-12-30, the zero day of TDateTime. Without a year token,
// month and day are dropped too, as "MM/DD" shows.
TEST(DateFormat, Parsing) {
  struct Case { const char* format; const char* text; int y, m, d, h, n; };
  const Case cases[] = {
      {"DD.MM.YYYY", "05.04.2009", 2009, 4, 5, 0, 0},
      {"YY.MM.DD", "09.04.05", 2009, 4, 5, 0, 0},
      {"YY.MM.DD", "45.04.05", 1945, 4, 5, 0, 0},
      {"DD.RM.YYYY", "05.IX.2009", 2009, 9, 5, 0, 0},
      {"HH24:NN", "12:30", 1899, 12, 30, 12, 30},
      {"MM/DD", "04/05", 1899, 12, 30, 0, 0},
      {"D.M.YYYY", "5.4.2009", 2009, 4, 5, 0, 0},
      {"HH AMPM", "12 AM", 1899, 12, 30, 0, 0},
      {"HH AMPM", "12 PM", 1899, 12, 30, 12, 0},
      {"HH AMPM", "01 pm", 1899, 12, 30, 13, 0},
      {"HH:NN AMPM", "11:59 AM", 1899, 12, 30, 11, 59},
      {"DAY DD.MM.YYYY", "Sun 05.04.2009", 2009, 4, 5, 0, 0},
  };
  for (const Case& c : cases) {
    TDateTime expected = CombineDateTime(EncodeDate(c.y, c.m, c.d), EncodeTime(c.h, c.n, 0, 0));
    EXPECT_DOUBLE_EQ(TDateFormater(c.format).TextToDateTime(c.text), expected)
        << c.format << " / " << c.text;
  }
  // A time alone is a fraction of a day: 12:30 is 12.5 of 24 hours.
  EXPECT_DOUBLE_EQ(TDateFormater("HH24:NN").TextToDateTime("12:30"), 12.5 / 24);
}

TEST(DateFormat, ParsingFailures) {
  auto e = Raised([] { TDateFormater("HH AMPM").TextToDateTime("10 xx"); });
  EXPECT_EQ(e.code, 30129);
  EXPECT_EQ(e.message, "AM/PM word expected, but 'XX' found - Native error: 30129");
  EXPECT_THROW(TDateFormater("DD.MM.YYYY").TextToDateTime("05.13.2009"), EConvertError);
  EXPECT_THROW(TDateFormater("DD.MM.YYYY").TextToDateTime("xx.04.2009"), EConvertError);
  EXPECT_THROW(TDateFormater("HH24").TextToDateTime("24"), EConvertError);
  // The numeral must be in its standard form: four is IV, so IIII is refused.
  EXPECT_THROW(TDateFormater("DD.RM.YYYY").TextToDateTime("05.IIII.2009"), EConvertError);
}

TEST(DateFormat, MaximumLength) {
  EXPECT_EQ(TDateFormater("DD.MM.YYYY").GetMaxLength(), 10);
  // An upper bound, not an exact width: Wednesday and September would need only 28 characters.
  EXPECT_EQ(TDateFormater("DAY, DD MONTH YYYY").GetMaxLength(), 31);
}

TEST(DateFormat, CalendarFunctions) {
  TDateTime sunday = Sample();
  EXPECT_EQ(DayOfWeekMondayFirst(sunday), 7);
  EXPECT_EQ(DayOfWeekSundayFirst(sunday), 1);
  EXPECT_EQ(DayOfYear(EncodeDate(2008, 12, 31)), 366);
  EXPECT_EQ(DayOfYear(EncodeDate(2009, 1, 1)), 1);
  // This moment is stored as -5.25. The day must come from truncating to -5; rounding down to -6
  // would give day 358.
  EXPECT_EQ(DayOfYear(CombineDateTime(EncodeDate(1899, 12, 25), EncodeTime(6, 0, 0, 0))), 359);
  EXPECT_EQ(YearOfDate(sunday), 2009);
  EXPECT_EQ(MonthOfDate(sunday), 4);
  EXPECT_EQ(HourOfDate(sunday), 14);
  EXPECT_EQ(StartOfYear(sunday), EncodeDate(2009, 1, 1));
  // The name arrays start at index 0, while the day and month functions count from 1.
  EXPECT_EQ(DayNames[0], "Sunday");
  EXPECT_EQ(MonthNames[11], "December");
}

}  // namespace
}  // namespace qbx
