// What the server supervision needs of the windows: the main window's
// captions, timer switch, check box and selector, and the settings it reads
// live from the server and manager configuration windows.
//
// The Qt main window implements it; tests use a plain recording double.
#pragma once

#include <string>

namespace app {

class SupervisorUi {
 public:
  virtual ~SupervisorUi() = default;

  // Main window.
  virtual void SetCurrentMapCaption(const std::string& caption) = 0;    // LMDLabel1
  virtual void SetMatchTimeCaption(const std::string& caption) = 0;     // LMDLabel2
  virtual void SetRestartCountCaption(const std::string& caption) = 0;  // LMDStaticText1
  virtual void SetLaunchButtonCaption(const std::string& caption) = 0;  // LMDButton7
  virtual void SetTimer2Enabled(bool enabled) = 0;                      // Timer2
  virtual void SetShowOnlyOnlineChecked(bool checked) = 0;              // LMDCheckBox1
  virtual std::string SelectedConfigPath() const = 0;                   // LMDLabeledFileOpenEdit1

  // Server configuration window (TForm2): selected index of "Game Mode"
  // (0 "Death Match", 1 "Team Death Match", 2 "Capture the Diamond", 3 "Uprising").
  virtual int GameModeIndex() const = 0;

  // Manager configuration window (TForm3): "Re-Start Time (sec)" (2..3600,
  // steps of 0.1) and whether any item of the "Events" check group is ticked.
  virtual double RestartTimeSeconds() const = 0;
  virtual bool AnyRestartEventTicked() const = 0;

  // A task-modal message box with the given text and caption.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
};

}  // namespace app
