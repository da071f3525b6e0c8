// The main window: its controls, their places, and the handlers that forward
// to the server supervision.
#include "app/forms/main_window.h"

#include <QGroupBox>

#include "app/console/services/player_tables.h"
#include "app/console/supervisor.h"
#include "app/forms/ban_config_window.h"
#include "app/forms/column_chooser_items.h"
#include "app/forms/log_window_binding.h"
#include "app/forms/manager_config_window.h"
#include "app/forms/player_grid_actions.h"
#include "app/forms/server_config_window.h"
#include "dataset_base/data_source.h"
#include "host/gui/button.h"
#include "host/gui/check_box.h"
#include "host/gui/check_list_combo_box.h"
#include "host/gui/file_open_edit.h"
#include "host/gui/grid_view.h"
#include "host/gui/label.h"
#include "host/gui/labeled_edit.h"
#include "host/gui/memo.h"
#include "host/gui/message_presenter.h"
#include "host/gui/properties_storage.h"
#include "host/gui/rich_edit.h"
#include "platform/files.h"

namespace app::forms {
namespace {

// Builds the main window and links it to the code that does the work. Clicks and timer ticks go to
// the supervisor, and the grid's menu items go to the grid actions. In return, the supervisor,
// which is given the window itself, sets captions, Timer2 and the online filter box, and reads the
// operator's choices through the functions at the end. The constructor's order matters: controls
// first, then the objects that use them, then the handlers, then the supervisor's Initialize, and
// last the grid's data and columns. The other windows are reached through dialogs_, whose pointers
// may be null.
constexpr int kClientWidth = 1070;
constexpr int kClientHeight = 732;

// The grid's popup menu items, as CreateControls lists them.
constexpr int kKickPlayerItem = 1;
constexpr int kBanPlayerItem = 2;
constexpr int kWatchPlayerItem = 3;
constexpr int kClearPlayerStatsItem = 4;
constexpr int kClearPlayerDataItem = 5;

}  // namespace

TForm1::TForm1(const std::string& base_directory, const SupervisorServices& services)
    : host::Form("Torvane 2 Server Manager"), base_directory_(base_directory) {
  SetMainForm(true);
  CreateControls();
  SetClientSize(kClientWidth, kClientHeight);
  CenterOnScreen();

  // The log window's design text is its first line.
  log_document_.AppendLine("Log Window");
  // The binding copies the lines the document already holds, so the line added above appears in
  // the widget too.
  log_binding_ = std::make_unique<LogWindowBinding>(log_document_, *LMDRichEdit1);

  // The supervisor receives this window and may call its setters, which use the controls without a
  // null check. CreateControls must therefore have run before.
  supervisor_ = std::make_unique<app::Supervisor>(*this, log_document_, services.statistics,
                                                  services.configuration, services.tables, services.clock);
  // The callback looks up supervisor_ only when a command is sent, so the supervisor has to exist
  // whenever a grid action runs.
  grid_actions_ = std::make_unique<PlayerGridActions>(
      services.tables, services.statistics,
      [this](const std::string& text) { supervisor_->SendServerCommand(text); }, services.clock);
  // Connected before Initialize, so a timer that is started there already has its handler.
  ConnectHandlers();
  supervisor_->Initialize(base_directory_);

  // The grid shows QBXTable1, which the statistics keep filtered to the players online.
  DataSource1 = std::make_unique<host::TDataSource>();
  DataSource1->SetDataSet(services.tables.Table1Dataset());
  DBGrid1->SetDataSource(DataSource1.get());
  DataSource2 = std::make_unique<host::TDataSource>();
  DataSource2->SetDataSet(services.tables.Table2Dataset());

  // The grid shows no column until the operator accepts the column chooser.
  DBGrid1->HideAllColumns();
  // The start ticks are item positions, not grid columns: 24 is "CurrentMatchWarnings", which
  // controls column 32. LMDLabeledCheckListComboBox1DropDownAccept makes that translation.
  for (int item : kColumnChooserStartTicks) LMDLabeledCheckListComboBox1->SetChecked(item, true);
}

TForm1::~TForm1() {
  // Both timers call supervisor_. They are stopped first so that no tick can reach it while the
  // members are being destroyed.
  Timer1.SetEnabled(false);
  Timer2.SetEnabled(false);
}

// Places the controls at fixed pixel positions inside the client area, so a change of kClientWidth
// or kClientHeight means changing the numbers here. The grid, for example, ends at 8 + 1054 = 1062
// and 468 + 256 = 724, which leaves a margin of 8 on the right and at the bottom. Each control
// gets a parent, through which Qt owns it.
void TForm1::CreateControls() {
  // Left column: the log window and the console line below it.
  LMDRichEdit1 = new host::RichEdit(this);
  LMDRichEdit1->setGeometry(8, 8, 700, 400);

  LMDLabeledEdit1 = new host::LabeledEdit("Message:", this);
  LMDLabeledEdit1->setGeometry(8, 414, 600, 44);
  LMDButton8 = new host::Button("Send", this);
  LMDButton8->setGeometry(616, 428, 92, 30);

  // Right column: selector, launch, labels, the other windows' buttons.
  LMDLabeledFileOpenEdit1 = new host::FileOpenEdit(
      "Server Configuration Select", "Server Config (*.scg);;All files (*)", this);
  LMDLabeledFileOpenEdit1->setGeometry(720, 8, 342, 46);

  LMDButton7 = new host::Button("Launch Server", this);
  LMDButton7->setGeometry(720, 62, 166, 32);
  LMDButton9 = new host::Button("Next Map", this);
  LMDButton9->SetHint("Can only be used when in Lobby");
  LMDButton9->setGeometry(896, 62, 166, 32);

  LMDLabel1 = new host::Label("Current Map:", this);
  LMDLabel1->setGeometry(720, 104, 342, 20);
  LMDLabel2 = new host::Label("Match Time 0:0", this);
  LMDLabel2->SetHint("timer is reset at start of match only");
  LMDLabel2->setGeometry(720, 128, 342, 20);
  LMDStaticText1 = new host::StaticText("Number of Re-Starts: 0", this);
  LMDStaticText1->setGeometry(720, 152, 200, 22);

  auto* actions = new QGroupBox("Manager Actions", this);
  actions->setGeometry(720, 184, 342, 152);
  LMDButton1 = new host::Button("Server Config", actions);
  LMDButton2 = new host::Button("Manager Config", actions);
  LMDButton3 = new host::Button("Ban Config", actions);
  LMDButton4 = new host::Button("Messages Setup", actions);
  LMDButton5 = new host::Button("Player Stats", actions);
  LMDButton6 = new host::Button("Logs", actions);
  host::Button* action_buttons[] = {LMDButton1, LMDButton2, LMDButton3, LMDButton4, LMDButton5, LMDButton6};
  for (int index = 0; index < 6; ++index) {
    // Fills two columns row by row, relative to the group box. Index 3, "Messages Setup", gets x =
    // 10 + 1 * 166 = 176 and y = 28 + 1 * 40 = 68, the right place in the second row.
    action_buttons[index]->setGeometry(10 + (index % 2) * 166, 28 + (index / 2) * 40, 156, 32);
  }

  LMDCheckBox1 = new host::CheckBox("Show only Online", true, this);
  LMDCheckBox1->setGeometry(720, 346, 200, 24);
  StaticText1 = new host::StaticText("Vessik-TVN-SM - Ver. 00.63", this);
  StaticText1->setGeometry(720, 380, 200, 22);

  // The order must stay that of kColumnChooserItems, because ticks are read by position and
  // matched with kColumnChooserColumns.
  std::vector<std::string> chooser_items(kColumnChooserItems.begin(), kColumnChooserItems.end());
  LMDLabeledCheckListComboBox1 = new host::CheckListComboBox("Show Items", chooser_items, this);
  LMDLabeledCheckListComboBox1->setGeometry(720, 428, 342, 30);

  // Bottom: the player grid.
  DBGrid1 = new host::GridView({"DONOT LEAVE OPEN", "Kick Player", "Ban Player", "Watch Player",
                                "Clear Player Stats", "Clear Player Data"},
                               this);
  DBGrid1->setGeometry(8, 468, 1054, 256);

  Button1 = new host::Button("Test 1", this);
  Button1->setGeometry(930, 346, 60, 24);
  Button1->setVisible(false);
  Button2 = new host::Button("Test 2", this);
  Button2->setGeometry(1000, 346, 60, 24);
  Button2->setVisible(false);
}

// Each handler captures the window and looks up its members when it runs, so the window must
// outlive any event its controls or timers can raise.
void TForm1::ConnectHandlers() {
  LMDButton1->OnClick = [this] { LMDButton1Click(); };
  LMDButton2->OnClick = [this] { LMDButton2Click(); };
  LMDButton3->OnClick = [this] { LMDButton3Click(); };
  LMDButton4->OnClick = [this] { LMDButton4Click(); };
  LMDButton5->OnClick = [this] { LMDButton5Click(); };
  LMDButton6->OnClick = [this] { LMDButton6Click(); };
  LMDButton7->OnClick = [this] { LMDButton7Click(); };
  LMDButton8->OnClick = [this] { LMDButton8Click(); };
  // Enter in the message line sends it, as "Send" does.
  LMDLabeledEdit1->OnReturn = [this] { LMDButton8Click(); };
  LMDButton9->OnClick = [this] { LMDButton9Click(); };
  LMDCheckBox1->OnChange = [this] { LMDCheckBox1Change(); };
  LMDLabeledCheckListComboBox1->OnDropDownAccept = [this] { LMDLabeledCheckListComboBox1DropDownAccept(); };
  DBGrid1->OnPopup = [this] { LMDPopupMenu1Popup(); };
  DBGrid1->OnAfterPopup = [this] { LMDPopupMenu1AfterPopUp(); };
  // Item 0, "DONOT LEAVE OPEN", is a caption without action.
  DBGrid1->SetPopupMenuHandler(kKickPlayerItem, [this] { KickPlayer2Click(); });
  DBGrid1->SetPopupMenuHandler(kBanPlayerItem, [this] { BanPlayer2Click(); });
  DBGrid1->SetPopupMenuHandler(kWatchPlayerItem, [this] { WatchPlayer2Click(); });
  DBGrid1->SetPopupMenuHandler(kClearPlayerStatsItem, [this] { ClearPlayerStats1Click(); });
  DBGrid1->SetPopupMenuHandler(kClearPlayerDataItem, [this] { ClearPlayerData1Click(); });
  Button1->OnClick = [this] { Button1Click(); };
  Button2->OnClick = [this] { Button2Click(); };
  Timer1.OnTimer = [this] { supervisor_->Timer1Timer(); };
  Timer2.OnTimer = [this] { supervisor_->Timer2Timer(); };
}

// Loads the stored selection, shows it in the file selector and only then starts saving changes.
// The storage is a member because the change handler goes on using it after this function returns.
void TForm1::RestoreSelection(const std::string& path) {
  selection_storage_ = std::make_unique<host::PropertiesStorage>(path);
  std::string error;
  // If the load fails or holds no such value, the selector keeps what it has; the handler below is
  // installed either way, so a later choice is still saved.
  if (selection_storage_->Load(&error)) {
    if (auto filename = selection_storage_->Value(kSelectorComponent, kSelectorProperty)) {
      LMDLabeledFileOpenEdit1->SetFilename(*filename);
    }
  }
  // Installed after SetFilename above, so restoring the selection does not write it straight back.
  LMDLabeledFileOpenEdit1->OnChange = [this] {
    selection_storage_->SetValue(kSelectorComponent, kSelectorProperty, LMDLabeledFileOpenEdit1->Filename());
    std::string save_error;
    // The selection only has to be found again at the next start; a file that
    // cannot be written costs that and nothing else, so the operator is not
    // interrupted for it.
    selection_storage_->Save(&save_error);
  };
}

void TForm1::FormShow() {
  const std::string path = platform::JoinPath(base_directory_, "Foulwords.txt");
  // The ban window must already be in dialogs_ when this window is shown, or nothing is loaded.
  // Without the file, the memo keeps the words it was built with.
  if (dialogs_.form4 != nullptr && platform::FileExists(path)) dialogs_.form4->BannedWordsMemo->LoadFromFile(path);
}

void TForm1::FormClose() { supervisor_->FormClose(); }

// A window that was not supplied makes its button do nothing.
void TForm1::ShowDialog(host::Form* dialog) {
  if (dialog != nullptr) dialog->Show();
}

void TForm1::LMDButton1Click() { ShowDialog(dialogs_.form2); }
void TForm1::LMDButton2Click() { ShowDialog(dialogs_.form3); }
void TForm1::LMDButton3Click() { ShowDialog(dialogs_.form4); }
void TForm1::LMDButton4Click() { ShowDialog(dialogs_.form5); }
void TForm1::LMDButton5Click() { ShowDialog(dialogs_.form6); }
void TForm1::LMDButton6Click() { ShowDialog(dialogs_.form7); }

void TForm1::LMDButton7Click() { supervisor_->LaunchButtonClick(); }

// Passes the text on before clearing the edit. An empty line is passed on as well; nothing here
// filters it.
void TForm1::LMDButton8Click() {
  supervisor_->SendButtonClick(LMDLabeledEdit1->Text());
  LMDLabeledEdit1->SetText(std::string());
}

void TForm1::LMDButton9Click() { supervisor_->NextMapButtonClick(); }

void TForm1::LMDCheckBox1Change() { supervisor_->ShowOnlyOnlineChanged(LMDCheckBox1->Checked()); }

// Applies every item, ticked or not, so removing a tick hides its column again. Item 21,
// "CurrentMatchLeader_1", controls column 26. Columns that no item names, such as 21 and 22, are
// not touched and stay as HideAllColumns left them.
void TForm1::LMDLabeledCheckListComboBox1DropDownAccept() {
  for (std::size_t item = 0; item < kColumnChooserColumns.size(); ++item) {
    const int index = static_cast<int>(item);
    DBGrid1->SetColumnVisible(kColumnChooserColumns[item], LMDLabeledCheckListComboBox1->Checked(index));
  }
}

void TForm1::LMDPopupMenu1Popup() {
  // Remembers whether Timer2 was running before stopping it, so that none of its ticks runs while
  // the menu is open.
  timer2_before_popup_ = Timer2.Enabled();
  Timer2.SetEnabled(false);
}

// Puts back the earlier state instead of simply switching the timer on: if Timer2 was off when the
// menu opened, it stays off.
void TForm1::LMDPopupMenu1AfterPopUp() { Timer2.SetEnabled(timer2_before_popup_); }

// The menu handlers pass no player on; the actions have only the tables and services they were
// given in the constructor to go by.
void TForm1::KickPlayer2Click() { grid_actions_->KickPlayer(); }
void TForm1::BanPlayer2Click() { grid_actions_->BanPlayer(); }
void TForm1::WatchPlayer2Click() { grid_actions_->WatchPlayer(); }
void TForm1::ClearPlayerStats1Click() { grid_actions_->ClearPlayerStats(); }
void TForm1::ClearPlayerData1Click() { grid_actions_->ClearPlayerData(); }

void TForm1::Button1Click() {}
void TForm1::Button2Click() {}

void TForm1::SetCurrentMapCaption(const std::string& caption) { LMDLabel1->SetCaption(caption); }
void TForm1::SetMatchTimeCaption(const std::string& caption) { LMDLabel2->SetCaption(caption); }
void TForm1::SetRestartCountCaption(const std::string& caption) { LMDStaticText1->SetCaption(caption); }
void TForm1::SetLaunchButtonCaption(const std::string& caption) { LMDButton7->SetCaption(caption); }
void TForm1::SetTimer2Enabled(bool enabled) { Timer2.SetEnabled(enabled); }
void TForm1::SetShowOnlyOnlineChecked(bool checked) { LMDCheckBox1->SetChecked(checked); }

std::string TForm1::SelectedConfigPath() const { return LMDLabeledFileOpenEdit1->Filename(); }

// Without a server configuration window, the default game mode position stands in, so the caller
// gets a usable index either way.
int TForm1::GameModeIndex() const {
  return dialogs_.form2 != nullptr ? dialogs_.form2->GameModeIndex() : TForm2::kDefaultGameMode;
}

// Without a manager configuration window, the restart time is 60 seconds.
double TForm1::RestartTimeSeconds() const {
  return dialogs_.form3 != nullptr ? dialogs_.form3->RestartTimeSeconds() : 60.0;
}

bool TForm1::AnyRestartEventTicked() const {
  // The null check has to come first: && skips the call when there is no window, and the answer is
  // then that no event is ticked.
  return dialogs_.form3 != nullptr && dialogs_.form3->AnyRestartEventTicked();
}

void TForm1::ShowMessage(const std::string& text, const std::string& caption) {
  // The host:: prefix is needed. A plain ShowMessage would find this member function first and
  // call itself without end.
  host::ShowMessage(text, caption);
}

}  // namespace app::forms
