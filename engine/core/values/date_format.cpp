// Tokenizing, formatting and parsing of date formats.
#include "engine/core/values/date_format.h"

#include <algorithm>
#include <cctype>

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/values/datetime_encoding.h"
#include "engine/core/values/day_numbers.h"
#include "platform/format_settings.h"

namespace qbx {

// Splits a date format into tokens once, then walks the same token list to print a date-time or to
// read one from text. A name's index in DateFormatTokens is its kind number, so this table, the
// Kind enumeration and kWidths must keep the same order. Printing takes month and day names from
// the platform's current format settings. Reading moves one position through the text, and fields
// are combined only after the last token. The functions at the end answer calendar questions, some
// of which printing uses.
const std::array<std::string_view, kDateFormatTokenCount> DateFormatTokens = {
    "YYYY", "YY",  "YEAR", "Q",  "MONTH", "MON", "MM",  "M",  "RM", "DDD",
    "DD",   "DAY", "DY",   "DW", "D",     "HH12", "HH24", "HH", "H12", "H24",
    "H",    "NN",  "N",    "SS", "S",     "ZZZ", "Z",   "AMPM"};

const std::array<std::string_view, 7> DayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

const std::array<std::string_view, 12> MonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

namespace {

enum Kind : std::uint8_t {
  kYYYY, kYY, kYEAR, kQ, kMONTH, kMON, kMM, kM, kRM, kDDD, kDD, kDAY, kDY, kDW, kD,
  kHH12, kHH24, kHH, kH12, kH24, kH, kNN, kN, kSS, kS, kZZZ, kZ, kAMPM
};

// Indexed by kind and added up by GetMaxLength: kMONTH is 4, and entry 4 is 9, the length of
// "September".
constexpr int kWidths[kDateFormatTokenCount] = {4, 2, 4, 1, 9, 3, 2, 2, 2, 3, 2, 12, 3, 2,
                                                2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 2};

// The index plus one is the month number; printing and reading both rely on it.
constexpr std::array<std::string_view, 12> kRoman = {"I",  "II",  "III", "IV", "V",  "VI",
                                                     "VII", "VIII", "IX", "X",  "XI", "XII"};

// Fills up but does not cut: 7 at width 2 gives "07", while 123 stays "123".
std::string Pad(int value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

// Hours 0 and 12 both give 12, and 13 gives 1.
int TwelveHour(int hour) {
  int h = hour % 12;
  return h == 0 ? 12 : h;
}

int ParseNumber(std::string_view digits) {
  auto v = platform::ParseInt32(digits);
  if (!v) throw EConvertError("'" + std::string(digits) + "' is not a valid integer value");
  return *v;
}

std::string Upper(std::string_view text) {
  std::string s(text);
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

TDateFormater::TDateFormater(std::string_view format) { ParseFormat(format); }

// Needs the whole text to be a token name, in either case; anything else is reported as a literal.
std::uint8_t TDateFormater::FindToken(std::string_view text) {
  std::string upper = Upper(text);
  for (std::uint8_t kind = 0; kind < kDateFormatTokenCount; ++kind) {
    if (DateFormatTokens[kind] == upper) return kind;
  }
  return kDateFormatLiteral;
}

// literal_start marks where text not yet stored begins. For "yyyy-mm", "yyyy" becomes a token, "-"
// matches nothing and waits, and the match of "mm" first stores "-" as a literal and then itself.
void TDateFormater::ParseFormat(std::string_view format) {
  tokens_.clear();
  std::size_t literal_start = 0;
  char open_quote = 0;  // the quote of the section we are inside, or 0
  auto flush = [&](std::size_t end) {
    if (end > literal_start) {
      tokens_.push_back({kDateFormatLiteral, std::string(format.substr(literal_start, end - literal_start))});
    }
  };
  std::size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (open_quote != 0) {
      // Only the quote that opened the section closes it, so the other kind can stand inside as
      // plain text.
      if (c == open_quote) {
        // A closed section is a literal even when empty.
        tokens_.push_back({kDateFormatLiteral, std::string(format.substr(literal_start, i - literal_start))});
        open_quote = 0;
        literal_start = i + 1;
      }
      ++i;
      continue;
    }
    // Quoting keeps letters such as "d" or "m" in ordinary words from being taken as tokens.
    if (c == '\'' || c == '"') {
      flush(i);
      open_quote = c;
      literal_start = i + 1;
      ++i;
      continue;
    }
    // The longest token name, "MONTH", has 5 letters. Longer pieces are tried first, or "MONTH"
    // would be read as "MON" and "YYYY" as two "YY".
    std::size_t longest = std::min<std::size_t>(5, format.size() - i);
    bool matched = false;
    for (std::size_t n = longest; n >= 1; --n) {
      std::uint8_t kind = FindToken(format.substr(i, n));
      if (kind != kDateFormatLiteral) {
        flush(i);
        tokens_.push_back({kind, std::string(format.substr(i, n))});
        i += n;
        literal_start = i;
        matched = true;
        break;
      }
    }
    if (!matched) ++i;
  }
  // Stores the trailing literal, including the text after a quote that was not closed.
  flush(format.size());
}

// Appends one piece per token, from a date and time decoded once before the loop.
std::string TDateFormater::DateTimeToText(TDateTime value) const {
  const platform::FormatSettings& settings = platform::CurrentFormatSettings();
  CalendarDate date = DecodeDate(value);
  TimeOfDay time = DecodeTime(value);
  std::string out;
  for (const TDateFormatToken& token : tokens_) {
    switch (token.kind) {
      case kYYYY:
      case kYEAR: out += Pad(date.year, 4); break;
      case kYY: out += Pad(date.year % 100, 2); break;
      // Month 5 gives (5 - 1) / 3 + 1 = 2, the second quarter.
      case kQ: out += std::to_string((date.month - 1) / 3 + 1); break;
      case kMONTH: out += settings.long_month_names[static_cast<std::size_t>(date.month - 1)]; break;
      case kMON: out += settings.short_month_names[static_cast<std::size_t>(date.month - 1)]; break;
      case kMM: out += Pad(date.month, 2); break;
      case kM: out += std::to_string(date.month); break;
      case kRM: out += kRoman[static_cast<std::size_t>(date.month - 1)]; break;
      case kDDD: out += std::to_string(DayOfYear(value)); break;
      case kDD: out += Pad(date.day, 2); break;
      case kDAY:
        // The weekday runs from 1 for Sunday to 7, so one is taken off to index the names.
        out += settings.long_day_names[static_cast<std::size_t>(DayOfWeekSundayFirst(value) - 1)];
        break;
      case kDY:
        out += settings.short_day_names[static_cast<std::size_t>(DayOfWeekSundayFirst(value) - 1)];
        break;
      case kDW: out += std::to_string(DayOfWeekMondayFirst(value)); break;
      case kD: out += std::to_string(date.day); break;
      case kHH12:
      case kHH: out += Pad(TwelveHour(time.hour), 2); break;
      case kHH24: out += Pad(time.hour, 2); break;
      case kH12:
      case kH: out += std::to_string(TwelveHour(time.hour)); break;
      case kH24: out += std::to_string(time.hour); break;
      case kNN: out += Pad(time.minute, 2); break;
      case kN: out += std::to_string(time.minute); break;
      case kSS: out += Pad(time.second, 2); break;
      case kS: out += std::to_string(time.second); break;
      case kZZZ: out += Pad(time.msec, 3); break;
      case kZ: out += std::to_string(time.msec); break;
      // Hour 12 is PM and hour 0 is AM.
      case kAMPM: out += time.hour > 11 ? "PM" : "AM"; break;
      case kDateFormatLiteral: out += token.text; break;
      default: throw EHostError("Unknown DateFormatType");
    }
  }
  return out;
}

// Reads by position: each token consumes its share of the text, and literals are passed over by
// length without being compared.
TDateTime TDateFormater::TextToDateTime(std::string_view text) const {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  int meridiem = 0;  // 0 none, 1 AM, 2 PM
  std::size_t pos = 0;
  auto take_fixed = [&](std::size_t n) {
    // pos may run past the end of the text, where substr would throw; an empty piece is returned
    // instead.
    std::string_view part = pos < text.size() ? text.substr(pos, n) : std::string_view();
    pos += n;
    return part;
  };
  auto take_digits = [&](std::size_t max) {
    // The first character is taken whatever it is; then digits only.
    std::size_t start = pos;
    if (pos < text.size()) ++pos;
    // With a maximum of 2, "7/" yields 7 and stops at the slash, while "123" yields 12.
    while (pos < text.size() && pos - start < max &&
           std::isdigit(static_cast<unsigned char>(text[pos]))) {
      ++pos;
    }
    return ParseNumber(start < text.size() ? text.substr(start, pos - start) : std::string_view());
  };
  for (const TDateFormatToken& token : tokens_) {
    switch (token.kind) {
      case kYYYY:
      case kYEAR: year = ParseNumber(take_fixed(4)); break;
      case kYY: {
        int y = ParseNumber(take_fixed(2));
        // Two-digit years turn at 30: 29 becomes 2029 and 30 becomes 1930.
        year = y < 30 ? 2000 + y : 1900 + y;
        break;
      }
      // A quarter stands for its first month: 3 gives (3 - 1) * 3 + 1 = 7.
      case kQ: month = (ParseNumber(take_fixed(1)) - 1) * 3 + 1; break;
      case kAMPM: {
        std::string word = Upper(take_fixed(2));
        if (word == "PM") {
          meridiem = 2;
        } else if (word == "AM") {
          meridiem = 1;
        } else {
          throw EQBXException::CreateFmt(30129, "AM/PM word expected, but '%s' found", {word});
        }
        break;
      }
      case kMM:
      case kM: month = take_digits(2); break;
      case kDD:
      case kD: day = take_digits(2); break;
      case kHH12: case kHH24: case kHH: case kH12: case kH24: case kH:
        hour = take_digits(2);
        break;
      case kNN:
      case kN: minute = take_digits(2); break;
      case kSS:
      case kS: second = take_digits(2); break;
      case kZZZ:
      case kZ: msec = take_digits(3); break;
      case kRM: {
        std::size_t start = pos;
        if (pos < text.size()) ++pos;
        // Four characters suffice for the longest numeral, "VIII". Only capitals are matched, so
        // "iv" ends in the error below.
        while (pos < text.size() && pos - start < 4 &&
               (text[pos] == 'I' || text[pos] == 'V' || text[pos] == 'X')) {
          ++pos;
        }
        std::string_view numeral = start < text.size() ? text.substr(start, pos - start)
                                                       : std::string_view();
        month = 0;
        for (std::size_t m = 0; m < kRoman.size(); ++m) {
          if (kRoman[m] == numeral) month = static_cast<int>(m) + 1;
        }
        if (month == 0) {
          throw EConvertError("'" + std::string(numeral) + "' is not a valid month");
        }
        break;
      }
      default:
        // Literals, names, day of year and weekday are skipped unread.
        pos += token.text.size();
        break;
    }
  }
  // Applied after the loop because the AM/PM word may stand before or after the hour in the
  // format.
  if (meridiem != 0) {
    // "12 AM" is midnight and "12 PM" noon; other hours get 12 added after PM.
    if (meridiem == 1 && hour == 12) hour = 0;
    if (meridiem == 2 && hour < 12) hour += 12;
  }
  // One missing part replaces the whole date with 1899-12-30, day zero of a TDateTime. A format
  // with only time fields thus gives a plain time, and one with only year and month loses both.
  if (year == 0 || month == 0 || day == 0) {
    year = 1899;
    month = 12;
    day = 30;
  }
  return CombineDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

// For "yyyy-mm" the sum is 4 + 1 + 2 = 7.
std::int32_t TDateFormater::GetMaxLength() const {
  std::int32_t total = 0;
  for (const TDateFormatToken& token : tokens_) {
    total += token.kind < kDateFormatTokenCount ? kWidths[token.kind]
                                                : static_cast<std::int32_t>(token.text.size());
  }
  return total;
}

int YearOfDate(TDateTime value) { return DecodeDate(value).year; }
int MonthOfDate(TDateTime value) { return DecodeDate(value).month; }
int HourOfDate(TDateTime value) { return DecodeTime(value).hour; }

// The time of day is dropped as well.
TDateTime StartOfYear(TDateTime value) { return EncodeDate(YearOfDate(value), 1, 1); }

int DayOfYear(TDateTime value) {
  // Counted on day numbers: before 1899-12-30 the host value's fraction runs
  // the other way, so a plain difference of host values would be a day short.
  std::int32_t day = DateTimeToTimeStampRec(value).date;
  // The added one makes January 1 day 1, so February 1 is day 32.
  return day - CalendarToDayNumber({YearOfDate(value), 1, 1}) + 1;
}

int DayOfWeekMondayFirst(TDateTime value) {
  std::int64_t d = DateTimeToTimeStampRec(value).date;
  // C++ remainders can be negative, so 7 is added before the second one. Day 1 gives 1, Monday;
  // day 0 gives (-1 + 7) % 7 + 1 = 7, Sunday.
  return static_cast<int>(((d - 1) % 7 + 7) % 7) + 1;
}

int DayOfWeekSundayFirst(TDateTime value) {
  std::int64_t d = DateTimeToTimeStampRec(value).date;
  // The same day numbers without the shift by one: day 7 gives 1, Sunday, and day 1 gives 2,
  // Monday.
  return static_cast<int>((d % 7 + 7) % 7) + 1;
}

}  // namespace qbx
