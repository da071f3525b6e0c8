// How the chat commands read the numbers players type and write the numbers
// they answer with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stats {

// The decimal integer at the start of text: an optional sign, then digits
// ("12h" reads 12); 0 when text does not start so. Held at the 32-bit
// range's ends instead of wrapping.
std::int32_t LeadingInteger(std::string_view text);

// kills per death as the replies show it: the ratio taken in single
// precision (0 without deaths), cut to three significant digits and written
// with exactly three decimals: 1.5 gives "1.500", two thirds "0.667",
// 12.345 "12.300". Ratios of 1000 and more keep the same form ("1230.000"
// for 1234.5), never an exponent.
std::string FormatKillRatio(std::int32_t kills, std::int32_t deaths, char decimal_separator);

}  // namespace stats
