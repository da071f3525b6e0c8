// Date and time text of the host: pattern formatting and the lenient parsers
// of date, time and date-and-time texts.
#include "engine/core/values/datetime_text.h"

#include <cctype>
#include <ctime>
#include <optional>
#include <vector>

#include "engine/core/base/runtime_errors.h"
#include "engine/core/values/datetime_encoding.h"
#include "engine/core/values/day_numbers.h"

namespace qbx {
namespace {

// Widens with leading zeros but never cuts: a value longer than width comes out whole.
std::string Pad(int value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

// at must not exceed text.size(), or the unsigned subtraction wraps around.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[at + i])) !=
        std::toupper(static_cast<unsigned char>(word[i]))) {
      return false;
    }
  }
  return true;
}

// Counts the same letter in either case, so "Mm" is a run of 2. at must be a valid index; the
// result is then at least 1, which keeps the pattern loop moving.
std::size_t RunLength(std::string_view text, std::size_t at) {
  char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
  std::size_t n = 0;
  while (at + n < text.size() &&
         std::tolower(static_cast<unsigned char>(text[at + n])) == c) {
    ++n;
  }
  return n;
}

[[noreturn]] void Invalid(std::string_view text, std::string_view what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + std::string(what));
}

// Cursor shared by the date and time scans. Number and Char leave pos alone when they fail, but a
// failed ScanDate or ScanTime may already have moved it.
struct Scanner {
  std::string_view text;
  std::size_t pos = 0;

  void SkipBlanks() {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  }
  bool AtEnd() const { return pos >= text.size(); }
  // Stops after 9 digits so that the value fits an int; a tenth digit stays in the text for the
  // next step. No sign is read, and digits is set only on success, leading zeros included.
  std::optional<int> Number(std::size_t* digits = nullptr) {
    std::size_t start = pos;
    long long value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) &&
           pos - start < 9) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
    }
    if (pos == start) return std::nullopt;
    if (digits) *digits = pos - start;
    return static_cast<int>(value);
  }
  bool Char(char c) {
    if (pos < text.size() && text[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
};

// Order of day, month and year in the short date format: "MDY", "DMY" or "YMD".
std::string DateOrder(const std::string& format) {
  // Letters are taken in order of first appearance, so DD.MM.YYYY gives "DMY". A format lacking
  // one of the three falls back to "MDY".
  std::string order;
  for (char c : format) {
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == std::string::npos) {
      order.push_back(u);
    }
  }
  return order.size() == 3 ? order : "MDY";
}

int CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// Puts the year into the 100 years after the threshold. With current year 2024 and a window of 50
// the threshold is 1974: 80 becomes 1980, while 30 first becomes 1930 and then 2030. A window of 0
// keeps the current century.
int ExpandTwoDigitYear(int year, const platform::FormatSettings& settings) {
  int current = CurrentYear();
  int threshold = current - settings.two_digit_year_century_window;
  int expanded = year + (threshold / 100) * 100;
  if (settings.two_digit_year_century_window > 0 && expanded <= threshold) expanded += 100;
  return expanded;
}

// Reads a date at the scanner; nullopt when the text holds none.
std::optional<TDateTime> ScanDate(Scanner& s, const platform::FormatSettings& settings) {
  s.SkipBlanks();
  int numbers[3] = {0, 0, 0};
  std::size_t digits[3] = {0, 0, 0};
  int count = 0;
  while (count < 3) {
    auto n = s.Number(&digits[count]);
    // Also reached after a trailing separator, so two numbers followed by a separator are no date.
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (count < 3 && !s.Char(settings.date_separator)) break;
  }
  // One number alone is not a date, which lets TextToDateTime read "12:30" as a time.
  if (count < 2) return std::nullopt;
  std::string order = DateOrder(settings.short_date_format);
  int year = 0;
  int month = 0;
  int day = 0;
  bool two_digit = false;
  if (count == 3) {
    for (int i = 0; i < 3; ++i) {
      if (order[i] == 'Y') {
        year = numbers[i];
        // The digits written decide, not the value: "24" is expanded, "0024" stays the year 24.
        two_digit = digits[i] <= 2;
      } else if (order[i] == 'M') {
        month = numbers[i];
      } else {
        day = numbers[i];
      }
    }
  } else {
    // Two numbers: day and month in the format's order, this year.
    std::string dm;
    for (char c : order) {
      if (c != 'Y') dm.push_back(c);
    }
    month = dm[0] == 'M' ? numbers[0] : numbers[1];
    day = dm[0] == 'M' ? numbers[1] : numbers[0];
    year = CurrentYear();
  }
  if (two_digit) year = ExpandTwoDigitYear(year, settings);
  // An impossible date becomes nullopt, so the caller can try a time or raise an error that quotes
  // its whole text.
  try {
    return EncodeDate(year, month, day);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

// Reads a time at the scanner; nullopt when the text holds none.
std::optional<TDateTime> ScanTime(Scanner& s, const platform::FormatSettings& settings) {
  s.SkipBlanks();
  int parts[3] = {0, 0, 0};
  int msec = 0;
  auto hour = s.Number();
  if (!hour) return std::nullopt;
  parts[0] = *hour;
  int count = 1;
  // Minutes and seconds are optional, so "7" is 07:00, but a separator must be followed by a
  // number.
  while (count < 3 && s.Char(settings.time_separator)) {
    auto n = s.Number();
    if (!n) return std::nullopt;
    parts[count++] = *n;
  }
  // A fraction is read only after seconds, and a point is accepted beside the configured decimal
  // separator.
  if (count == 3 && (s.Char(settings.decimal_separator) || s.Char('.'))) {
    std::size_t digits = 0;
    auto n = s.Number(&digits);
    if (!n || digits > 3) return std::nullopt;
    msec = *n;
    // Scales the fraction to milliseconds by its digit count: "5" becomes 500 and "05" becomes 50.
    // More than three digits were refused above.
    for (std::size_t i = digits; i < 3; ++i) msec *= 10;
  }
  s.SkipBlanks();
  int hours = parts[0];
  bool pm = false;
  bool am = false;
  // Text that is neither marker stays unread, and the callers' end check then refuses it.
  if (!s.AtEnd()) {
    if (StartsWithNoCase(s.text, s.pos, settings.time_pm_string)) {
      pm = true;
      s.pos += settings.time_pm_string.size();
    } else if (StartsWithNoCase(s.text, s.pos, settings.time_am_string)) {
      am = true;
      s.pos += settings.time_am_string.size();
    }
  }
  if (am || pm) {
    // "12 AM" is midnight and "12 PM" noon.
    if (hours < 1 || hours > 12) return std::nullopt;
    // 12 becomes 0 before the PM shift, so 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
    hours %= 12;
    if (pm) hours += 12;
  }
  try {
    return EncodeTime(hours, parts[1], parts[2], msec);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

}  // namespace

std::string FormatDateTimePattern(std::string_view pattern, TDateTime value,
                                  const platform::FormatSettings& settings) {
  // The whole pattern is searched first because an hour token may stand before the AMPM that
  // changes it.
  bool twelve_hour = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (StartsWithNoCase(pattern, i, "AMPM")) twelve_hour = true;
  }
  // Raises ERangeError for a date outside years 1..9999, even when the pattern holds only time
  // tokens.
  CalendarDate date = DecodeDate(value);
  TimeOfDay time = DecodeTime(value);
  int hour = time.hour;
  if (twelve_hour) {
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Quoted text is copied without its quotes. Without a closing quote the literal runs to the
    // end of the pattern, and i then passes the end and stops the loop.
    if (c == '\'' || c == '"') {
      std::size_t end = pattern.find(c, i + 1);
      if (end == std::string_view::npos) end = pattern.size();
      out.append(pattern.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    // Must come before the run switch, which would copy the A and take the M for a month. The
    // marker is chosen by time.hour, since hour may already be reduced to 1..12.
    if (StartsWithNoCase(pattern, i, "AMPM")) {
      out += time.hour >= 12 ? settings.time_pm_string : settings.time_am_string;
      i += 4;
      continue;
    }
    std::size_t run = RunLength(pattern, i);
    switch (lower) {
      case 'y':
        // One or two letters give the last two digits, more give four: 2024 is "24" or "2024", and
        // the year 24 is "0024".
        out += run <= 2 ? Pad(date.year % 100, 2) : Pad(date.year, 4);
        break;
      case 'm':
        if (run == 1) out += std::to_string(date.month);
        else if (run == 2) out += Pad(date.month, 2);
        else if (run == 3) out += settings.short_month_names[static_cast<std::size_t>(date.month - 1)];
        else out += settings.long_month_names[static_cast<std::size_t>(date.month - 1)];
        break;
      case 'd': {
        // DayOfWeek starts at 1 for Sunday, so index 0 of the day name tables is Sunday.
        std::size_t weekday = static_cast<std::size_t>(DayOfWeek(value) - 1);
        if (run == 1) out += std::to_string(date.day);
        else if (run == 2) out += Pad(date.day, 2);
        else if (run == 3) out += settings.short_day_names[weekday];
        else out += settings.long_day_names[weekday];
        break;
      }
      case 'h':
        out += run == 1 ? std::to_string(hour) : Pad(hour, 2);
        break;
      // Minutes are n because m is always the month, even next to an hour.
      case 'n':
        out += run == 1 ? std::to_string(time.minute) : Pad(time.minute, 2);
        break;
      case 's':
        out += run == 1 ? std::to_string(time.second) : Pad(time.second, 2);
        break;
      case 'z':
        // Short runs write the plain count of milliseconds, not a decimal fraction: 5 ms is "5"
        // with z and "005" with zzz.
        out += run < 3 ? std::to_string(time.msec) : Pad(time.msec, 3);
        break;
      case '/':
        out.append(run, settings.date_separator);
        break;
      case ':':
        out.append(run, settings.time_separator);
        break;
      // Other characters are copied as the pattern writes them, in their original case.
      default:
        out.append(pattern.substr(i, run));
        break;
    }
    i += run;
  }
  return out;
}

std::string DateToText(TDateTime value, const platform::FormatSettings& settings) {
  return FormatDateTimePattern(settings.short_date_format, value, settings);
}

std::string TimeToText(TDateTime value, const platform::FormatSettings& settings) {
  return FormatDateTimePattern(settings.long_time_format, value, settings);
}

std::string DateTimeToText(TDateTime value, const platform::FormatSettings& settings) {
  std::string text = DateToText(value, settings);
  // Tests the rounded time, so a value that rounds to midnight shows the next date and no time.
  if (DateTimeToTimeStampRec(value).time != 0) {
    text += ' ';
    text += TimeToText(value, settings);
  }
  return text;
}

// Blanks around the date are allowed; anything else left over is an error.
TDateTime TextToDate(std::string_view text, const platform::FormatSettings& settings) {
  Scanner s{text};
  auto date = ScanDate(s, settings);
  s.SkipBlanks();
  if (!date || !s.AtEnd()) Invalid(text, "date");
  return *date;
}

TDateTime TextToTime(std::string_view text, const platform::FormatSettings& settings) {
  Scanner s{text};
  auto time = ScanTime(s, settings);
  s.SkipBlanks();
  if (!time || !s.AtEnd()) Invalid(text, "time");
  return *time;
}

TDateTime TextToDateTime(std::string_view text, const platform::FormatSettings& settings) {
  Scanner s{text};
  // Kept because ScanDate moves the scanner even when it fails: on "12:30" it has already read the
  // 12.
  std::size_t start = s.pos;
  auto date = ScanDate(s, settings);
  if (!date) {
    // A time alone is a time on day 0.
    s.pos = start;
    auto time = ScanTime(s, settings);
    s.SkipBlanks();
    if (!time || !s.AtEnd()) Invalid(text, "date and time");
    return *time;
  }
  s.SkipBlanks();
  // A date alone means midnight of that day.
  if (s.AtEnd()) return *date;
  auto time = ScanTime(s, settings);
  s.SkipBlanks();
  if (!time || !s.AtEnd()) Invalid(text, "date and time");
  // Combined by sign, so a date before 1899-12-30 has its time subtracted.
  return CombineDateTime(*date, *time);
}

}  // namespace qbx
