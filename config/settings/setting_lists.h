// The server configuration dialog's lists and what each position stores in
// the record. A list's position maps to its value through a fixed table; a
// list without a selection stores its unselected value; a stored value that
// no position has shows the list's fallback position (-1: no selection).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "config/record/config_record.h"

namespace config {

struct SettingList {
  std::span<const char* const> items;          // captions, in list order
  std::span<const std::int32_t> values;        // stored value per position
  int default_position;                        // selected when the dialog is made
  std::int32_t unselected_value;               // stored when nothing is selected
  int fallback_position;                       // shown for a value no position has
};

namespace lists {
inline constexpr std::array<const char*, 2> kNetworkTypeItems = {"OnLine", "LAN"};
inline constexpr std::array<std::int32_t, 2> kNetworkTypeValues = {1, 2};
inline constexpr std::array<const char*, 2> kDetectPublicAddressItems = {"No", "Yes"};
inline constexpr std::array<std::int32_t, 2> kDetectPublicAddressValues = {0, 1};
inline constexpr std::array<const char*, 9> kMatchLengthItems = {
    "Infinite", "5 min", "10 min", "15 min", "20 min", "25 min", "30 min", "45 min", "60 min"};
inline constexpr std::array<std::int32_t, 9> kMatchLengthValues = {0, 300, 600, 900, 1200, 1500, 1800, 2700, 3600};
inline constexpr std::array<const char*, 12> kMaxScoreItems = {"No Limit", "5",  "10", "15", "20",  "25",
                                                                "30",       "40", "50", "75", "100", "200"};
inline constexpr std::array<std::int32_t, 12> kMaxScoreValues = {0, 5, 10, 15, 20, 25, 30, 40, 50, 75, 100, 200};
inline constexpr std::array<const char*, 6> kTimeOfDayItems = {"Map Default", "Random", "Dawn",
                                                               "Midday",      "Dusk",   "Night"};
inline constexpr std::array<std::int32_t, 6> kTimeOfDayValues = {0, -1, 6, 11, 21, 23};
inline constexpr std::array<const char*, 6> kWeatherTypeItems = {"Clear", "Windy", "Varied",
                                                                 "Overcast", "Stormy", "Random"};
inline constexpr std::array<std::int32_t, 6> kWeatherTypeValues = {0, 25, 50, 75, 100, -1};
}  // namespace lists

inline constexpr SettingList kNetworkTypeList{lists::kNetworkTypeItems, lists::kNetworkTypeValues, 1, 0, -1};
inline constexpr SettingList kDetectPublicAddressList{lists::kDetectPublicAddressItems,
                                                      lists::kDetectPublicAddressValues, 0, -1, -1};
inline constexpr SettingList kMatchLengthList{lists::kMatchLengthItems, lists::kMatchLengthValues, 3, 0, 0};
inline constexpr SettingList kMaxScoreList{lists::kMaxScoreItems, lists::kMaxScoreValues, 6, 25, 5};
inline constexpr SettingList kTimeOfDayList{lists::kTimeOfDayItems, lists::kTimeOfDayValues, 0, 0, 0};
inline constexpr SettingList kWeatherTypeList{lists::kWeatherTypeItems, lists::kWeatherTypeValues, 2, 50, 0};

// The value stored for position (-1 or out of range: the unselected value).
std::int32_t ListValue(const SettingList& list, int position);
// The position showing value: the first with that value, else the fallback.
int ListPosition(const SettingList& list, std::int32_t value);

// "Game Mode": captions and the gamemode words they store.
inline constexpr std::array<const char*, 4> kGameModeItems = {"Death Match", "Team Death Match",
                                                              "Capture the Diamond", "Uprising"};
inline constexpr std::array<const char*, 4> kGameModeWords = {"Deathmatch", "TeamDeathmatch", "Ctf", "Uprising"};
inline constexpr int kDefaultGameModePosition = 1;  // "Team Death Match"
// The word stored for position; "Deathmatch" when nothing is selected.
std::string GameModeWord(int position);
// The position of word (exact, case-sensitive); 0, "Death Match", when none.
int GameModePosition(const std::string& word);

// "Options": captions in list order; the record's flags follow the same order.
inline constexpr std::array<const char*, 8> kOptionItems = {
    "Ranked Match", "Punkbuster",       "Hardcore Mode", "Team Balance",
    "Team Swap",    "Friendly Fire",    "Join in Progress", "Allow Voting"};
inline constexpr std::array<std::int32_t ConfigRecord::*, 8> kOptionFields = {
    &ConfigRecord::RankedMatch, &ConfigRecord::MatchPbEnabled, &ConfigRecord::HardcoreMode,
    &ConfigRecord::TeamBalance, &ConfigRecord::TeamSwap,       &ConfigRecord::FriendlyFire,
    &ConfigRecord::JoinInProgress, &ConfigRecord::AllowVoting};
// Items ticked when the dialog is made: the last five.
inline constexpr int kFirstOptionTickedByDefault = 3;

// Number ranges of the dialog.
inline constexpr int kMinPlayersLow = 1, kMinPlayersHigh = 16, kMinPlayersDefault = 1;
inline constexpr int kMaxPlayersLow = 1, kMaxPlayersHigh = 16, kMaxPlayersDefault = 16;
inline constexpr int kStartRankLow = 0, kStartRankHigh = 19, kStartRankDefault = 0;

}  // namespace config
