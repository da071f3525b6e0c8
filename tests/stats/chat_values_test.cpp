// The numbers of the chat commands: what a typed argument reads as, how a
// kill ratio is written.
#include "stats/chat_values.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

namespace stats {
namespace {

// Reading stops at the first character that is no digit, so "12h" is 12 and "0x10" is 0. Blanks
// are not skipped, text without leading digits is 0, and numbers beyond 32 bits are held at the
// nearest limit.
TEST(ChatValuesTest, LeadingIntegerReadsSignAndDigitsAtTheStart) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"12", 12},       {"-3", -3},          {"+7", 7},       {"12h", 12},     {"h12", 0},
      {"", 0},          {"-", 0},            {" 5", 0},       {"0x10", 0},     {"007", 7},
      {"2147483647", INT32_MAX},             {"2147483648", INT32_MAX},        {"-2147483648", INT32_MIN},
      {"99999999999999999999999", INT32_MAX}, {"-99999999999999999999", INT32_MIN},
      {"'; DROP", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(ChatValuesTest, KillRatioHasThreeSignificantDigitsAndThreeDecimals) {
  // Rounding happens twice, first to three significant digits and then to three decimals:
  // 12345/1000 is 12.345, then 12.3, written 12.300. Zero deaths give 0.000 instead of a division,
  // and a negative ratio that rounds to zero loses its minus sign.
  const struct {
    std::int32_t kills;
    std::int32_t deaths;
    const char* text;
  } cases[] = {
      {3, 2, "1.500"},        {2, 3, "0.667"},      {3, 0, "0.000"},        {0, 5, "0.000"},
      {12345, 1000, "12.300"}, {1, 3, "0.333"},     {100, 1, "100.000"},    {999, 1, "999.000"},
      {2469, 2, "1230.000"},  {1, 2000, "0.001"},   {1, 3000, "0.000"},     {-3, 2, "-1.500"},
      {-1, 3000, "0.000"},    {INT32_MAX, 1, "2150000000.000"},             {7, 7, "1.000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatKillRatio(c.kills, c.deaths, '.'), c.text) << c.kills << "/" << c.deaths;
  }
  // The decimal separator is the caller's choice.
  EXPECT_EQ(FormatKillRatio(3, 2, ','), "1,500");
}

}  // namespace
}  // namespace stats
