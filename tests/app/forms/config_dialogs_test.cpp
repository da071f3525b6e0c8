// ControlsToConfig and ConfigToControls driven through the real dialogs: the
// design-time defaults, every control to the record and back, and the value
// tables' edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "app/forms/auto_messages_window.h"
#include "app/forms/config_transfer.h"
#include "app/forms/map_rotation_window.h"
#include "app/forms/messages_window.h"
#include "app/forms/server_config_window.h"
#include "host/gui/button.h"
#include "host/gui/check_group.h"
#include "host/gui/combo_box.h"
#include "host/gui/file_open_edit.h"
#include "host/gui/labeled_edit.h"
#include "host/gui/radio_group.h"
#include "host/gui/spin_edit.h"
#include "tests/host/gui/test_application.h"

namespace app::forms {
namespace {

using config::ConfigRecord;
using config::ReadFixedText;

// The eight option flags in the "Options" list's order: RankedMatch,
// MatchPbEnabled, HardcoreMode, TeamBalance, TeamSwap, FriendlyFire,
// JoinInProgress, AllowVoting.
std::vector<std::int32_t> Options(const ConfigRecord& r) {
  return {r.RankedMatch, r.MatchPbEnabled, r.HardcoreMode, r.TeamBalance,
          r.TeamSwap,    r.FriendlyFire,   r.JoinInProgress, r.AllowVoting};
}

// Gives each case new windows with their design-time contents and a new record, so that nothing
// set in one case reaches the next.
class ConfigDialogsTest : public ::testing::Test {
 protected:
  // The result refers to the fixture's windows and does not copy them: what ConfigToControls sets
  // through it can be read from server_ or messages_ afterwards.
  ConfigDialogs Dialogs() { return ConfigDialogs{server_, messages_, auto_messages_, rotation_}; }

  // Made before the windows below, which need it.
  host::Application& application_ = host::testing::TestApplication();
  // Must stay above rotation_, which takes the record in its constructor; members are built in the
  // order they are declared.
  std::unique_ptr<ConfigRecord> record_ = std::make_unique<ConfigRecord>();
  TForm2 server_;
  TForm5 messages_;
  TForm9 auto_messages_;
  TForm8 rotation_{*record_};
};

TEST_F(ConfigDialogsTest, DesignTimeDefaultsGiveTheDefaultConfiguration) {
  // No control has been touched yet, so the values below come from the windows' own construction.
  ControlsToConfig(Dialogs(), *record_);
  const ConfigRecord& r = *record_;
  EXPECT_EQ(ReadFixedText(r.ServerName), "");
  EXPECT_EQ(r.NetworkType, 2);           // "LAN"
  EXPECT_EQ(r.DetectPublicAddress, 0);   // "No"
  EXPECT_EQ(ReadFixedText(r.GameModeWord), "TeamDeathmatch");
  EXPECT_EQ(Options(r), (std::vector<std::int32_t>{0, 0, 0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(r.MinPlayers, 1);
  EXPECT_EQ(r.MaxPlayers, 16);
  // The record holds seconds: 15 * 60 = 900.
  EXPECT_EQ(r.InRoundTime, 900);   // "15 min"
  EXPECT_EQ(r.MaxScore, 30);
  EXPECT_EQ(r.TimeOfDay, 0);       // "Map Default"
  EXPECT_EQ(r.WeatherType, 50);    // "Varied"
  EXPECT_EQ(r.StartRank, 0);
  EXPECT_EQ(r.RotationType, 0);    // "Fixed Rotation"
  EXPECT_EQ(ReadFixedText(r.WelcomeText), ", Welcome.");
  EXPECT_EQ(ReadFixedText(r.RankText), " Killer on ZRT Charts!");
  EXPECT_EQ(ReadFixedText(r.BanText1), " Banned, ");
  EXPECT_EQ(ReadFixedText(r.BanText2), "For ");
  EXPECT_EQ(ReadFixedText(r.BanText3), " Hrs, Sorry...");
  EXPECT_EQ(ReadFixedText(r.TeamKillText), " Warning: NO TeamKilling");
  EXPECT_EQ(ReadFixedText(r.FoulLanguageText), " Warning: NO Foul Language");
  EXPECT_FALSE(ReadFixedText(r.MatchEndText).empty());
  for (int k = 0; k < config::kAutoMessages; ++k) EXPECT_EQ(r.AutoMessageSeconds[k], 0);
}

// Sets every control of the three dialogs and the rotation type away from
// its default.
void SetEveryControl(const ConfigDialogs& d) {
  d.server.ServerNameEdit->SetText("Velvet Arena");
  d.server.RemotePasswordEdit->SetText("r3mote");
  d.server.MatchPasswordEdit->SetText("m4tch");
  d.server.ServerPathEdit->SetFilename("/opt/torvane/TorvaneServer");
  d.server.InstallPathEdit->SetFilename("/opt/manager");
  d.server.NetworkTypeList->SetItemIndex(0);
  d.server.DetectPublicAddressList->SetItemIndex(1);
  d.server.GameModeList->SetItemIndex(2);
  // Ticks items 0, 2, 4 and 6, which must come back as 1, 0, 1, 0, 1, 0, 1, 0; a flag exchanged
  // with its neighbour would show.
  for (int item = 0; item < 8; ++item) d.server.OptionsGroup->SetChecked(item, item % 2 == 0);
  d.server.MinPlayersEdit->SetValue(4);
  d.server.MaxPlayersEdit->SetValue(12);
  d.server.MatchLengthList->SetItemIndex(7);
  d.server.MaxScoreList->SetItemIndex(11);
  d.server.TimeOfDayList->SetItemIndex(4);
  d.server.WeatherTypeList->SetItemIndex(5);
  d.server.StartRankEdit->SetValue(19);
  for (std::size_t i = 0; i < d.messages.TextEdits.size(); ++i) {
    // Each edit gets its own number, so a text stored in the wrong field is noticed: "message 0"
    // belongs in WelcomeText and "message 7" in FoulLanguageText.
    d.messages.TextEdits[i]->SetText("message " + std::to_string(i));
  }
  for (int k = 0; k < config::kAutoMessages; ++k) {
    // Gives 100, 200 and so on, a different number for each message, so that mixed-up rows cannot
    // pass.
    d.auto_messages.SecondsEdits[k]->SetValue(100 * (k + 1));
    d.auto_messages.MessageEdits[k]->SetText("auto " + std::to_string(k));
  }
  d.map_rotation.RotationTypeGroup->SetItemIndex(1);
}

TEST_F(ConfigDialogsTest, EveryControlReachesTheRecordAndComesBack) {
  SetEveryControl(Dialogs());
  ControlsToConfig(Dialogs(), *record_);
  const ConfigRecord& r = *record_;
  EXPECT_EQ(ReadFixedText(r.ServerName), "Velvet Arena");
  EXPECT_EQ(ReadFixedText(r.RemotePassword), "r3mote");
  EXPECT_EQ(ReadFixedText(r.MatchPassword), "m4tch");
  EXPECT_EQ(ReadFixedText(r.ServerPath), "/opt/torvane/TorvaneServer");
  EXPECT_EQ(ReadFixedText(r.InstallPath), "/opt/manager");
  // The record holds the list index plus one: item 0 is saved as 1, "LAN" as 2, and no selection
  // (-1) as 0.
  EXPECT_EQ(r.NetworkType, 1);
  // Unlike the network type, this one is saved as the plain list index, so item 1 gives 1 and no
  // selection gives -1.
  EXPECT_EQ(r.DetectPublicAddress, 1);
  // The game mode is stored as a word and not as a list index, so the word has to be matched again
  // when the record is shown.
  EXPECT_EQ(ReadFixedText(r.GameModeWord), "Ctf");
  EXPECT_EQ(Options(r), (std::vector<std::int32_t>{1, 0, 1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(r.MinPlayers, 4);
  EXPECT_EQ(r.MaxPlayers, 12);
  // Item 7 is "45 min", and 45 * 60 = 2700.
  EXPECT_EQ(r.InRoundTime, 2700);
  EXPECT_EQ(r.MaxScore, 200);
  EXPECT_EQ(r.TimeOfDay, 21);
  // "Random" has no weather value of its own and is kept as -1.
  EXPECT_EQ(r.WeatherType, -1);
  EXPECT_EQ(r.StartRank, 19);
  EXPECT_EQ(r.RotationType, 1);
  EXPECT_EQ(ReadFixedText(r.WelcomeText), "message 0");
  EXPECT_EQ(ReadFixedText(r.FoulLanguageText), "message 7");
  for (int k = 0; k < config::kAutoMessages; ++k) {
    EXPECT_EQ(r.AutoMessageSeconds[k], 100 * (k + 1));
    EXPECT_EQ(ReadFixedText(r.AutoMessageTexts[k]), "auto " + std::to_string(k));
  }

  // Fresh dialogs show the record exactly as the first ones held it.
  TForm2 server;
  TForm5 messages;
  TForm9 auto_messages;
  TForm8 rotation(*record_);
  const ConfigDialogs fresh{server, messages, auto_messages, rotation};
  ConfigToControls(*record_, fresh);
  // Starts out like record_ did before its save, so fields that ControlsToConfig does not write
  // are equal in both and cannot upset the comparison below. It also means that such a field would
  // not be noticed there.
  auto again = std::make_unique<ConfigRecord>();
  ControlsToConfig(fresh, *again);
  // Compares every byte, including those behind the end of each text, so the transfer has to leave
  // the same bytes there on each save.
  EXPECT_EQ(std::memcmp(again.get(), record_.get(), sizeof(ConfigRecord)), 0);
  EXPECT_EQ(server.ServerNameEdit->Text(), "Velvet Arena");
  EXPECT_EQ(server.MatchLengthList->currentText().toStdString(), "45 min");
  EXPECT_EQ(server.WeatherTypeList->currentText().toStdString(), "Random");
  EXPECT_EQ(rotation.RotationTypeGroup->ItemIndex(), 1);
  EXPECT_EQ(messages.TextEdits[3]->Text(), "message 3");
  EXPECT_EQ(auto_messages.SecondsEdits[5]->Value(), 600);
}

// One trip of a single value: stored puts it in a record, ConfigToControls shows it, shown reads
// the dialog, ControlsToConfig saves to a second record, and saved reads the value from there.
// Where expected_saved differs from the stored value, opening and saving the dialog changes the
// configuration.
struct ShownCase {
  const char* name;
  std::function<void(ConfigRecord&)> stored;  // applied to an all-zero record
  std::function<std::string(TForm2&)> shown;  // what the dialog shows
  std::string expected_shown;
  std::function<std::int32_t(const ConfigRecord&)> saved;  // read back after a save
  std::int32_t expected_saved;
};

std::string Shown(const host::ComboBox* list) {
  // An index below zero means that nothing is selected; the marker keeps this apart from an entry
  // whose text is empty.
  return list->ItemIndex() < 0 ? "<none>" : list->currentText().toStdString();
}

TEST_F(ConfigDialogsTest, StoredValuesShowThroughTheValueTablesAndSaveBack) {
  // A value missing from a table is not rounded to the nearest entry: score 33 becomes 25 although
  // 30 is in the list, and weather 60 becomes "Clear" (0), not "Varied" (50). The player counts
  // and the rank are limited to their range instead, so 40 players become 16 and rank -4 becomes
  // 0.
  const std::vector<ShownCase> cases = {
      {"match length 1000 shows Infinite", [](ConfigRecord& r) { r.InRoundTime = 1000; },
       [](TForm2& f) { return Shown(f.MatchLengthList); }, "Infinite",
       [](const ConfigRecord& r) { return r.InRoundTime; }, 0},
      {"max score 33 shows 25", [](ConfigRecord& r) { r.MaxScore = 33; },
       [](TForm2& f) { return Shown(f.MaxScoreList); }, "25", [](const ConfigRecord& r) { return r.MaxScore; }, 25},
      {"weather 60 shows Clear", [](ConfigRecord& r) { r.WeatherType = 60; },
       [](TForm2& f) { return Shown(f.WeatherTypeList); }, "Clear",
       [](const ConfigRecord& r) { return r.WeatherType; }, 0},
      {"time of day 6 shows Dawn", [](ConfigRecord& r) { r.TimeOfDay = 6; },
       [](TForm2& f) { return Shown(f.TimeOfDayList); }, "Dawn", [](const ConfigRecord& r) { return r.TimeOfDay; },
       6},
      {"network type 0 shows nothing and saves 0", [](ConfigRecord& r) { r.NetworkType = 0; },
       [](TForm2& f) { return Shown(f.NetworkTypeList); }, "<none>",
       [](const ConfigRecord& r) { return r.NetworkType; }, 0},
      {"network type 1 shows OnLine", [](ConfigRecord& r) { r.NetworkType = 1; },
       [](TForm2& f) { return Shown(f.NetworkTypeList); }, "OnLine",
       [](const ConfigRecord& r) { return r.NetworkType; }, 1},
      {"network type 3 shows nothing", [](ConfigRecord& r) { r.NetworkType = 3; },
       [](TForm2& f) { return Shown(f.NetworkTypeList); }, "<none>",
       [](const ConfigRecord& r) { return r.NetworkType; }, 0},
      {"detect public address 5 shows nothing and saves -1", [](ConfigRecord& r) { r.DetectPublicAddress = 5; },
       [](TForm2& f) { return Shown(f.DetectPublicAddressList); }, "<none>",
       [](const ConfigRecord& r) { return r.DetectPublicAddress; }, -1},
      {"game mode deathmatch in lower case falls back",
       [](ConfigRecord& r) { config::WriteFixedText(r.GameModeWord, "deathmatch"); },
       [](TForm2& f) { return Shown(f.GameModeList); }, "Death Match",
       [](const ConfigRecord& r) { return r.GameModeWord[0] == 'D' ? 1 : 0; }, 1},
      {"game mode Uprising", [](ConfigRecord& r) { config::WriteFixedText(r.GameModeWord, "Uprising"); },
       [](TForm2& f) { return Shown(f.GameModeList); }, "Uprising",
       [](const ConfigRecord& r) { return r.GameModeWord[0] == 'U' ? 1 : 0; }, 1},
      {"minimum players 0 shows 1", [](ConfigRecord& r) { r.MinPlayers = 0; },
       [](TForm2& f) { return std::to_string(static_cast<int>(f.MinPlayersEdit->Value())); }, "1",
       [](const ConfigRecord& r) { return r.MinPlayers; }, 1},
      {"maximum players 40 shows 16", [](ConfigRecord& r) { r.MaxPlayers = 40; },
       [](TForm2& f) { return std::to_string(static_cast<int>(f.MaxPlayersEdit->Value())); }, "16",
       [](const ConfigRecord& r) { return r.MaxPlayers; }, 16},
      {"starting rank -4 shows 0", [](ConfigRecord& r) { r.StartRank = -4; },
       [](TForm2& f) { return std::to_string(static_cast<int>(f.StartRankEdit->Value())); }, "0",
       [](const ConfigRecord& r) { return r.StartRank; }, 0},
      {"option ticked for any non-zero value", [](ConfigRecord& r) { r.HardcoreMode = 7; },
       [](TForm2& f) { return f.OptionsGroup->Checked(2) ? std::string("ticked") : std::string("unticked"); },
       "ticked", [](const ConfigRecord& r) { return r.HardcoreMode; }, 1},
  };
  for (const ShownCase& c : cases) {
    // A new record for each case, so that only the value under test differs from zero.
    auto stored = std::make_unique<ConfigRecord>();
    c.stored(*stored);
    // The same windows serve all cases, so each transfer must overwrite what the previous case
    // left, including clearing a list's selection.
    ConfigToControls(*stored, Dialogs());
    EXPECT_EQ(c.shown(server_), c.expected_shown) << c.name;
    auto saved = std::make_unique<ConfigRecord>();
    // Saves to a second record; reading the first one back would only return the value put in
    // above.
    ControlsToConfig(Dialogs(), *saved);
    EXPECT_EQ(c.saved(*saved), c.expected_saved) << c.name;
  }
}

TEST_F(ConfigDialogsTest, AnAllZeroRecordShowsTheFallbacksAndSavesThem) {
  ConfigToControls(*record_, Dialogs());
  EXPECT_EQ(server_.MinPlayersEdit->Value(), 1);
  // Zero is raised to the lower limit 1; the default of 16 does not come back here.
  EXPECT_EQ(server_.MaxPlayersEdit->Value(), 1);
  // Network types start at 1, so 0 matches no entry and the list is left without a selection.
  EXPECT_EQ(server_.NetworkTypeList->ItemIndex(), -1);
  EXPECT_EQ(Shown(server_.DetectPublicAddressList), "No");
  EXPECT_EQ(Shown(server_.GameModeList), "Death Match");
  EXPECT_EQ(Shown(server_.MatchLengthList), "Infinite");
  EXPECT_EQ(Shown(server_.MaxScoreList), "No Limit");
  EXPECT_EQ(Shown(server_.TimeOfDayList), "Map Default");
  EXPECT_EQ(Shown(server_.WeatherTypeList), "Clear");
  for (int item = 0; item < 8; ++item) EXPECT_FALSE(server_.OptionsGroup->Checked(item)) << item;
  for (std::size_t i = 0; i < messages_.TextEdits.size(); ++i) EXPECT_EQ(messages_.TextEdits[i]->Text(), "");
  // Saves over the record that was shown: the fallbacks now replace its zeros, so the player
  // counts become 1 and the empty game mode becomes "Deathmatch". The network type stays 0,
  // because an empty selection is saved as 0.
  ControlsToConfig(Dialogs(), *record_);
  EXPECT_EQ(record_->NetworkType, 0);
  EXPECT_EQ(record_->MinPlayers, 1);
  EXPECT_EQ(record_->MaxPlayers, 1);
  EXPECT_EQ(ReadFixedText(record_->GameModeWord), "Deathmatch");
}

TEST_F(ConfigDialogsTest, DefaultsButtonChangesOnlyTheDialog) {
  // A text unlike the default, so that the last check can tell an untouched record from one the
  // button has written to.
  config::WriteFixedText(record_->WelcomeText, "hi");
  ConfigToControls(*record_, Dialogs());
  messages_.TextEdits[6]->SetText("changed");
  // click() runs the connected handler before it returns, so the edits can be checked at once.
  messages_.DefaultsButton->click();
  EXPECT_EQ(messages_.TextEdits[0]->Text(), ", Welcome.");
  EXPECT_EQ(messages_.TextEdits[6]->Text(), " Warning: NO TeamKilling");
  EXPECT_EQ(ReadFixedText(record_->WelcomeText), "hi");
}

TEST_F(ConfigDialogsTest, TextsLongerThanTheirFieldsAreCutOnACharacterBoundary) {
  // The edits stop at 63 characters; in two-byte characters that is more
  // than the field's 63 bytes.
  std::string two_byte;
  // 40 characters pass the edit's limit of 63 but take 80 bytes, so the cut has to happen on the
  // way to the record.
  for (int i = 0; i < 40; ++i) two_byte += "\xc3\xa9";
  messages_.TextEdits[0]->SetText(two_byte);
  ControlsToConfig(Dialogs(), *record_);
  const std::string stored = ReadFixedText(record_->WelcomeText);
  // 31 whole characters of two bytes make 62; a 63rd byte would be the first half of the next one.
  EXPECT_EQ(stored.size(), 62u);
  EXPECT_EQ(stored, two_byte.substr(0, 62));
}

}  // namespace
}  // namespace app::forms
