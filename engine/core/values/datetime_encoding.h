// The host's date and time encoding: proleptic Gregorian calendar dates and
// times of day against the host date-time (days since 1899-12-30, fraction
// = time of day; before 1899-12-30 the whole days count down while the
// fraction still counts the time of day up).
#pragma once

#include <cstdint>

#include "engine/core/values/field_types.h"

namespace qbx {

struct CalendarDate {
  int year = 1;   // 1..9999
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int msec = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Day number (0001-01-01 = 1) of a valid date, and back.
std::int32_t CalendarToDayNumber(const CalendarDate& date);
CalendarDate DayNumberToCalendar(std::int32_t day);

// Raises EConvertError "Invalid argument to date encode" for a date outside
// 0001-01-01..9999-12-31 or not in the calendar.
TDateTime EncodeDate(int year, int month, int day);
// Raises EConvertError "Invalid argument to time encode" unless hour < 24,
// minute < 60, second < 60 and msec < 1000.
TDateTime EncodeTime(int hour, int minute, int second, int msec);
// Combines a date and a time of day by the host's sign rule.
TDateTime CombineDateTime(TDateTime date, TDateTime time);
// Decodes value; a value whose date leaves 1..9999 raises ERangeError.
CalendarDate DecodeDate(TDateTime value);
TimeOfDay DecodeTime(TDateTime value);
// Sunday 1 .. Saturday 7.
int DayOfWeek(TDateTime value);

}  // namespace qbx
