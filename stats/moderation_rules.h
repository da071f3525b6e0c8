// The rules of the automatic moderation: how many team kills a match
// allows, when banned words turn into a ban, and which chat words are
// banned. How long a ban lasts is in ban_rules.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stats {

// Warnings of one match a banned word may bring before it bans.
inline constexpr std::int32_t kBannedWordWarningLimit = 4;

inline constexpr char kTeamKillingReason[] = "Team Killing";
inline constexpr char kFoulLanguageReason[] = "Foul Langauge";

// Team kills of one match allowed before the next one bans: 2 with up to 4
// players online, 3 with 5 to 8, 4 with more.
std::int32_t TeamKillThreshold(std::int32_t online_count);

// True when a non-empty banned word equals a chat word as a whole, ignoring
// the case of ASCII letters ("Word," and "Words" do not match "word").
bool HasBannedWord(const std::vector<std::string>& banned_words,
                   const std::vector<std::string>& chat_words);

}  // namespace stats
