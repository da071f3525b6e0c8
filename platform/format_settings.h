// The one FormatSettings object that number, currency, date and boolean text
// goes through, and the locale-independent number text forms.
//
// Numbers are parsed with "." as decimal separator whatever the locale;
// formatting uses the settings' separator. The defaults are US-style and can
// be replaced for a test with InstallFormatSettings.
//
// Thread safety: install settings before other threads read them; reading is
// lock-free.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct FormatSettings {
  char decimal_separator = '.';
  char thousand_separator = ',';
  char date_separator = '/';
  char time_separator = ':';
  // Date and time patterns: d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh,
  // n nn (minutes), s ss, z zzz, AMPM, "/" and ":" for the separators.
  std::string short_date_format = "M/d/yyyy";
  std::string long_time_format = "h:nn:ss AMPM";
  std::string time_am_string = "AM";
  std::string time_pm_string = "PM";
  std::string true_word = "True";
  std::string false_word = "False";
  std::array<std::string, 12> short_month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> long_month_names = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  // Sunday first.
  std::array<std::string, 7> short_day_names = {"Sun", "Mon", "Tue", "Wed",
                                                "Thu", "Fri", "Sat"};
  std::array<std::string, 7> long_day_names = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
  // A two-digit year y parses as the year within 50 years of today's century.
  int two_digit_year_century_window = 50;
};

// The settings in force: the defaults unless a test installed others.
const FormatSettings& CurrentFormatSettings();
// Installs settings (borrowed; they must outlive their use); nullptr restores
// the defaults.
void InstallFormatSettings(const FormatSettings* settings);

// Decimal integer text with optional blanks before, a sign, or a "$"/"0x"
// hexadecimal prefix; nullopt when the text is no integer or leaves the type.
std::optional<std::int32_t> ParseInt32(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);
// Float text with "." as decimal separator, optional exponent, blanks around;
// nullopt when the text is no number or overflows.
std::optional<long double> ParseFloat(std::string_view text);

// General float format: fixed notation when the value has at most precision
// integer digits and is at least 1E-5, else scientific ("1.5E-7", "1E20");
// trailing zeros dropped.
std::string FormatFloatGeneral(long double value, int precision, char decimal_separator);
// A currency amount held as units of 1/10000, trailing zeros dropped ("1.5", "-2").
std::string FormatCurrencyUnits(std::int64_t units, char decimal_separator);

}  // namespace platform
