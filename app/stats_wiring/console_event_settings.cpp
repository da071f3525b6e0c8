/*
 * Answers each setting from its source at the moment of the call and keeps no copy, so an
 * operator's change counts from the next question on. The texts are read out of the record through
 * ReadFixedText, while the game mode and the banned words come through links that are set after
 * construction.
 */
#include "app/stats_wiring/console_event_settings.h"

#include "app/console/supervisor_ui.h"
#include "config/record/config_record.h"

namespace app {

namespace {

// "Death Match" is the first entry of the game-mode list.
constexpr int kDeathMatchIndex = 0;

}  // namespace

std::string ConsoleEventSettings::TeamKillText() const { return config::ReadFixedText(record_.TeamKillText); }

std::string ConsoleEventSettings::FoulLanguageText() const {
  return config::ReadFixedText(record_.FoulLanguageText);
}

std::string ConsoleEventSettings::WelcomeText() const { return config::ReadFixedText(record_.WelcomeText); }

std::string ConsoleEventSettings::RankText() const { return config::ReadFixedText(record_.RankText); }

std::string ConsoleEventSettings::BanText1() const { return config::ReadFixedText(record_.BanText1); }

std::string ConsoleEventSettings::BanText2() const { return config::ReadFixedText(record_.BanText2); }

std::string ConsoleEventSettings::BanText3() const { return config::ReadFixedText(record_.BanText3); }

// The null test must come first, as the window is attached late. An index of -1, meaning no
// selection, does not count as Death Match.
bool ConsoleEventSettings::DeathMatch() const { return ui_ != nullptr && ui_->GameModeIndex() == kDeathMatchIndex; }

// Calling an empty std::function would throw, hence the test before the call.
std::vector<std::string> ConsoleEventSettings::BannedWords() const {
  return banned_words_ ? banned_words_() : std::vector<std::string>{};
}

}  // namespace app
