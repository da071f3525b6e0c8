// The host's date-time (days since 1899-12-30, the fraction the time of day)
// and its record forms: a date as its day number counted from 0001-01-01
// (day 1), a time as milliseconds of the day, a date-time as milliseconds
// since the start of day 0, and the SQL time stamp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/format_settings.h"

namespace host {

using TDateTime = double;

inline constexpr std::int32_t kDateDelta = 693594;  // day number of 1899-12-30
inline constexpr std::int32_t kMSecsPerDay = 86400000;

struct TSQLTimeStamp {
  std::int16_t Year = 0;
  std::uint16_t Month = 0;
  std::uint16_t Day = 0;
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
  std::uint32_t Fractions = 0;  // milliseconds
};

// Null when the date does not exist.
std::optional<TDateTime> EncodeDate(int year, int month, int day);
// Null when a part is out of range.
std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int millisecond);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);

std::int32_t DateTimeToDateNumber(TDateTime value);   // whole days + 693594
TDateTime DateNumberToDateTime(std::int32_t day_number);
std::int32_t DateTimeToTimeMSecs(TDateTime value);    // rounded milliseconds of the day
TDateTime TimeMSecsToDateTime(std::int32_t msecs);
TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value);
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& stamp);

// Text of the date, time or both, in the settings' short date and long time
// patterns (a date-time leaves out a midnight time).
std::string DateToText(TDateTime value, const platform::FormatSettings& settings);
std::string TimeToText(TDateTime value, const platform::FormatSettings& settings);
std::string DateTimeToText(TDateTime value, const platform::FormatSettings& settings);
// Reads "M/d/yyyy", "h:nn[:ss] [AM|PM]" or both (date first), with the
// settings' separators; null when the text is neither.
std::optional<TDateTime> TextToDateTime(std::string_view text,
                                        const platform::FormatSettings& settings);

}  // namespace host
