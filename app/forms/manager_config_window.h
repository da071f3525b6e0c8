// The manager configuration window ("Manager Config"): the automatic
// re-start settings, which the supervision reads live, and the eight report
// slots, shown one at a time under the tabs "Report 1" to "Report 8".
//
// The controls show the record's re-start settings and the slot of the
// selected tab; they reach the record only through SaveReportTab (a change
// of tab or "OK").
#pragma once

#include "config/record/config_record.h"
#include "host/gui/form.h"

class QGroupBox;
class QTabBar;

namespace host {
class Button;
class CheckBox;
class CheckGroup;
class ComboBox;
class FileOpenEdit;
class LabeledEdit;
class SpinEdit;
}  // namespace host

namespace report {
class Report;
}

namespace app::forms {

class TForm3 : public host::Form {
 public:
  // Items of "Events".
  static constexpr int kServerCrash = 0;
  static constexpr int kLocalIpChange = 1;
  static constexpr int kPublicIpChange = 2;

  // record (borrowed) is the configuration the window shows and writes.
  explicit TForm3(config::ConfigRecord& record);

  // The report component "Report Designer" edits (borrowed; null: none).
  void AttachReport(report::Report* report) { report_ = report; }

  double RestartTimeSeconds() const;
  bool AnyRestartEventTicked() const;

  // The slot of the selected tab, 0 to 7.
  int SelectedSlot() const;
  // Copies the re-start controls and the slot controls into the record, the
  // slot controls into the entries of the slot they show. Texts longer than
  // their field are cut to it.
  void SaveReportTab();
  // Shows the record's re-start settings (the time brought into its range)
  // and the entries of the selected tab's slot.
  void LoadReportTab();
  // Enables the FTP settings when "FTP Upload" is ticked, disables them when not.
  void UpdateFtpControls();

  // Handlers.
  void FormShow() override;
  void ReportTabsChange();
  void OkButtonClick();
  void ReportDesignerButtonClick();

  // Controls, owned by the window through Qt's parent-child ownership.
  host::SpinEdit* RestartTimeEdit;          // "Re-Start Time (sec)"
  host::CheckGroup* EventsGroup;            // "Events"
  QTabBar* ReportTabs;                      // "Report 1" .. "Report 8"
  host::CheckBox* ReportEnabledCheck;       // "Report Enabled"
  host::ComboBox* SortChoiceList;           // "Pre-Report Sort Setup"
  host::ComboBox* ExportTypeList;           // "Report Export type"
  host::FileOpenEdit* TemplateFileEdit;     // "Report File (template)"
  host::LabeledEdit* BaseFileNameEdit;      // "Base File Name"
  host::CheckBox* FtpUploadCheck;           // "FTP Upload"
  QGroupBox* FtpGroup;                      // "Report FTP Settings"
  host::LabeledEdit* HostNameEdit;          // "Host Name"
  host::LabeledEdit* HostFolderEdit;        // "Host Folder Name"
  host::LabeledEdit* HostFileNameEdit;      // "Host File Name"
  host::LabeledEdit* LocalFileNameEdit;     // "Local File Name"
  host::LabeledEdit* UserNameEdit;          // "User Name"
  host::LabeledEdit* PasswordEdit;          // "Password"
  host::Button* ReportDesignerButton;       // "Report Designer"
  host::Button* OkButton;                   // "OK"

 private:
  QWidget* CreateRestartGroup();
  QWidget* CreateSlotControls();

  config::ConfigRecord& record_;
  report::Report* report_ = nullptr;  // TForm6's report component; not owned
  int shown_slot_ = 0;                // the slot the slot controls show
};

}  // namespace app::forms
