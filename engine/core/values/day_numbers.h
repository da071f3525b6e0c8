// Day numbers (0001-01-01 = 1) and milliseconds of the day, the stored forms
// of dates and times, converted to and from host date-times.
#pragma once

#include <cstdint>

#include "engine/core/values/field_types.h"

namespace qbx {

TDateTime DateNumberToDateTime(std::int32_t day);       // null day number gives 0.0
// Raises the host range error when the day number leaves int32.
std::int32_t DateTimeToDateNumber(TDateTime value);
TDateTime TimeMSecsToDateTime(std::int32_t msecs);      // -1 gives 0.0
std::int32_t DateTimeToTimeMSecs(TDateTime value);      // fraction x 86400000, ties to even
TDateTime TimeStampRecToDateTime(const TimeStampRec& rec);
TimeStampRec DateTimeToTimeStampRec(TDateTime value);

}  // namespace qbx
