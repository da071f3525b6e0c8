// Date formats of the SQL date functions: TDateFormater splits a format such
// as DD.MM.YYYY HH24:NN into tokens once, then formats host date-times into
// text and parses text back by those tokens. Beside it stand the calendar
// functions and the English day and month name tables of the date functions.
//
// A formatter is immutable after construction; the functions read the
// process's FormatSettings (month and weekday names) and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/values/field_types.h"

namespace qbx {

inline constexpr std::uint8_t kDateFormatTokenCount = 28;
inline constexpr std::uint8_t kDateFormatLiteral = 28;  // kind of literal text

// The 28 format tokens in matching order (index = kind).
extern const std::array<std::string_view, kDateFormatTokenCount> DateFormatTokens;
// "Sunday" .. "Saturday": index = Sunday-first weekday number - 1.
extern const std::array<std::string_view, 7> DayNames;
// "January" .. "December": index = month - 1.
extern const std::array<std::string_view, 12> MonthNames;

struct TDateFormatToken {
  std::uint8_t kind = kDateFormatLiteral;  // 0..27 a format token, 28 literal text
  std::string text;                        // as written (literals without quotes)
};

class TDateFormater {
 public:
  explicit TDateFormater(std::string_view format);
  TDateFormater(const TDateFormater&) = delete;
  TDateFormater& operator=(const TDateFormater&) = delete;

  // Replaces the tokens by those of format.
  void ParseFormat(std::string_view format);
  // Kind of the token equal to text without regard to case; 28 when none.
  static std::uint8_t FindToken(std::string_view text);
  // The tokens' outputs in order. 12-hour tokens write 12 for noon and midnight.
  std::string DateTimeToText(TDateTime value) const;
  // Reads text by the tokens. Raises 30129 at an "AMPM" token not facing AM
  // or PM, and EConvertError for numbers or dates that do not parse.
  TDateTime TextToDateTime(std::string_view text) const;
  // The widest text DateTimeToText can give.
  std::int32_t GetMaxLength() const;

  const std::vector<TDateFormatToken>& Tokens() const { return tokens_; }

 private:
  std::vector<TDateFormatToken> tokens_;  // in format order
};

int YearOfDate(TDateTime value);
int MonthOfDate(TDateTime value);
int HourOfDate(TDateTime value);
TDateTime StartOfYear(TDateTime value);    // January 1 of the value's year
int DayOfYear(TDateTime value);            // 1 for January 1
int DayOfWeekMondayFirst(TDateTime value); // Monday 1 .. Sunday 7
int DayOfWeekSundayFirst(TDateTime value); // Sunday 1 .. Saturday 7

}  // namespace qbx
