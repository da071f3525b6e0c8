// Settings in force and the locale-independent number parsing and formatting.
#include "platform/format_settings.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform {
namespace {

// Turns text into integers and floats and back without consulting the C locale, and hands out the
// settings in force. Both integer parsers share ParseInteger, which they give the limits of their
// type; a failed parse answers nullopt. The formatters take the separator as an argument and do
// not read the installed settings. The only shared mutable state is one atomic pointer, and the
// defaults are built on first use.
const FormatSettings& DefaultSettings() {
  static const FormatSettings defaults;
  return defaults;
}

// Null means that the defaults apply; the object pointed to belongs to whoever installed it.
std::atomic<const FormatSettings*> g_installed{nullptr};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Parses an integer of any width into int64 range, with sign and hex prefix.
std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t min,
                                         std::int64_t max) {
  // Only leading blanks are dropped, so "12 " fails below at the check that all text was used.
  std::string_view s = TrimLeft(text);
  bool negative = false;
  // The sign comes before the prefix: "-$10" is -16, while "$-10" is refused.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Catches a sign or prefix with nothing after it, such as "-" or "0x".
  if (s.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (base == 16) {
    // Hexadecimal text is the bit pattern of the type (FFFFFFFF is -1 for 32 bits).
    if (max == std::numeric_limits<std::int32_t>::max()) {
      if (magnitude > 0xFFFFFFFFull) return std::nullopt;
      // The cast through 32 bits restores the sign: "$FFFFFFFF" gives -1, and "-$FFFFFFFF" gives
      // 1.
      std::int64_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
      return negative ? -v : v;
    }
    std::int64_t v = static_cast<std::int64_t>(magnitude);
    if (negative) {
      // The smallest 64-bit value has no positive counterpart, so negating it would overflow.
      if (v == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
      v = -v;
    }
    return v;
  }
  if (negative) {
    // The negative side reaches one further than max: for 32 bits 2147483648 passes and becomes
    // -2147483648, while 2147483649 is refused.
    if (magnitude > static_cast<std::uint64_t>(max) + 1) return std::nullopt;
    // Subtracting while still unsigned avoids a signed overflow when the result is the smallest
    // 64-bit value.
    std::int64_t v = static_cast<std::int64_t>(0 - magnitude);
    if (v < min) return std::nullopt;
    return v;
  }
  if (magnitude > static_cast<std::uint64_t>(max)) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::string TrimFractionZeros(std::string digits) {
  std::size_t dot = digits.find('.');
  if (dot == std::string::npos) return digits;
  std::size_t last = digits.find_last_not_of('0');
  // With only zeros after the point, the point goes as well: "2.0000" becomes "2", while "2.5000"
  // becomes "2.5".
  if (last == dot) last = dot - 1;
  digits.erase(last + 1);
  return digits;
}

}  // namespace

const FormatSettings& CurrentFormatSettings() {
  const FormatSettings* installed = g_installed.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : DefaultSettings();
}

void InstallFormatSettings(const FormatSettings* settings) {
  g_installed.store(settings, std::memory_order_release);
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  auto v = ParseInteger(text, std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max());
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

std::optional<std::int64_t> ParseInt64(std::string_view text) {
  return ParseInteger(text, std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max());
}

std::optional<long double> ParseFloat(std::string_view text) {
  std::string_view s = TrimRight(TrimLeft(text));
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars takes no sign of its own besides '-' and no "inf"/"nan" here.
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.'))
    return std::nullopt;
  for (char c : s) {
    if (c == 'i' || c == 'I' || c == 'n' || c == 'N') return std::nullopt;
  }
  long double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value,
                                   std::chars_format::general);
  // Leftover text such as "1.5x" stops the parse short of the end, and a value outside the range
  // of long double sets the error code.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

std::string FormatFloatGeneral(long double value, int precision, char decimal_separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Negative zero also ends here, so it is written without a sign.
  if (value == 0) return "0";
  if (precision < 1) precision = 1;
  // Scientific digits give the rounded mantissa and the decimal exponent.
  char buffer[96];
  // One digit stands before the point, so precision - 1 after it makes precision digits in all.
  // Rounding comes before the notation is chosen: 999.96 at precision 4 becomes 1.000e+03, which
  // ends as "1000".
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value,
                              std::chars_format::scientific, precision - 1);
  std::string sci(buffer, result.ptr);
  std::size_t e = sci.find('e');
  int exponent = std::atoi(sci.c_str() + e + 1);
  std::string mantissa = sci.substr(0, e);
  bool negative = !mantissa.empty() && mantissa.front() == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // At precision 15, 1E14 still has 15 integer digits and stays fixed, while 1E15 turns
  // scientific; 0.00001 has exponent -5 and is the smallest power of ten kept fixed.
  if (exponent >= precision || exponent < -5) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
      out += decimal_separator;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  if (exponent < 0) {
    out += '0';
    out += decimal_separator;
    // The point is followed by one zero fewer than the exponent's size: 0.00025 has exponent -4
    // and digits "25", so three zeros go between.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  std::size_t integer_digits = static_cast<std::size_t>(exponent) + 1;
  // Zeros dropped from the mantissa are put back as place holders: 1200 has digits "12" and
  // exponent 3, and gets two zeros.
  if (digits.size() <= integer_digits) {
    out += digits;
    out.append(integer_digits - digits.size(), '0');
    return out;
  }
  out += digits.substr(0, integer_digits);
  out += decimal_separator;
  out += digits.substr(integer_digits);
  return out;
}

std::string FormatCurrencyUnits(std::int64_t units, char decimal_separator) {
  bool negative = units < 0;
  // Negating as unsigned also works for the smallest 64-bit value, whose magnitude does not fit
  // the signed type.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(units)
                                     : static_cast<std::uint64_t>(units);
  std::string text = std::to_string(magnitude / 10000);
  std::uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    std::string f = std::to_string(fraction);
    // The fraction needs its leading zeros: 10050 units split into 1 and 50, which is padded to
    // "0050" and trimmed to "1.005".
    f.insert(0, 4 - f.size(), '0');
    text += '.';
    text += f;
    text = TrimFractionZeros(text);
    // The separator is swapped in last because TrimFractionZeros looks for a point; a fraction
    // other than zero guarantees that the point is still there.
    text[text.find('.')] = decimal_separator;
  }
  return negative ? "-" + text : text;
}

}  // namespace platform
