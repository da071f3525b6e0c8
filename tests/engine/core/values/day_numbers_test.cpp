// Day numbers, milliseconds and date-times against the host's date-time,
// with Python's date.toordinal() as the outside oracle for day numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/base/runtime_errors.h"
#include "engine/core/values/datetime_encoding.h"
#include "engine/core/values/day_numbers.h"
#include "engine/core/values/field_types.h"
#include "tests/support/required_tool.h"

namespace qbx {
namespace {

struct DateCase {
  int year, month, day;
  std::int32_t ordinal;
};

// Asks /usr/bin/python3 for date(y, m, d).toordinal() of each date.
std::vector<std::int32_t> PythonOrdinals(const std::vector<CalendarDate>& dates) {
  std::ostringstream script;
  // The line break is needed because Python does not accept a for statement on the same line as
  // the import. The double quotes carry it through the shell.
  script << "/usr/bin/python3 -c \"import datetime\nfor y,m,d in [";
  for (const CalendarDate& d : dates) script << "(" << d.year << "," << d.month << "," << d.day << "),";
  script << "]: print(datetime.date(y,m,d).toordinal())\"";
  std::vector<std::int32_t> out;
  FILE* pipe = popen(script.str().c_str(), "r");
  // A failed popen gives an empty list. So does a missing interpreter, because then the shell
  // starts but nothing reaches the pipe.
  if (pipe == nullptr) return out;
  long value = 0;
  while (std::fscanf(pipe, "%ld", &value) == 1) out.push_back(static_cast<std::int32_t>(value));
  pclose(pipe);
  return out;
}

// The fixed dates sit on the edges of the calendar rules: 1900 is no leap year, 2000 is one, and
// years 1 and 9999 are the limits of Python's date type. Python extends the Gregorian calendar
// backwards, so 1582 has no gap.
TEST(DayNumbers, MatchPythonOrdinals) {
  std::vector<CalendarDate> dates = {{1, 1, 1},     {1899, 12, 30}, {1900, 2, 28}, {1900, 3, 1},
                                     {2000, 2, 29}, {2009, 4, 5},   {1582, 10, 15}, {9999, 12, 31},
                                     {1600, 12, 31}, {1970, 1, 1}};
  std::mt19937 random(20261213);
  for (int i = 0; i < 300; ++i) {
    int year = std::uniform_int_distribution<int>(1, 9999)(random);
    int month = std::uniform_int_distribution<int>(1, 12)(random);
    // The upper bound depends on year and month, since Python would stop with an error at a date
    // such as 30 February and print no more numbers.
    int day = std::uniform_int_distribution<int>(1, DaysInMonth(year, month))(random);
    dates.push_back({year, month, day});
  }
  std::vector<std::int32_t> ordinals = PythonOrdinals(dates);
  TVN_REQUIRE_TOOL(!ordinals.empty(), "python3");
  // This has to be an ASSERT, because the loop below indexes ordinals with positions taken from
  // dates.
  ASSERT_EQ(ordinals.size(), dates.size());
  for (std::size_t i = 0; i < dates.size(); ++i) {
    const CalendarDate& d = dates[i];
    EXPECT_EQ(CalendarToDayNumber(d), ordinals[i]) << d.year << "-" << d.month << "-" << d.day;
    EXPECT_EQ(DateTimeToDateNumber(EncodeDate(d.year, d.month, d.day)), ordinals[i]);
    CalendarDate back = DayNumberToCalendar(ordinals[i]);
    // Packs a date into one number, such as 20090405, so a single check compares all three parts.
    EXPECT_EQ(back.year * 10000 + back.month * 100 + back.day, d.year * 10000 + d.month * 100 + d.day);
  }
}

// Day 693594 is 1899-12-30, where TDateTime is zero, so the two scales differ by that offset. A
// null date or time also converts to 0.0. For 10.75 only the fraction counts: 0.75 of 86400000 is
// 64800000.
TEST(DayNumbers, FixedPointsOfTheConversion) {
  EXPECT_EQ(DateTimeToDateNumber(0.0), 693594);
  EXPECT_EQ(CalendarToDayNumber({1, 1, 1}), 1);
  EXPECT_EQ(DateNumberToDateTime(kNullDateNumber), 0.0);
  EXPECT_EQ(DateNumberToDateTime(693594), 0.0);
  EXPECT_EQ(DateNumberToDateTime(693595), 1.0);
  EXPECT_EQ(TimeMSecsToDateTime(kNoTime), 0.0);
  EXPECT_EQ(TimeMSecsToDateTime(43200000), 0.5);
  EXPECT_EQ(DateTimeToTimeMSecs(0.5), 43200000);
  EXPECT_EQ(DateTimeToTimeMSecs(10.75), 64800000);
}

// The limit is 2147483647. Adding the offset 693594 to -3.0e9 still leaves it far below the lower
// limit.
TEST(DayNumbers, DayNumberOutsideInt32IsARangeError) {
  EXPECT_THROW(DateTimeToDateNumber(3.0e9), ERangeError);
  EXPECT_THROW(DateTimeToDateNumber(-3.0e9), ERangeError);
}

TEST(DayNumbers, TimeStampRecordRoundTrips) {
  TimeStampRec rec = DateTimeToTimeStampRec(1.5);
  EXPECT_EQ(rec.date, 693595);
  EXPECT_EQ(rec.time, 43200000);
  EXPECT_EQ(TimeStampRecToDateTime(rec), 1.5);
  // A missing half adds nothing: no time leaves the whole day 1.0, and no date leaves 21600000 /
  // 86400000 = 0.25.
  EXPECT_EQ(TimeStampRecToDateTime({693595, kNoTime}), 1.0);
  EXPECT_EQ(TimeStampRecToDateTime({kNullDateNumber, 21600000}), 0.25);
}

TEST(DayNumbers, TimesBeforeTheHostEpochKeepAPositiveTimeOfDay) {
  // -1.25 is 1899-12-29 06:00: the day counts down, the time of day up.
  TimeStampRec rec = DateTimeToTimeStampRec(-1.25);
  EXPECT_EQ(rec.date, 693593);
  EXPECT_EQ(rec.time, 21600000);
  EXPECT_EQ(DateTimeToTimeMSecs(-1.25), 21600000);
  EXPECT_EQ(TimeStampRecToDateTime(rec), -1.25);

  // Stored pairs sort in time order: 06:00 before 18:00 on the same day.
  TimeStampRec morning = DateTimeToTimeStampRec(-1.25);
  // As a plain number -1.75 is less than -1.25 although it is the later moment, so date-times
  // before day zero cannot be ordered by comparing the doubles.
  TimeStampRec evening = DateTimeToTimeStampRec(-1.75);
  EXPECT_EQ(morning.date, evening.date);
  EXPECT_LT(morning.time, evening.time);
  EXPECT_EQ(TimeStampRecToDateTime(evening), -1.75);

  for (double v : {-0.5, -2.999, -693593.5, -36522.123456, 12.25, 40000.00001}) {
    TimeStampRec r = DateTimeToTimeStampRec(v);
    EXPECT_GE(r.time, 0);
    EXPECT_LT(r.time, kMSecsPerDay);
    // The double itself is not compared with v, since the record holds whole milliseconds. The
    // fraction of -36522.123456 is 10666598.4 ms, so the 0.4 is lost.
    double back = TimeStampRecToDateTime(r);
    // Same moment: the whole day and the time of day agree to the millisecond.
    TimeStampRec again = DateTimeToTimeStampRec(back);
    EXPECT_EQ(again.date, r.date) << v;
    EXPECT_EQ(again.time, r.time) << v;
  }
}

TEST(DayNumbers, MillisecondsRoundHalfToEvenAndCarryIntoTheNextDay) {
  // 0.5 ms lies exactly half-way between 0 and 1 and rounds to even.
  EXPECT_EQ(DateTimeToTimeMSecs(0.5 / kMSecsPerDay), 0);
  // This lies less than 0.0001 ms before midnight, so the time rounds to 86400000. That is a full
  // day, which must carry into the date to keep the time below kMSecsPerDay.
  TimeStampRec rec = DateTimeToTimeStampRec(2.0 - 1e-12);
  EXPECT_EQ(rec.date, 693596);
  EXPECT_EQ(rec.time, 0);
}

}  // namespace
}  // namespace qbx
