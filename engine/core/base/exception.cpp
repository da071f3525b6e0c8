// The engine exception's two constructors and the typed message formatter.
//
// Format specifiers follow the host run-time's rules:
//   "%" [index ":"] ["-"] [width] ["." precision] type
// with width and precision given as digits or "*" (taken from the arguments),
// and the types d u x (integers; precision = minimum digits, x in upper
// case), e f g n m (floats), s (texts; precision = maximum characters),
// p (integer as 16 hex digits) and "%%" for a percent sign.
#include "engine/core/base/exception.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qbx {
namespace {

// One parsed specifier. A width or precision of -1 means not given; FormatFloat needs that apart
// from 0, because an absent precision selects a default while 0 asks for no decimals.
struct Conversion {
  bool left = false;
  int width = -1;
  int precision = -1;
  char type = 0;
};

// Pads text to width with blanks, left- or right-aligned.
std::string Pad(std::string text, const Conversion& conversion) {
  // Width is only a minimum: longer text passes through uncut.
  if (conversion.width > 0 && static_cast<int>(text.size()) < conversion.width) {
    std::string fill(conversion.width - text.size(), ' ');
    text = conversion.left ? text + fill : fill + text;
  }
  return text;
}

// Zeros go in before the sign is added, so the sign does not count as a digit: -42 with precision
// 5 becomes "-00042".
std::string WithMinimumDigits(std::string digits, bool negative, int precision) {
  if (precision > 0 && static_cast<int>(digits.size()) < precision) {
    digits.insert(0, precision - digits.size(), '0');
  }
  return negative ? "-" + digits : digits;
}

std::string FormatInteger(std::int64_t value, const Conversion& conversion) {
  switch (conversion.type) {
    case 'd': {
      const bool negative = value < 0;
      // Negating in unsigned arithmetic keeps the most negative int64 well defined, since its
      // magnitude does not fit a signed 64-bit value.
      const std::uint64_t magnitude =
          negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
      return WithMinimumDigits(std::to_string(magnitude), negative, conversion.precision);
    }
    case 'u': {
      // The run time formats a negative 32-bit value as its unsigned reading.
      std::uint64_t u = static_cast<std::uint64_t>(value);
      // FormatArg stores every integer as 64 bits, so the original width is unknown and the range
      // decides: -1 prints as 4294967295, while values below INT32_MIN keep their 64-bit reading.
      if (value < 0 && value >= INT32_MIN) u = static_cast<std::uint32_t>(value);
      return WithMinimumDigits(std::to_string(u), false, conversion.precision);
    }
    case 'x':
    case 'p': {
      std::uint64_t u = static_cast<std::uint64_t>(value);
      // Only x narrows small negatives: -1 gives FFFFFFFF with x but sixteen F digits with p.
      if (conversion.type == 'x' && value < 0 && value >= INT32_MIN) u = static_cast<std::uint32_t>(value);
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(u));
      const int digits = conversion.type == 'p' ? 16 : conversion.precision;
      return WithMinimumDigits(buffer, false, digits);
    }
    default:
      return {};
  }
}

// Groups the integer part of a fixed text in thousands with ",".
std::string GroupThousands(const std::string& fixed) {
  std::size_t start = fixed[0] == '-' ? 1 : 0;
  std::size_t end = fixed.find('.');
  if (end == std::string::npos) end = fixed.size();
  std::string out = fixed.substr(0, start);
  for (std::size_t i = start; i < end; ++i) {
    // A comma precedes each digit that has a multiple of three digits left up to the point, except
    // the first: "1234567.89" becomes "1,234,567.89" and "123" stays as it is.
    if (i > start && (end - i) % 3 == 0) out += ',';
    out += fixed[i];
  }
  return out + fixed.substr(end);
}

std::string FormatFloat(long double value, const Conversion& conversion) {
  char buffer[512];
  // Handled before any conversion because the code below expects digits to group or an exponent to
  // rewrite.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  switch (conversion.type) {
    case 'f':
    case 'n':
    case 'm': {
      const int precision = conversion.precision >= 0 ? std::min(conversion.precision, 18) : 2;
      // Large values fall back to the general form with its default precision, which also keeps
      // the text well inside buffer. Grouping and the dollar sign are dropped: 1e20 with m gives
      // "1E20".
      if (std::fabs(value) >= 1e18L) {
        Conversion general = conversion;
        general.type = 'g';
        general.precision = -1;
        return FormatFloat(value, general);
      }
      std::snprintf(buffer, sizeof buffer, "%.*Lf", precision, value);
      if (conversion.type == 'f') return buffer;
      std::string grouped = GroupThousands(buffer);
      if (conversion.type == 'n') return grouped;
      // The minus sign goes before the currency sign: -1234.5 gives "-$1,234.50".
      return grouped[0] == '-' ? "-$" + grouped.substr(1) : "$" + grouped;
    }
    case 'e': {
      // Mantissa with precision significant digits, exponent sign and at least three digits.
      int precision = conversion.precision >= 0 ? conversion.precision : 15;
      precision = std::clamp(precision, 1, 18);
      // Precision here counts all significant digits, whereas printf counts those after the point,
      // hence the minus one.
      std::snprintf(buffer, sizeof buffer, "%.*LE", precision - 1, value);
      std::string text = buffer;
      const std::size_t e = text.find('E');
      // Skips the E and its sign, leaving the exponent digits to be padded: "1.5E+03" becomes
      // "1.5E+003".
      std::string exponent = text.substr(e + 2);
      if (exponent.size() < 3) exponent.insert(0, 3 - exponent.size(), '0');
      return text.substr(0, e + 2) + exponent;
    }
    case 'g': {
      int precision = conversion.precision >= 0 ? conversion.precision : 15;
      precision = std::clamp(precision, 1, 18);
      std::snprintf(buffer, sizeof buffer, "%.*LG", precision, value);
      std::string text = buffer;
      const std::size_t e = text.find('E');
      if (e == std::string::npos) return text;
      // "1E+20" -> "1E20", "1E-05" -> "1E-5".
      std::string mantissa = text.substr(0, e);
      const char sign = text[e + 1];
      std::string exponent = text.substr(e + 2);
      while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
      return mantissa + "E" + (sign == '-' ? "-" : "") + exponent;
    }
    default:
      return {};
  }
}

}  // namespace

std::optional<std::string> FormatMessage(std::string_view format,
                                         std::initializer_list<FormatArg> args) {
  const std::vector<FormatArg> arguments(args);
  std::vector<bool> used(arguments.size(), false);
  // Argument cursor shared by values and "*" numbers; an explicit index moves it, and later
  // specifiers continue from there.
  std::size_t next = 0;
  std::string out;

  auto take = [&](std::size_t index) -> const FormatArg* {
    if (index >= arguments.size()) return nullptr;
    used[index] = true;
    return &arguments[index];
  };
  auto read_number = [&](std::size_t& i, int& target) -> bool {
    if (i < format.size() && format[i] == '*') {
      ++i;
      const FormatArg* arg = take(next++);
      if (arg == nullptr || arg->kind() != FormatArg::Kind::kInteger) return false;
      // -1 keeps its meaning of not given, and the upper bound limits how much padding an argument
      // can request.
      target = static_cast<int>(std::clamp<std::int64_t>(arg->integer(), -1, 4096));
      return true;
    }
    if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      int value = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // Capping at every digit keeps a long run of digits from overflowing int while the loop
        // still consumes all of them.
        value = std::min(value * 10 + (format[i] - '0'), 4096);
        ++i;
      }
      target = value;
    }
    // No number is not an error: target keeps the value the caller set, -1 for a width and 0 for a
    // precision after a bare dot.
    return true;
  };

  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    ++i;
    if (i >= format.size()) return std::nullopt;
    if (format[i] == '%') {
      out += '%';
      continue;
    }
    Conversion conversion;
    // An argument index "n:" is told from a width by the colon after the digits.
    std::size_t j = i;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
    if (j < format.size() && format[j] == ':' && j > i) {
      // Indexes count from 0, so "%1:s %0:s" with "a" and "b" gives "b a". Without a colon i has
      // not moved, and the same digits are read again as the width.
      next = static_cast<std::size_t>(std::strtoul(std::string(format.substr(i, j - i)).c_str(), nullptr, 10));
      i = j + 1;
    }
    if (i < format.size() && format[i] == '-') {
      conversion.left = true;
      ++i;
    }
    if (!read_number(i, conversion.width)) return std::nullopt;
    if (i < format.size() && format[i] == '.') {
      ++i;
      conversion.precision = 0;
      if (!read_number(i, conversion.precision)) return std::nullopt;
    }
    if (i >= format.size()) return std::nullopt;
    // Upper and lower case type letters are equivalent.
    conversion.type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    // Taken after width and precision, so "*" arguments come before the value: "%*d" with 5 and 42
    // pads 42 to five places.
    const FormatArg* arg = take(next++);
    if (arg == nullptr) return std::nullopt;
    switch (conversion.type) {
      case 'd':
      case 'u':
      case 'x':
      case 'p':
        if (arg->kind() != FormatArg::Kind::kInteger) return std::nullopt;
        out += Pad(FormatInteger(arg->integer(), conversion), conversion);
        break;
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm':
        if (arg->kind() != FormatArg::Kind::kFloat) return std::nullopt;
        out += Pad(FormatFloat(arg->floating(), conversion), conversion);
        break;
      case 's': {
        if (arg->kind() != FormatArg::Kind::kText) return std::nullopt;
        std::string text(arg->text());
        if (conversion.precision >= 0 && static_cast<std::size_t>(conversion.precision) < text.size()) {
          text.resize(conversion.precision);
        }
        out += Pad(std::move(text), conversion);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  // An argument no specifier used is a mismatch too, so "%d" with two integers fails; using one
  // argument twice through an index is allowed.
  for (bool u : used) {
    if (!u) return std::nullopt;
  }
  return out;
}

EQBXException EQBXException::Create(std::int32_t code, std::string_view message) {
  std::string text(message);
  text += " - Native error: ";
  // Dereferenced without a test because this fixed format and its single integer always match.
  // Code 7 is written "00007".
  text += *FormatMessage("%.5d", {code});
  return EQBXException(code, std::move(text));
}

EQBXException EQBXException::CreateFmt(std::int32_t code, std::string_view format,
                                       std::initializer_list<FormatArg> args) {
  std::optional<std::string> formatted = FormatMessage(format, args);
  // A bad format must not hide the error being raised, so the raw format text stands in for the
  // message and the code still follows.
  std::string text = formatted ? std::move(*formatted) : std::string(format) + " Arguments are invalid!";
  text += " - Native error: ";
  // A width rather than a precision, so short codes are padded with blanks here, not with zeros as
  // in Create.
  text += *FormatMessage("%5d", {code});
  return EQBXException(code, std::move(text));
}

}  // namespace qbx
