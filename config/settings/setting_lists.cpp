// Position and value lookups of the server configuration dialog's lists.
#include "config/settings/setting_lists.h"

namespace config {

std::int32_t ListValue(const SettingList& list, int position) {
  // With nothing selected the position is -1, which must not reach the cast below. For
  // kMaxScoreList it stores 25.
  if (position < 0 || position >= static_cast<int>(list.values.size())) return list.unselected_value;
  return list.values[static_cast<std::size_t>(position)];
}

int ListPosition(const SettingList& list, std::int32_t value) {
  for (std::size_t position = 0; position < list.values.size(); ++position) {
    if (list.values[position] == value) return static_cast<int>(position);
  }
  // In kMatchLengthList, 900 is found at position 3, while 700 has no position and shows 0,
  // "Infinite".
  return list.fallback_position;
}

std::string GameModeWord(int position) {
  if (position < 0 || position >= static_cast<int>(kGameModeWords.size())) return kGameModeWords[0];
  return kGameModeWords[static_cast<std::size_t>(position)];
}

int GameModePosition(const std::string& word) {
  for (std::size_t position = 0; position < kGameModeWords.size(); ++position) {
    if (word == kGameModeWords[position]) return static_cast<int>(position);
  }
  // The same default as GameModeWord's, so an unknown word such as "ctf" shows as position 0,
  // which maps back to "Deathmatch".
  return 0;
}

}  // namespace config
