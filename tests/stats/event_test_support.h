// Doubles of what the player statistics need around them: a server input
// that records every command, and settings the test fills in.
#pragma once

#include <string>
#include <vector>

#include "stats/event_services.h"

namespace stats::testing {

class RecordingCommands : public ServerCommands {
 public:
  void SendServerCommand(const std::string& text) override { commands.push_back(text); }
  // Everything sent since the last call, emptied.
  std::vector<std::string> Take() { return std::exchange(commands, {}); }

  std::vector<std::string> commands;
};

class FixedEventSettings : public EventSettings {
 public:
  std::string TeamKillText() const override { return team_kill_text; }
  std::string FoulLanguageText() const override { return foul_language_text; }
  std::string WelcomeText() const override { return welcome_text; }
  std::string RankText() const override { return rank_text; }
  std::string BanText1() const override { return ban_text1; }
  std::string BanText2() const override { return ban_text2; }
  std::string BanText3() const override { return ban_text3; }
  bool DeathMatch() const override { return death_match; }
  std::vector<std::string> BannedWords() const override { return banned_words; }

  std::string team_kill_text = " stop team killing";
  std::string foul_language_text = " mind your language";
  std::string welcome_text = " welcome";
  std::string rank_text = " this week";
  std::string ban_text1 = " banned for ";
  std::string ban_text2 = "ban lasts ";
  std::string ban_text3 = " hours";
  bool death_match = false;
  std::vector<std::string> banned_words;
};

}  // namespace stats::testing
