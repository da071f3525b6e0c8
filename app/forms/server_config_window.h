// The server configuration window ("Server Config"). For now it holds only
// the "Game Mode" list, which the supervision and the player statistics read
// live; the rest of its settings come with the configuration dialogs.
#pragma once

#include "host/gui/form.h"

namespace host {
class ComboBox;
}

namespace app::forms {

class TForm2 : public host::Form {
 public:
  // Positions of the "Game Mode" list.
  static constexpr int kDeathMatch = 0;
  static constexpr int kDefaultGameMode = 1;  // "Team Death Match"

  TForm2();

  // Selected position of "Game Mode"; -1 when none.
  int GameModeIndex() const;

  host::ComboBox* GameModeList;  // "Game Mode"; owned by the window
};

}  // namespace app::forms
