// Locale-free number formatting through std::to_chars.
#include "report/number_format.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace report {
namespace {

// Bounds the longest result: 309 digits, a sign, a point and 30 decimals make 341 characters,
// within Convert's 512.
constexpr int kMaxPrecision = 30;

// Gives the fewest digits that read back as the same double, at most 24 characters.
std::string Shortest(double value) {
  char buffer[64];
  auto [end, code] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

// A negative precision means none was given and becomes 6, as in printf; 'd' ignores precision.
std::optional<std::string> Convert(double value, char conversion, int precision) {
  char buffer[512];
  std::to_chars_result result{};
  switch (conversion) {
    case 'd': {
      // Rounds halves away from zero, so 2.5 gives 3, where to_chars alone would give 2. Staying
      // in double avoids overflowing an integer type.
      const double whole = std::round(value);
      result = std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed, 0);
      break;
    }
    case 'f':
      result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                             precision < 0 ? 6 : precision);
      break;
    case 'e':
      result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                             precision < 0 ? 6 : precision);
      break;
    case 'g':
      result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                             precision < 0 ? 6 : precision);
      break;
    default:
      return std::nullopt;
  }
  if (result.ec != std::errc()) return std::nullopt;
  return std::string(buffer, result.ptr);
}

}  // namespace

// Copies literals and replaces the one conversion: 3.14159 with "%.2f kg" gives "3.14 kg". Any
// fallback to Shortest drops the literals too.
std::string FormatNumber(double value, const std::string& pattern) {
  std::string out;
  bool converted = false;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] != '%') {
      out += pattern[at];
      continue;
    }
    // Tested before the conversion count, so "%.0f%%" is accepted and turns 45 into "45%".
    if (at + 1 < pattern.size() && pattern[at + 1] == '%') {
      out += '%';
      ++at;
      continue;
    }
    if (converted) return Shortest(value);  // two conversions: not a pattern we know
    std::size_t next = at + 1;
    int precision = -1;
    if (next < pattern.size() && pattern[next] == '.') {
      // A point without digits means precision 0, as in printf.
      precision = 0;
      ++next;
      while (next < pattern.size() && pattern[next] >= '0' && pattern[next] <= '9') {
        precision = precision * 10 + (pattern[next] - '0');
        // Checking after each digit also stops a long run of digits from overflowing the int.
        if (precision > kMaxPrecision) return Shortest(value);
        ++next;
      }
    }
    if (next >= pattern.size()) return Shortest(value);
    std::optional<std::string> text = Convert(value, pattern[next], precision);
    if (!text) return Shortest(value);
    out += *text;
    converted = true;
    // Leaves at on the conversion letter; the loop's increment then steps past it.
    at = next;
  }
  return converted ? out : Shortest(value);
}

}  // namespace report
