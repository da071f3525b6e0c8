// The copy between the configuration dialogs and the record.
#include "app/forms/config_transfer.h"

#include <cmath>

#include "app/forms/auto_messages_window.h"
#include "app/forms/map_rotation_window.h"
#include "app/forms/messages_window.h"
#include "app/forms/server_config_window.h"
#include "config/settings/message_texts.h"
#include "config/settings/setting_lists.h"
#include "host/gui/check_group.h"
#include "host/gui/combo_box.h"
#include "host/gui/file_open_edit.h"
#include "host/gui/labeled_edit.h"
#include "host/gui/radio_group.h"
#include "host/gui/spin_edit.h"

namespace app::forms {
namespace {

// Moves the settings between the dialogs' controls and the configuration record, with one function
// for each direction. Texts pass through WriteFixedText and ReadFixedText, and most lists pass
// through value tables, so the record holds a value and not a list position. Options and message
// texts are reached through tables of member pointers whose order matches the controls. Spin edits
// lose their fraction toward zero, so 2.9 is stored as 2. Both functions handle the same fields in
// the same order; a new setting needs a line in each, or it is lost in one direction.
std::int32_t WholePart(const host::SpinEdit& edit) { return static_cast<std::int32_t>(std::trunc(edit.Value())); }

std::int32_t ListValue(const host::ComboBox& list, const config::SettingList& values) {
  return config::ListValue(values, list.ItemIndex());
}

// The reverse of ListValue above. A stored value that the table lacks shows as the list's
// fallback, so copying the controls back afterwards stores the fallback's value in its place.
void ShowListValue(host::ComboBox& list, const config::SettingList& values, std::int32_t value) {
  list.SetItemIndex(config::ListPosition(values, value));
}

}  // namespace

// Overwrites the fields one by one without comparing or checking them against each other;
// MinPlayers, for example, is not held against MaxPlayers here.
void ControlsToConfig(const ConfigDialogs& dialogs, config::ConfigRecord& record) {
  const TForm2& server = dialogs.server;
  config::WriteFixedText(record.ServerName, server.ServerNameEdit->Text());
  config::WriteFixedText(record.RemotePassword, server.RemotePasswordEdit->Text());
  config::WriteFixedText(record.MatchPassword, server.MatchPasswordEdit->Text());
  config::WriteFixedText(record.ServerPath, server.ServerPathEdit->Filename());
  config::WriteFixedText(record.InstallPath, server.InstallPathEdit->Filename());
  record.NetworkType = ListValue(*server.NetworkTypeList, config::kNetworkTypeList);
  record.DetectPublicAddress = ListValue(*server.DetectPublicAddressList, config::kDetectPublicAddressList);
  // The game mode is stored as a word, not a number, so the list position is translated here and
  // GameModePosition finds it again on the way back.
  config::WriteFixedText(record.GameModeWord, config::GameModeWord(server.GameModeList->ItemIndex()));
  // Check box number item and kOptionFields[item] must mean the same option. Reordering one
  // without the other would store ticks in the wrong fields.
  for (std::size_t item = 0; item < config::kOptionFields.size(); ++item) {
    record.*config::kOptionFields[item] = server.OptionsGroup->Checked(static_cast<int>(item)) ? 1 : 0;
  }
  record.MinPlayers = WholePart(*server.MinPlayersEdit);
  record.MaxPlayers = WholePart(*server.MaxPlayersEdit);
  // The "MatchLength" list is kept in the field InRoundTime; ConfigToControls pairs the same two.
  record.InRoundTime = ListValue(*server.MatchLengthList, config::kMatchLengthList);
  record.MaxScore = ListValue(*server.MaxScoreList, config::kMaxScoreList);
  record.TimeOfDay = ListValue(*server.TimeOfDayList, config::kTimeOfDayList);
  record.WeatherType = ListValue(*server.WeatherTypeList, config::kWeatherTypeList);
  record.StartRank = WholePart(*server.StartRankEdit);

  // The message window's edits run parallel to kMessageTexts: edit number index belongs to the
  // field named by entry index, so TextEdits needs an edit for each entry.
  for (std::size_t index = 0; index < config::kMessageTexts.size(); ++index) {
    config::WriteFixedText(record.*config::kMessageTexts[index].field, dialogs.messages.TextEdits[index]->Text());
  }
  for (int entry = 0; entry < config::kAutoMessages; ++entry) {
    record.AutoMessageSeconds[entry] = WholePart(*dialogs.auto_messages.SecondsEdits[entry]);
    config::WriteFixedText(record.AutoMessageTexts[entry], dialogs.auto_messages.MessageEdits[entry]->Text());
  }
  // Stored as the bare position, without a value table, so the order of the radio buttons is part
  // of the stored meaning.
  record.RotationType = dialogs.map_rotation.RotationTypeGroup->ItemIndex();
}

void ConfigToControls(const config::ConfigRecord& record, const ConfigDialogs& dialogs) {
  // ConfigDialogs holds references, so its controls can be changed even though the struct itself
  // is passed as const.
  TForm2& server = dialogs.server;
  server.ServerNameEdit->SetText(config::ReadFixedText(record.ServerName));
  server.RemotePasswordEdit->SetText(config::ReadFixedText(record.RemotePassword));
  server.MatchPasswordEdit->SetText(config::ReadFixedText(record.MatchPassword));
  server.ServerPathEdit->SetFilename(config::ReadFixedText(record.ServerPath));
  server.InstallPathEdit->SetFilename(config::ReadFixedText(record.InstallPath));
  ShowListValue(*server.NetworkTypeList, config::kNetworkTypeList, record.NetworkType);
  ShowListValue(*server.DetectPublicAddressList, config::kDetectPublicAddressList, record.DetectPublicAddress);
  server.GameModeList->SetItemIndex(config::GameModePosition(config::ReadFixedText(record.GameModeWord)));
  for (std::size_t item = 0; item < config::kOptionFields.size(); ++item) {
    // Any value other than 0 ticks the box; a stored 5 shows as ticked and goes back as 1.
    server.OptionsGroup->SetChecked(static_cast<int>(item), record.*config::kOptionFields[item] != 0);
  }
  // SetValue brings a number outside the edit's range into it, so the control can differ from the
  // record until the controls are copied back.
  server.MinPlayersEdit->SetValue(record.MinPlayers);
  server.MaxPlayersEdit->SetValue(record.MaxPlayers);
  ShowListValue(*server.MatchLengthList, config::kMatchLengthList, record.InRoundTime);
  ShowListValue(*server.MaxScoreList, config::kMaxScoreList, record.MaxScore);
  ShowListValue(*server.TimeOfDayList, config::kTimeOfDayList, record.TimeOfDay);
  ShowListValue(*server.WeatherTypeList, config::kWeatherTypeList, record.WeatherType);
  server.StartRankEdit->SetValue(record.StartRank);

  for (std::size_t index = 0; index < config::kMessageTexts.size(); ++index) {
    dialogs.messages.TextEdits[index]->SetText(config::ReadFixedText(record.*config::kMessageTexts[index].field));
  }
  for (int entry = 0; entry < config::kAutoMessages; ++entry) {
    dialogs.auto_messages.SecondsEdits[entry]->SetValue(record.AutoMessageSeconds[entry]);
    dialogs.auto_messages.MessageEdits[entry]->SetText(config::ReadFixedText(record.AutoMessageTexts[entry]));
  }
  dialogs.map_rotation.RotationTypeGroup->SetItemIndex(record.RotationType);
}

}  // namespace app::forms
