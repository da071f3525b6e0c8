// The settings the console-event handlers read, taken live from where the
// operator keeps them: the in-game texts from the manager configuration
// record, the game mode from the server configuration window, the banned
// words from the ban configuration window's memo.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "stats/event_services.h"

namespace config {
struct ConfigRecord;
}

namespace app {

class SupervisorUi;

class ConsoleEventSettings : public stats::EventSettings {
 public:
  // record is borrowed and must outlive the settings.
  explicit ConsoleEventSettings(const config::ConfigRecord& record) : record_(record) {}

  // Where the game mode is read (borrowed); until then it is not Death Match.
  void AttachUi(const SupervisorUi& ui) { ui_ = &ui; }

  // Where the banned words are read; until one is bound there are none.
  void BindBannedWords(std::function<std::vector<std::string>()> banned_words) {
    banned_words_ = std::move(banned_words);
  }

  std::string TeamKillText() const override;
  std::string FoulLanguageText() const override;
  std::string WelcomeText() const override;
  std::string RankText() const override;
  std::string BanText1() const override;
  std::string BanText2() const override;
  std::string BanText3() const override;
  bool DeathMatch() const override;
  std::vector<std::string> BannedWords() const override;

 private:
  const config::ConfigRecord& record_;  // the manager configuration; not owned
  const SupervisorUi* ui_ = nullptr;    // the game mode; not owned
  std::function<std::vector<std::string>()> banned_words_;
};

}  // namespace app
