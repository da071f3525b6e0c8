// The game's 14 standard maps, and what tells a custom map from them.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "config/record/config_record.h"

namespace config {

inline constexpr std::array<const char*, 14> kStandardMaps = {
    "mp_01_dirtywork",  "mp_02_lastbastion",    "mp_03_pitbull",   "mp_04_loveshacks",   "mp_05_mudmaze",
    "mp_06_cutbait",    "mp_07_riotcontrol",    "mp_08_coupdetat", "mp_09_rumblestrip",  "mp_10_rustybeef",
    "mp_11_torvane",    "mp_12_crudeawakening", "mp_13_clearcut",  "mp_14_sandblasted",
};

// Custom map files carry this extension; they are named by file name alone.
inline constexpr std::string_view kCustomMapExtension = ".tvnmap";
// Where the game server finds a custom map: this folder stands before its name
// whenever one is named to the server (the server's own separators).
inline constexpr std::string_view kCustomMapFolder = "User Maps\\downloads\\";

// True when name is none of the standard names (exact, case-sensitive).
bool IsCustomMapName(std::string_view name);
// True when entry index of the record's MapNames is a custom map.
// REQUIRES: 0 <= index < kMaxMaps.
bool IsCustomMap(const ConfigRecord& record, int index);
// The name as the server is given it: the custom map folder before a custom map.
std::string ServerMapName(std::string_view name);

}  // namespace config
