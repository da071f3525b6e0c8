// The local broken-down time and the system clock.
#include "platform/clock.h"

#include <cstdio>
#include <ctime>

namespace platform {

// Uses the process's time zone. When localtime_r fails, the result keeps the given seconds beside
// TickTime's defaults, so the date reads 1970-01-01 00:00:00.
TickTime Clock::ToLocal(std::int64_t seconds) const {
  TickTime result;
  result.seconds = seconds;
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (::localtime_r(&time, &local) == nullptr) return result;
  // tm_year counts from 1900 and tm_mon from 0: September 2001 arrives as 101 and 8 and leaves as
  // 2001 and 9.
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  result.second = local.tm_sec;
  result.weekday = local.tm_wday;
  return result;
}

std::int64_t SystemClock::Now() const { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string FormatFixedTime(const TickTime& time) {
  static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* weekday = time.weekday >= 0 && time.weekday < 7 ? kWeekdays[time.weekday] : "???";
  const char* month = time.month >= 1 && time.month <= 12 ? kMonths[time.month - 1] : "???";
  // The usual form takes 24 characters and a terminator.
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", weekday, month, time.day,
                time.hour, time.minute, time.second, time.year);
  return text;
}

}  // namespace platform
