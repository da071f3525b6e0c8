/*
 * Converts between the date-time double, calendar parts, record numbers and text. Dates and times
 * are encoded apart, as whole days and as a fraction of a day, and then combined. Writing text
 * decodes the value and walks the tokens of a pattern; reading text collects the digit runs and
 * uses the date pattern's tokens to tell year, month and day apart. Parts out of range give an
 * empty optional, which TextToDateTime passes on, while SQLTimeStampToDateTime puts 0 in its
 * place.
 */
#include "dataset_base/date_time.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "platform/civil_date.h"

namespace host {

namespace {

using platform::DaysFromCivil;

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  platform::CivilFromDays(z, y, m, d);
  year = static_cast<int>(y);
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

// Negative, as 1899-12-30 lies 25569 days before 1970-01-01; subtracting it turns 1970-01-01 into
// 25569.
const std::int64_t kUnixEpochDay = DaysFromCivil(1899, 12, 30);  // day 0 of TDateTime, from 1970

// The month indexes the table, so it must already be 1 to 12; EncodeDate tests that first.
// February has 28 days in 1900 and 29 in 2000.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string Padded(int value, int width) {
  std::string text = std::to_string(value);
  while (static_cast<int>(text.size()) < width) text.insert(text.begin(), '0');
  return text;
}

// Runs of one pattern letter ("yyyy", "M", "nn") and the text between them.
std::vector<std::string> PatternTokens(std::string_view pattern) {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < pattern.size();) {
    // Must come before the letter runs, which would split AMPM into A, M, P and M and so print the
    // month twice.
    if (pattern.substr(i, 4) == "AMPM") {
      tokens.emplace_back("AMPM");
      i += 4;
      continue;
    }
    const char c = pattern[i];
    std::size_t j = i + 1;
    // Letters group without regard to case; any other character is a token by itself, so
    // "M/d/yyyy" gives M, /, d, /, yyyy.
    if (std::isalpha(static_cast<unsigned char>(c))) {
      while (j < pattern.size() && std::tolower(pattern[j]) == std::tolower(c)) ++j;
    }
    tokens.emplace_back(pattern.substr(i, j - i));
    i = j;
  }
  return tokens;
}

}  // namespace

std::optional<TDateTime> EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return static_cast<TDateTime>(DaysFromCivil(year, month, day) - kUnixEpochDay);
}

std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    return std::nullopt;
  }
  // The 1000.0 keeps the division from being an integer one: noon is 43200000 / 86400000 = 0.5.
  return ((hour * 3600 + minute * 60 + second) * 1000.0 + millisecond) / kMSecsPerDay;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  CivilFromDays(static_cast<std::int64_t>(std::floor(value)) + kUnixEpochDay, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
  // For example, 45296789 leaves 789 ms, then 45296 s leaves 56 s, then 754 minutes give 12:34.
  std::int32_t msecs = DateTimeToTimeMSecs(value);
  millisecond = msecs % 1000;
  msecs /= 1000;
  second = msecs % 60;
  msecs /= 60;
  minute = msecs % 60;
  hour = msecs / 60;
}

std::int32_t DateTimeToDateNumber(TDateTime value) {
  return static_cast<std::int32_t>(std::floor(value)) + kDateDelta;
}

TDateTime DateNumberToDateTime(std::int32_t day_number) {
  return static_cast<TDateTime>(day_number - kDateDelta);
}

std::int32_t DateTimeToTimeMSecs(TDateTime value) {
  // The sign is dropped, so -1.25 and 1.25 both read as 06:00.
  const double fraction = std::fabs(value - std::trunc(value));
  auto msecs = static_cast<std::int32_t>(std::llround(fraction * kMSecsPerDay));
  // A fraction just under 1 can round up to 86400000, which would decode as hour 24; it is held at
  // the last millisecond of the day instead.
  return msecs >= kMSecsPerDay ? kMSecsPerDay - 1 : msecs;
}

TDateTime TimeMSecsToDateTime(std::int32_t msecs) {
  return static_cast<TDateTime>(msecs) / kMSecsPerDay;
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime value) {
  int year, month, day, hour, minute, second, msec;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
  TSQLTimeStamp stamp;
  stamp.Year = static_cast<std::int16_t>(year);
  stamp.Month = static_cast<std::uint16_t>(month);
  stamp.Day = static_cast<std::uint16_t>(day);
  stamp.Hour = static_cast<std::uint16_t>(hour);
  stamp.Minute = static_cast<std::uint16_t>(minute);
  stamp.Second = static_cast<std::uint16_t>(second);
  stamp.Fractions = static_cast<std::uint32_t>(msec);
  return stamp;
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& stamp) {
  // A date that does not exist, such as the month 0 of a default stamp, counts as day 0, and a bad
  // time as midnight.
  const TDateTime date = EncodeDate(stamp.Year, stamp.Month, stamp.Day).value_or(0);
  const TDateTime time =
      EncodeTime(stamp.Hour, stamp.Minute, stamp.Second, static_cast<int>(stamp.Fractions))
          .value_or(0);
  // Before day 0 the time is subtracted, because DateTimeToTimeMSecs takes the size of the
  // fraction: day -1 at 06:00 becomes -1.25.
  return date >= 0 ? date + time : date - time;
}

namespace {

std::string FormatWithPattern(TDateTime value, std::string_view pattern,
                              const platform::FormatSettings& settings) {
  int year, month, day, hour, minute, second, msec;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
  const bool twelve_hour = pattern.find("AMPM") != std::string_view::npos;
  std::string text;
  for (const std::string& token : PatternTokens(pattern)) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(token[0])));
    const int width = static_cast<int>(token.size());
    if (token == "AMPM") {
      text += hour < 12 ? settings.time_am_string : settings.time_pm_string;
    } else if (c == 'y') {
      text += width <= 2 ? Padded(year % 100, 2) : Padded(year, 4);
    } else if (c == 'm') {
      text += Padded(month, width);
    } else if (c == 'd') {
      text += Padded(day, width);
    } else if (c == 'h') {
      int shown = hour;
      // Hours 0 and 12 show as 12, and hour 13 shows as 1.
      if (twelve_hour) shown = hour % 12 == 0 ? 12 : hour % 12;
      text += Padded(shown, width);
    } else if (c == 'n') {
      text += Padded(minute, width);
    } else if (c == 's') {
      text += Padded(second, width);
    } else if (c == 'z') {
      text += Padded(msec, width >= 3 ? 3 : 1);
    } else if (token == "/") {
      text += settings.date_separator;
    } else if (token == ":") {
      text += settings.time_separator;
    } else {
      text += token;
    }
  }
  return text;
}

// The digits runs of text, as numbers.
std::vector<int> Numbers(std::string_view text) {
  std::vector<int> numbers;
  for (std::size_t i = 0; i < text.size();) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    int value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      // Tested before another digit is added, so value never exceeds 1000009 and cannot overflow.
      // The empty list then fails the caller's count test.
      if (value > 100000) return {};
      value = value * 10 + (text[i++] - '0');
    }
    numbers.push_back(value);
  }
  return numbers;
}

}  // namespace

std::string DateToText(TDateTime value, const platform::FormatSettings& settings) {
  return FormatWithPattern(value, settings.short_date_format, settings);
}

std::string TimeToText(TDateTime value, const platform::FormatSettings& settings) {
  return FormatWithPattern(value, settings.long_time_format, settings);
}

std::string DateTimeToText(TDateTime value, const platform::FormatSettings& settings) {
  std::string text = DateToText(value, settings);
  // Tests the rounded milliseconds, so a fraction below half a millisecond also counts as
  // midnight.
  if (DateTimeToTimeMSecs(value) != 0) {
    text += ' ';
    text += TimeToText(value, settings);
  }
  return text;
}

std::optional<TDateTime> TextToDateTime(std::string_view text,
                                        const platform::FormatSettings& settings) {
  std::string_view date_part = text;
  std::string_view time_part;
  const bool has_date = text.find(settings.date_separator) != std::string_view::npos;
  const std::size_t time_mark = text.find(settings.time_separator);
  if (time_mark != std::string_view::npos) {
    // After a date, the time starts at the last space before the first time separator: "3/4/2024
    // 5:06 PM" gives "3/4/2024" and " 5:06 PM". Without such a space, as when the time comes
    // first, the text is refused.
    std::size_t start = has_date ? text.rfind(' ', time_mark) : 0;
    if (start == std::string_view::npos) return std::nullopt;
    date_part = has_date ? text.substr(0, start) : std::string_view();
    time_part = text.substr(start);
  }
  TDateTime result = 0;
  if (has_date) {
    const std::vector<int> parts = Numbers(date_part);
    if (parts.size() != 3) return std::nullopt;
    int year = 0, month = 0, day = 0, next = 0;
    // The pattern decides the order: 3, 4, 2024 is March 4 under M/d/yyyy and April 3 under
    // d/M/yyyy.
    for (const std::string& token : PatternTokens(settings.short_date_format)) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(token[0])));
      if (c == 'y') year = parts[next++];
      if (c == 'm') month = parts[next++];
      if (c == 'd') day = parts[next++];
      // Keeps parts[next++] within the three numbers when the pattern has further date letters.
      if (next == 3) break;
    }
    // Years below 100 land in this century's range, so 24 is 2024 and 99 is 2099.
    if (year < 100) year += 2000;
    const auto date = EncodeDate(year, month, day);
    if (!date) return std::nullopt;
    result = *date;
  }
  if (!time_part.empty()) {
    const std::vector<int> parts = Numbers(time_part);
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    int hour = parts[0];
    const bool pm = time_part.find(settings.time_pm_string) != std::string_view::npos;
    const bool am = time_part.find(settings.time_am_string) != std::string_view::npos;
    // With a marker the hour must be on the 12-hour clock, so 0 and 13 are refused.
    if ((pm || am) && (hour < 1 || hour > 12)) return std::nullopt;
    // 1 PM becomes 13 and 12 PM stays 12; the next line turns 12 AM into 0.
    if (pm && hour != 12) hour += 12;
    if (am && hour == 12) hour = 0;
    const auto time = EncodeTime(hour, parts[1], parts.size() == 3 ? parts[2] : 0, 0);
    if (!time) return std::nullopt;
    result += *time;
  }
  // Text with neither separator, such as "2024", is refused.
  if (!has_date && time_part.empty()) return std::nullopt;
  return result;
}

}  // namespace host
