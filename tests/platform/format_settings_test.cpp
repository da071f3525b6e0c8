// FormatSettings defaults and injection, and the locale-independent number
// text forms.
#include "platform/format_settings.h"

#include <gtest/gtest.h>

#include <clocale>

namespace platform {
namespace {

// Reads process-wide settings, so this holds only while no other test has left settings of its own
// installed.
TEST(FormatSettings, DefaultsAreUsStyle) {
  const FormatSettings& s = CurrentFormatSettings();
  EXPECT_EQ(s.decimal_separator, '.');
  EXPECT_EQ(s.short_date_format, "M/d/yyyy");
  EXPECT_EQ(s.true_word, "True");
  EXPECT_EQ(s.false_word, "False");
}

TEST(FormatSettings, InstalledSettingsReplaceTheDefaults) {
  FormatSettings custom;
  custom.decimal_separator = ',';
  // The nullptr call below takes the local custom out of use before it goes out of scope, and
  // brings the defaults back for tests that run later.
  InstallFormatSettings(&custom);
  EXPECT_EQ(CurrentFormatSettings().decimal_separator, ',');
  InstallFormatSettings(nullptr);
  EXPECT_EQ(CurrentFormatSettings().decimal_separator, '.');
}

TEST(NumberText, IntegerParsing) {
  struct Case { const char* text; std::optional<std::int32_t> value; };
  // Blanks may lead but not trail. Hex text may fill all 32 bits, so $FFFFFFFF is read as the bit
  // pattern of -1, while decimal 2147483648, one past the maximum, is refused instead of wrapping.
  const Case cases[] = {
      {"0", 0},          {"42", 42},         {"-42", -42},       {"+7", 7},
      {"  5", 5},        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
      {"1.5", std::nullopt}, {"5 ", std::nullopt}, {"$FF", 255}, {"0x10", 16},
      {"$FFFFFFFF", -1}, {"abc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt32(c.text), c.value) << "'" << c.text << "'";
  EXPECT_EQ(ParseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(ParseInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ParseInt64("9223372036854775808"), std::nullopt);
}

TEST(NumberText, FloatParsingUsesAPointWhateverTheLocale) {
  // In that locale the C library's own parser would stop at the point and read "1.5" as 1. If the
  // locale is missing, setlocale changes nothing.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may not exist; the point must hold anyway
  EXPECT_EQ(ParseFloat("1.5"), 1.5L);
  EXPECT_EQ(ParseFloat(" -2.5e3 "), -2500.0L);
  EXPECT_EQ(ParseFloat(".5"), 0.5L);
  EXPECT_EQ(ParseFloat("1,5"), std::nullopt);
  EXPECT_EQ(ParseFloat(""), std::nullopt);
  EXPECT_EQ(ParseFloat("inf"), std::nullopt);
  EXPECT_EQ(ParseFloat("nan"), std::nullopt);
  EXPECT_EQ(ParseFloat("1e99999"), std::nullopt);
  // The locale belongs to the whole process, so later tests need it put back.
  std::setlocale(LC_NUMERIC, "C");
}

TEST(NumberText, GeneralFloatFormat) {
  struct Case { long double value; const char* text; };
  // At 15 significant digits, 123456789012345 still fits and stays plain; 1234567890123456 has 16,
  // so it is rounded and takes an exponent.
  const Case cases[] = {
      {0, "0"},        {1.5L, "1.5"},        {-2, "-2"},          {0.1L, "0.1"},
      {1e20L, "1E20"}, {1.5e-7L, "1.5E-7"},  {0.00001L, "0.00001"}, {123456789012345.0L, "123456789012345"},
      {1234567890123456.0L, "1.23456789012346E15"}, {1.0L / 3, "0.333333333333333"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloatGeneral(c.value, 15, '.'), c.text);
  EXPECT_EQ(FormatFloatGeneral(2.5L, 15, ','), "2,5");
}

TEST(NumberText, CurrencyUnits) {
  // A unit is a ten-thousandth: 15000 / 10000 is 1.5, with trailing zeroes dropped.
  EXPECT_EQ(FormatCurrencyUnits(15000, '.'), "1.5");
  EXPECT_EQ(FormatCurrencyUnits(20000, '.'), "2");
  EXPECT_EQ(FormatCurrencyUnits(-1, ','), "-0,0001");
  EXPECT_EQ(FormatCurrencyUnits(0, '.'), "0");
}

}  // namespace
}  // namespace platform
