// The server configuration window: its controls with their design-time
// defaults, and the buttons.
#include "app/forms/server_config_window.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/forms/limited_edit.h"
#include "app/forms/saved_configurations.h"
#include "config/settings/setting_lists.h"
#include "host/gui/button.h"
#include "host/gui/check_group.h"
#include "host/gui/combo_box.h"
#include "host/gui/file_open_edit.h"
#include "host/gui/labeled_edit.h"
#include "host/gui/spin_edit.h"

namespace app::forms {
namespace {

// Character limits for the edits below; both password boxes share the second one.
constexpr int kServerNameLength = 32;
constexpr int kPasswordLength = 16;

// Copies each C string into a std::string, so no entry of items may be null. An empty span gives
// an empty vector.
std::vector<std::string> Captions(std::span<const char* const> items) { return {items.begin(), items.end()}; }

// Captions and starting position come from the same SettingList, so default_position has to be an
// index into that list's own items. The box belongs to parent, as with every control made here.
host::ComboBox* ListOf(const config::SettingList& list, QWidget* parent) {
  return new host::ComboBox(Captions(list.items), list.default_position, parent);
}

// low, high and value are passed on in that order and unchecked, so callers must give a value that
// lies between the two bounds.
host::SpinEdit* WholeNumber(int low, int high, int value, QWidget* parent) {
  return new host::SpinEdit(low, high, value, 1, 0, parent);
}

}  // namespace

// Builds the window group by group, each control as a child of its group box and each box as a
// child of the window. Qt's parent ownership deletes them all with the window, so the raw pointers
// kept in the members need no delete. Nothing here touches the saved configurations or the map
// rotation window: both pointers are still null, and AttachConfigurations sets them later.
TForm2::TForm2() : host::Form("Server Config") {
  auto* admin = new QGroupBox("Server Admin", this);
  ServerNameEdit = LimitedEdit("Server Name", kServerNameLength, admin);
  RemotePasswordEdit = PasswordEdit("Remote Admin Password", kPasswordLength, admin);
  MatchPasswordEdit = PasswordEdit("Match Password", kPasswordLength, admin);
  ServerPathEdit = new host::FileOpenEdit("Server Path (exe)", "All files (*)", admin);
  InstallPathEdit = new host::FileOpenEdit("Server Manager Install Path", "", admin,
                                           host::FileOpenEdit::Browses::kFolder);
  auto* admin_layout = new QVBoxLayout(admin);
  // The order of this list is the order on screen from top to bottom. The element type is spelled
  // out because the pointers are of different classes, from which the compiler could not deduce a
  // common one.
  for (QWidget* control : std::initializer_list<QWidget*>{ServerNameEdit, RemotePasswordEdit, MatchPasswordEdit,
                                                          ServerPathEdit, InstallPathEdit}) {
    admin_layout->addWidget(control);
  }

  auto* networking = new QGroupBox("Networking", this);
  NetworkTypeList = ListOf(config::kNetworkTypeList, networking);
  DetectPublicAddressList = ListOf(config::kDetectPublicAddressList, networking);
  auto* networking_layout = new QFormLayout(networking);
  networking_layout->addRow("Network Type", NetworkTypeList);
  networking_layout->addRow("Detect Public Address", DetectPublicAddressList);

  auto* game = new QGroupBox("Game Settings", this);
  // Unlike the lists made by ListOf, this one takes its starting position from the class constant
  // kDefaultGameMode, which is 1. The constant must stay in step with the order of kGameModeItems,
  // and so must kDeathMatch, which is 0.
  GameModeList = new host::ComboBox(Captions(config::kGameModeItems), kDefaultGameMode, game);
  OptionsGroup = new host::CheckGroup("Options", Captions(config::kOptionItems), game);
  // Ticks every option from the constant's position to the last; earlier ones keep the state the
  // group gave them. With a constant of 3 and ten options, positions 3 to 9 would be ticked. An
  // option inserted before that position shifts which ones start ticked.
  for (int item = config::kFirstOptionTickedByDefault; item < OptionsGroup->Count(); ++item) {
    OptionsGroup->SetChecked(item, true);
  }
  MinPlayersEdit = WholeNumber(config::kMinPlayersLow, config::kMinPlayersHigh, config::kMinPlayersDefault, game);
  MaxPlayersEdit = WholeNumber(config::kMaxPlayersLow, config::kMaxPlayersHigh, config::kMaxPlayersDefault, game);
  MatchLengthList = ListOf(config::kMatchLengthList, game);
  MaxScoreList = ListOf(config::kMaxScoreList, game);
  TimeOfDayList = ListOf(config::kTimeOfDayList, game);
  WeatherTypeList = ListOf(config::kWeatherTypeList, game);
  StartRankEdit = WholeNumber(config::kStartRankLow, config::kStartRankHigh, config::kStartRankDefault, game);
  // Made without a parent, because the game box gets its top-level layout further down; addLayout
  // then takes this one over as a child.
  auto* fields = new QFormLayout;
  fields->addRow("Game Mode", GameModeList);
  fields->addRow("Minimum Players", MinPlayersEdit);
  fields->addRow("Maximum Players", MaxPlayersEdit);
  fields->addRow("Match Length (min)", MatchLengthList);
  fields->addRow("Maximum Score", MaxScoreList);
  fields->addRow("Time of Day", TimeOfDayList);
  fields->addRow("Weather Type", WeatherTypeList);
  fields->addRow("Starting Rank", StartRankEdit);
  auto* game_layout = new QHBoxLayout(game);
  game_layout->addLayout(fields);
  game_layout->addWidget(OptionsGroup);

  LMDButton1 = new host::Button("Map Rotation", this);
  LMDButton2 = new host::Button("Load", this);
  LMDButton3 = new host::Button("Save", this);
  Button1 = new host::Button("Test Cfg", this);
  Button2 = new host::Button("Map Tst", this);
  Button3 = new host::Button("Not visible", this);
  auto* buttons = new QHBoxLayout;
  for (host::Button* button : {LMDButton1, LMDButton2, LMDButton3, Button1, Button2, Button3}) {
    buttons->addWidget(button);
  }
  // An explicit hide stays in force when the window itself is shown, and Qt layouts give hidden
  // widgets no space, so the three visible buttons share the whole row.
  for (host::Button* hidden : {Button1, Button2, Button3}) hidden->setVisible(false);
  // The handlers capture this. The buttons are children of the window and go with it, so no click
  // can reach a window that is already gone.
  LMDButton1->OnClick = [this] { LMDButton1Click(); };
  LMDButton2->OnClick = [this] { LMDButton2Click(); };
  LMDButton3->OnClick = [this] { LMDButton3Click(); };
  Button1->OnClick = [this] { Button1Click(); };
  Button2->OnClick = [this] { Button2Click(); };
  Button3->OnClick = [this] { Button3Click(); };

  // Two columns: admin above networking on the left, the game box on the right across rows 0 and
  // 1, and the buttons in row 2 across both columns.
  auto* layout = new QGridLayout(this);
  layout->addWidget(admin, 0, 0);
  layout->addWidget(networking, 1, 0);
  layout->addWidget(game, 0, 1, 2, 1);
  layout->addLayout(buttons, 2, 0, 1, 2);
  SetClientSize(760, 520);
}

int TForm2::GameModeIndex() const { return GameModeList->ItemIndex(); }

// A click before AttachConfigurations has run is ignored. The handlers below test configurations_
// in the same way, separately from map_rotation_, so either may be attached as null without
// disabling the other's buttons.
void TForm2::LMDButton1Click() {
  if (map_rotation_ != nullptr) map_rotation_->Show();
}

void TForm2::LMDButton2Click() {
  if (configurations_ != nullptr) configurations_->LoadChosenConfig();
}

void TForm2::LMDButton3Click() {
  if (configurations_ != nullptr) configurations_->SaveChosenConfig();
}

void TForm2::Button1Click() {
  if (configurations_ != nullptr) configurations_->WriteTestServerCfg();
}

void TForm2::Button2Click() {
  if (configurations_ != nullptr) configurations_->NextRandomMap();
}

void TForm2::Button3Click() {}

}  // namespace app::forms
