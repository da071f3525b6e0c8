/*
 * Sets how many team kills are tolerated for the player count and matches chat words against the
 * banned list, whole word to whole word.
 */
#include "stats/moderation_rules.h"

namespace stats {

namespace {

// Only A to Z are folded, whatever the locale; other bytes must match exactly.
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

bool HasBannedWord(const std::vector<std::string>& banned_words,
                   const std::vector<std::string>& chat_words) {
  for (const std::string& banned : banned_words) {
    // An empty entry would equal an empty chat word and flag a harmless line.
    if (banned.empty()) continue;
    for (const std::string& word : chat_words) {
      if (EqualIgnoringAsciiCase(banned, word)) return true;
    }
  }
  return false;
}

}  // namespace stats
