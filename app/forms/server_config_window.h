// The server configuration window ("Server Config"): every setting of the game
// server's configuration file, the Load and Save buttons of the manager
// configuration, the button that shows the map rotation, and three hidden
// test buttons. The supervision and the player statistics read the "Game
// Mode" list live; everything else reaches the record only on Save.
#pragma once

#include "host/gui/form.h"

namespace host {
class Button;
class CheckGroup;
class ComboBox;
class FileOpenEdit;
class LabeledEdit;
class SpinEdit;
}  // namespace host

namespace app::forms {

class SavedConfigurations;

class TForm2 : public host::Form {
 public:
  // Positions of the "Game Mode" list.
  static constexpr int kDeathMatch = 0;
  static constexpr int kDefaultGameMode = 1;  // "Team Death Match"

  TForm2();

  // The load and save behind the buttons and the map rotation window that
  // "Map Rotation" shows. Borrowed; null until attached.
  void AttachConfigurations(SavedConfigurations* configurations, host::Form* map_rotation) {
    configurations_ = configurations;
    map_rotation_ = map_rotation;
  }

  // Selected position of "Game Mode"; -1 when none.
  int GameModeIndex() const;

  // Handlers.
  void LMDButton1Click();  // "Map Rotation"
  void LMDButton2Click();  // "Load"
  void LMDButton3Click();  // "Save"
  void Button1Click();     // hidden: writes the configuration file "New.cfg"
  void Button2Click();     // hidden "Map Tst": the next random map
  void Button3Click();     // hidden "Not visible": nothing

  // "Server Admin". All controls are owned by the window.
  host::LabeledEdit* ServerNameEdit;         // "Server Name", 32 characters
  host::LabeledEdit* RemotePasswordEdit;     // "Remote Admin Password", 16
  host::LabeledEdit* MatchPasswordEdit;      // "Match Password", 16
  host::FileOpenEdit* ServerPathEdit;        // "Server Path (exe)"
  host::FileOpenEdit* InstallPathEdit;       // "Server Manager Install Path"
  // "Networking".
  host::ComboBox* NetworkTypeList;           // "Network Type"
  host::ComboBox* DetectPublicAddressList;   // "Detect Public Address"
  // "Game Settings".
  host::ComboBox* GameModeList;              // "Game Mode"
  host::CheckGroup* OptionsGroup;            // "Options"
  host::SpinEdit* MinPlayersEdit;            // "Minimum Players"
  host::SpinEdit* MaxPlayersEdit;            // "Maximum Players"
  host::ComboBox* MatchLengthList;           // "Match Length (min)"
  host::ComboBox* MaxScoreList;              // "Maximum Score"
  host::ComboBox* TimeOfDayList;             // "Time of Day"
  host::ComboBox* WeatherTypeList;           // "Weather Type"
  host::SpinEdit* StartRankEdit;             // "Starting Rank"
  host::Button* LMDButton1;                  // "Map Rotation"
  host::Button* LMDButton2;                  // "Load"
  host::Button* LMDButton3;                  // "Save"
  host::Button* Button1;                     // hidden
  host::Button* Button2;                     // hidden
  host::Button* Button3;                     // hidden

 private:
  SavedConfigurations* configurations_ = nullptr;
  host::Form* map_rotation_ = nullptr;
};

}  // namespace app::forms
