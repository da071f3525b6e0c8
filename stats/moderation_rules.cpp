#include "stats/moderation_rules.h"

#include <limits>

namespace stats {

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::int32_t TeamKillThreshold(std::int32_t online_count) {
  if (online_count <= 4) return 2;
  if (online_count <= 8) return 3;
  return 4;
}

std::int32_t BanHours(std::int32_t total_bans) {
  const std::int64_t hours = static_cast<std::int64_t>(total_bans < 0 ? 0 : total_bans) * 6 + 2;
  return hours > kInt32Max ? kInt32Max : static_cast<std::int32_t>(hours);
}

std::int32_t PlusOne(std::int32_t count) { return count == kInt32Max ? count : count + 1; }

bool HasBannedWord(const std::vector<std::string>& banned_words,
                   const std::vector<std::string>& chat_words) {
  for (const std::string& banned : banned_words) {
    if (banned.empty()) continue;
    for (const std::string& word : chat_words) {
      if (EqualIgnoringAsciiCase(banned, word)) return true;
    }
  }
  return false;
}

}  // namespace stats
