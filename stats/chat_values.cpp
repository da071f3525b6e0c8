#include "stats/chat_values.h"

#include <charconv>

#include "stats/capped_count.h"

namespace stats {

namespace {

constexpr int kSignificantDigits = 3;
constexpr int kDecimals = 3;

}  // namespace

std::int32_t LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // One past the 32-bit range is enough to know the value is held at its end.
  constexpr std::int64_t kBeyondRange = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > kBeyondRange) magnitude = kBeyondRange;
  }
  return CapToInt32(negative ? -magnitude : magnitude);
}

std::string FormatKillRatio(std::int32_t kills, std::int32_t deaths, char decimal_separator) {
  const float ratio = deaths == 0 ? 0.0f : static_cast<float>(static_cast<double>(kills) / deaths);
  // to_chars writes the shortest decimal form of the exact binary value, so
  // both roundings are decimal ones, independent of the C locale.
  char buffer[64];
  auto cut = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(ratio),
                           std::chars_format::scientific, kSignificantDigits - 1);
  double significant = 0.0;
  std::from_chars(buffer, cut.ptr, significant);
  auto fixed = std::to_chars(buffer, buffer + sizeof buffer, significant, std::chars_format::fixed, kDecimals);
  std::string text(buffer, fixed.ptr);
  for (char& c : text) {
    if (c == '.') c = decimal_separator;
  }
  // A tiny negative ratio rounds to "-0.000"; zero has no sign.
  if (!text.empty() && text[0] == '-' && text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
  return text;
}

}  // namespace stats
