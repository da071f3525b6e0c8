// Wall-clock time for the supervision, which is handed its Clock: the entry
// point gives it the system clock, tests a clock they set.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// Local broken-down time beside the seconds since 1970 it came from.
struct TickTime {
  std::int64_t seconds = 0;  // seconds since 1970-01-01 00:00:00 UTC
  int year = 1970;           // four-digit year
  int month = 1;             // 1..12
  int day = 1;               // 1..31
  int hour = 0;              // 0..23
  int minute = 0;
  int second = 0;
  int weekday = 4;           // 0 = Sunday .. 6 = Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970 now.
  virtual std::int64_t Now() const = 0;
  // The local broken-down form of seconds.
  virtual TickTime ToLocal(std::int64_t seconds) const;
};

// The system clock (time(nullptr), localtime_r).
class SystemClock : public Clock {
 public:
  std::int64_t Now() const override;
};

// "Sun Sep 09 01:46:40 2001": three-letter weekday and month, two-digit day,
// hh:mm:ss and the four-digit year, single blanks, no line feed.
std::string FormatFixedTime(const TickTime& time);

}  // namespace platform
