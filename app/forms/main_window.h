// The main window "Torvane 2 Server Manager": the log window, launch and
// stop, the operator's console line, the configuration selector, the labels
// the scheduler writes, the buttons that show the other windows, the player
// grid and its column chooser, and the two timers.
//
// Its handlers forward to the server supervision, which reaches the window
// back through SupervisorUi; the grid's popup menu acts on the selected
// player through PlayerGridActions. The other windows are created after this one;
// until AttachDialogs the settings they hold read as their design values.
#pragma once

#include <memory>
#include <string>

#include "app/console/log_document.h"
#include "app/console/supervisor_ui.h"
#include "app/forms/supervisor_services.h"
#include "host/gui/form.h"
#include "host/gui/timer.h"

namespace host {
class Button;
class TDataSource;
class CheckBox;
class CheckListComboBox;
class FileOpenEdit;
class GridView;
class Label;
class LabeledEdit;
class PropertiesStorage;
class RichEdit;
class StaticText;
}  // namespace host

namespace app {
class Supervisor;
}

namespace app::forms {

class LogWindowBinding;
class PlayerGridActions;
class TForm2;
class TForm3;
class TForm4;

// The windows the main window's buttons show and whose settings it reads.
// Not owned.
struct DialogWindows {
  TForm2* form2 = nullptr;  // "Server Config"
  TForm3* form3 = nullptr;  // "Manager Config"
  TForm4* form4 = nullptr;  // "Ban Config"
  host::Form* form5 = nullptr;  // "Messages Setup"
  host::Form* form6 = nullptr;  // "Player Stats"
  host::Form* form7 = nullptr;  // "Logs"
};

class TForm1 : public host::Form, public app::SupervisorUi {
 public:
  // Component and property names under which the selector persists.
  static constexpr const char* kSelectorComponent = "LMDLabeledFileOpenEdit1";
  static constexpr const char* kSelectorProperty = "Filename";

  // Builds the window and starts the supervision in base_directory (the
  // player database, the banned-words file and the logs live there).
  TForm1(const std::string& base_directory, const SupervisorServices& services);
  ~TForm1() override;

  // Borrowed; they must outlive this window.
  void AttachDialogs(const DialogWindows& dialogs) { dialogs_ = dialogs; }
  // Restores the selector from the properties file at path (when it can be
  // read) and keeps that file up to date with every later change.
  void RestoreSelection(const std::string& path);

  app::Supervisor& Supervision() { return *supervisor_; }
  app::LogDocument& LogDocument() { return log_document_; }
  const std::string& BaseDirectory() const { return base_directory_; }

  // Handlers.
  void FormShow() override;
  void FormClose() override;
  void LMDButton1Click();
  void LMDButton2Click();
  void LMDButton3Click();
  void LMDButton4Click();
  void LMDButton5Click();
  void LMDButton6Click();
  void LMDButton7Click();
  void LMDButton8Click();
  void LMDButton9Click();
  void LMDCheckBox1Change();
  void LMDLabeledCheckListComboBox1DropDownAccept();
  void LMDPopupMenu1Popup();
  void LMDPopupMenu1AfterPopUp();
  void KickPlayer2Click();
  void BanPlayer2Click();
  void WatchPlayer2Click();
  void ClearPlayerStats1Click();
  void ClearPlayerData1Click();
  void Button1Click();
  void Button2Click();

  // SupervisorUi.
  void SetCurrentMapCaption(const std::string& caption) override;
  void SetMatchTimeCaption(const std::string& caption) override;
  void SetRestartCountCaption(const std::string& caption) override;
  void SetLaunchButtonCaption(const std::string& caption) override;
  void SetTimer2Enabled(bool enabled) override;
  void SetShowOnlyOnlineChecked(bool checked) override;
  std::string SelectedConfigPath() const override;
  int GameModeIndex() const override;
  double RestartTimeSeconds() const override;
  bool AnyRestartEventTicked() const override;
  void ShowMessage(const std::string& text, const std::string& caption) override;

  // Controls, owned by the window through Qt's parent-child ownership.
  host::RichEdit* LMDRichEdit1;
  host::Button* LMDButton7;
  host::LabeledEdit* LMDLabeledEdit1;
  host::Button* LMDButton8;
  host::Button* LMDButton9;
  host::CheckBox* LMDCheckBox1;
  host::FileOpenEdit* LMDLabeledFileOpenEdit1;
  host::Label* LMDLabel1;
  host::Label* LMDLabel2;
  host::StaticText* LMDStaticText1;
  host::StaticText* StaticText1;
  host::Button* LMDButton1;
  host::Button* LMDButton2;
  host::Button* LMDButton3;
  host::Button* LMDButton4;
  host::Button* LMDButton5;
  host::Button* LMDButton6;
  host::GridView* DBGrid1;
  host::CheckListComboBox* LMDLabeledCheckListComboBox1;
  std::unique_ptr<host::TDataSource> DataSource1;  // DBGrid1's source over QBXTable1
  std::unique_ptr<host::TDataSource> DataSource2;  // the statistics browser's source over QBXTable2
  host::Button* Button1;
  host::Button* Button2;

 private:
  void CreateControls();
  void ConnectHandlers();
  static void ShowDialog(host::Form* dialog);

  std::string base_directory_;
  DialogWindows dialogs_;
  app::LogDocument log_document_;                      // the log window's content
  std::unique_ptr<LogWindowBinding> log_binding_;      // mirrors log_document_ in LMDRichEdit1
  std::unique_ptr<app::Supervisor> supervisor_;        // the server supervision behind the handlers
  std::unique_ptr<host::PropertiesStorage> selection_storage_;  // "startup.xml"; null until restored
  std::unique_ptr<PlayerGridActions> grid_actions_;    // the popup menu's actions on QBXTable1
  // Timer2's state when the popup menu opened, which its close gives back:
  // the scheduler pauses for the menu but never starts without a server.
  bool timer2_before_popup_ = false;

 public:
  // Declared last so that they stop before the supervision goes away.
  host::Timer Timer1{10, true};     // output poll
  host::Timer Timer2{1000, false};  // parser and scheduler
};

}  // namespace app::forms
