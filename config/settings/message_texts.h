// The message dialog's eight texts: their default wording and the record
// field each one fills.
#pragma once

#include <array>

#include "config/record/config_record.h"

namespace config {

struct MessageText {
  const char* default_text;
  char (ConfigRecord::*field)[64];
};

// In dialog order: welcome, rank, match end, ban 1 to 3, team kill, foul language.
inline constexpr std::array<MessageText, 8> kMessageTexts = {{
    {", Welcome.", &ConfigRecord::WelcomeText},
    {" Killer on ZRT Charts!", &ConfigRecord::RankText},
    {"Match over! Your stats are uploaded to zrt-charts.example", &ConfigRecord::MatchEndText},
    {" Banned, ", &ConfigRecord::BanText1},
    {"For ", &ConfigRecord::BanText2},
    {" Hrs, Sorry...", &ConfigRecord::BanText3},
    {" Warning: NO TeamKilling", &ConfigRecord::TeamKillText},
    {" Warning: NO Foul Language", &ConfigRecord::FoulLanguageText},
}};

// Timed messages: "Time in Seconds" range.
inline constexpr int kAutoMessageSecondsLow = 0;
inline constexpr int kAutoMessageSecondsHigh = 10000;

}  // namespace config
