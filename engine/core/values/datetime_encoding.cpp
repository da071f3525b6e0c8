// Calendar arithmetic of the host date encoding.
#include "engine/core/values/datetime_encoding.h"

#include <cmath>

#include "engine/core/base/runtime_errors.h"
#include "engine/core/values/day_numbers.h"
#include "platform/civil_date.h"

namespace qbx {
namespace {

constexpr std::int32_t kMaxDayNumber = 3652059;  // 9999-12-31

using platform::CivilFromDays;
using platform::DaysFromCivil;

// Day number of 1970-01-01.
constexpr std::int64_t kUnixEpochDayNumber = 719163;

}  // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

// A month outside 1..12 gives 0, so no day of 1 or more can fit into it.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// DaysFromCivil counts from 1970-01-01, so the offset moves that date from 0 to 719163. Nothing is
// checked here; EncodeDate validates its arguments before calling.
std::int32_t CalendarToDayNumber(const CalendarDate& date) {
  return static_cast<std::int32_t>(
      DaysFromCivil(date.year, static_cast<unsigned>(date.month), static_cast<unsigned>(date.day)) +
      kUnixEpochDayNumber);
}

CalendarDate DayNumberToCalendar(std::int32_t day) {
  std::int64_t y = 0;
  unsigned m = 0;
  unsigned d = 0;
  CivilFromDays(static_cast<std::int64_t>(day) - kUnixEpochDayNumber, y, m, d);
  return CalendarDate{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    throw EConvertError("Invalid argument to date encode");
  }
  return static_cast<double>(CalendarToDayNumber({year, month, day}) - kDateDelta);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
      msec < 0 || msec >= 1000) {
    throw EConvertError("Invalid argument to time encode");
  }
  // 06:00 is 21600000 ms and gives 0.25; the checks above keep the result below 1.
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMSecsPerDay;
}

// -1 and 0.25 give -1.25, which is 1899-12-29 06:00; adding would give -0.75, which decodes as
// 18:00 on day 0.
TDateTime CombineDateTime(TDateTime date, TDateTime time) {
  return date < 0 ? date - time : date + time;
}

// Works on the rounded record, so a time that rounds up to midnight moves the date on, in step
// with DecodeTime: 1.9999999999 decodes as day 2 at 00:00.
CalendarDate DecodeDate(TDateTime value) {
  TimeStampRec rec = DateTimeToTimeStampRec(value);
  if (rec.date < 1 || rec.date > kMaxDayNumber) throw ERangeError();
  return DayNumberToCalendar(rec.date);
}

TimeOfDay DecodeTime(TDateTime value) {
  std::int32_t ms = DateTimeToTimeStampRec(value).time;
  TimeOfDay t;
  t.hour = ms / 3600000;
  t.minute = ms / 60000 % 60;
  t.second = ms / 1000 % 60;
  t.msec = ms % 1000;
  return t;
}

// Day number 1 gives 2, a Monday. Adding 7 before the second % keeps the remainder in 0..6 for
// negative day numbers: -1 gives 6 and so Saturday.
int DayOfWeek(TDateTime value) {
  std::int32_t day = DateTimeToTimeStampRec(value).date;
  return static_cast<int>(((static_cast<std::int64_t>(day) % 7) + 7) % 7) + 1;
}

}  // namespace qbx
