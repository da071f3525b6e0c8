// Stored dates and times against the host's date-time (days since
// 1899-12-30, the fraction the time of day).
//
// A host value before 1899-12-30 counts its whole days down from 0 while its
// fraction still counts the time of day up (-1.25 is 1899-12-29 06:00). The
// stored form keeps the time of day as 0..86399999 ms for every date, so the
// stored pairs sort in time order and convert back to the same host value.
#include "engine/core/values/day_numbers.h"

#include <cmath>
#include <limits>

#include "engine/core/base/runtime_errors.h"
#include "engine/core/values/field_types.h"

namespace qbx {
namespace {

// Milliseconds of the time of day held in value's fraction, 0..86400000
// (86400000 when the fraction rounds up to the next midnight).
std::int64_t FractionMSecs(TDateTime value) {
  double whole = 0;
  double fraction = std::fabs(std::modf(value, &whole));
  // nearbyint rounds ties to even in the default rounding mode.
  return static_cast<std::int64_t>(std::nearbyint(fraction * kMSecsPerDay));
}

}  // namespace

TDateTime DateNumberToDateTime(std::int32_t day) {
  if (day == kNullDateNumber) return 0.0;
  return static_cast<double>(day) - kDateDelta;
}

std::int32_t DateTimeToDateNumber(TDateTime value) {
  if (!std::isfinite(value)) throw ERangeError();
  double day = std::trunc(value) + kDateDelta;
  if (day < std::numeric_limits<std::int32_t>::min() ||
      day > std::numeric_limits<std::int32_t>::max()) {
    throw ERangeError();
  }
  return static_cast<std::int32_t>(day);
}

TDateTime TimeMSecsToDateTime(std::int32_t msecs) {
  if (msecs == kNoTime) return 0.0;
  double whole = 0;
  return std::modf(static_cast<double>(msecs) / kMSecsPerDay, &whole);
}

std::int32_t DateTimeToTimeMSecs(TDateTime value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(FractionMSecs(value) % kMSecsPerDay);
}

TDateTime TimeStampRecToDateTime(const TimeStampRec& rec) {
  TDateTime days = DateNumberToDateTime(rec.date);
  if (rec.time == kNoTime) return days;
  TDateTime time = TimeMSecsToDateTime(rec.time);
  return days < 0 ? days - time : days + time;
}

TimeStampRec DateTimeToTimeStampRec(TDateTime value) {
  TimeStampRec rec;
  rec.date = DateTimeToDateNumber(value);
  std::int64_t msecs = FractionMSecs(value);
  if (msecs >= kMSecsPerDay) {
    // Rounded up to the next midnight: the stored form is in time order, so
    // the next day is always one day number up.
    if (rec.date == std::numeric_limits<std::int32_t>::max()) throw ERangeError();
    ++rec.date;
    msecs = 0;
  }
  rec.time = static_cast<std::int32_t>(msecs);
  return rec;
}

}  // namespace qbx
