// The manager configuration window: the re-start group, the report slot
// tabs and what moves between the controls and the record.
#include "app/forms/manager_config_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>
#include <cmath>
#include <string>
#include <vector>

#include "app/forms/limited_edit.h"
#include "config/reports/report_slot_export.h"
#include "config/reports/report_sort_choices.h"
#include "host/gui/button.h"
#include "host/gui/check_box.h"
#include "host/gui/check_group.h"
#include "host/gui/combo_box.h"
#include "host/gui/exception_display.h"
#include "host/gui/file_open_edit.h"
#include "host/gui/labeled_edit.h"
#include "host/gui/spin_edit.h"
#include "report/designer/report_designer.h"

namespace app::forms {
namespace {

using config::ConfigRecord;

// What each edit may hold: its record field less the terminating zero.
constexpr int kTemplatePathLength = sizeof(ConfigRecord::ReportTemplatePath[0]) - 1;
constexpr int kHostNameLength = sizeof(ConfigRecord::FtpHostName[0]) - 1;
constexpr int kHostFolderLength = sizeof(ConfigRecord::FtpHostFolder[0]) - 1;
constexpr int kFileNameLength = sizeof(ConfigRecord::ReportFileName[0]) - 1;
constexpr int kUserNameLength = sizeof(ConfigRecord::FtpUserName[0]) - 1;
constexpr int kPasswordLength = sizeof(ConfigRecord::FtpPassword[0]) - 1;
// LimitedEdit gets kFileNameLength for three different fields, so the build stops if one of the
// two FTP name fields ever differs in size from ReportFileName.
static_assert(sizeof(ConfigRecord::FtpHostFileName[0]) - 1 == kFileNameLength);
static_assert(sizeof(ConfigRecord::FtpLocalFileName[0]) - 1 == kFileNameLength);

// The names are pushed in choice order, so a list position is the sort choice number itself.
// SaveReportTab stores that position in the record unconverted.
std::vector<std::string> SortChoiceNames() {
  std::vector<std::string> names;
  for (int choice = 0; choice < config::kReportSortChoices; ++choice) {
    names.push_back(config::SortChoiceIndexName(choice));
  }
  return names;
}

// A list position, or -1 (no selection) for a stored value the list lacks.
int ListPosition(std::int32_t value, const host::ComboBox& list) {
  // With four items, 3 stays 3, while 4 and -2 both become -1. The next SaveReportTab then writes
  // the list's own index over the unusable stored value.
  return value >= 0 && value < list.Count() ? value : -1;
}

}  // namespace

// Only the widgets are built here and the record is not read. The controls hold their design
// values until LoadReportTab runs, for instance from FormShow.
TForm3::TForm3(config::ConfigRecord& record) : host::Form("Manager Config"), record_(record) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CreateRestartGroup());
  layout->addWidget(CreateSlotControls());
  ReportDesignerButton = new host::Button("Report Designer", this);
  OkButton = new host::Button("OK", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ReportDesignerButton);
  buttons->addStretch();
  buttons->addWidget(OkButton);
  layout->addLayout(buttons);
  SetClientSize(520, 640);

  // Connected only after the tabs exist: QTabBar makes the first tab added the current one and
  // emits currentChanged. An earlier connection would run SaveReportTab at that point, with most
  // of the controls not yet created.
  QObject::connect(ReportTabs, &QTabBar::currentChanged, this,
                   [this] { host::RunHandler([this] { ReportTabsChange(); }); });
  FtpUploadCheck->OnChange = [this] { UpdateFtpControls(); };
  OkButton->OnClick = [this] { OkButtonClick(); };
  ReportDesignerButton->OnClick = [this] { ReportDesignerButtonClick(); };
}

QWidget* TForm3::CreateRestartGroup() {
  auto* group = new QGroupBox("Server Auto Re-Start", this);
  RestartTimeEdit = new host::SpinEdit(2, 3600, 60, 0.1, 1, group);
  // The captions must stay in the order of kServerCrash, kLocalIpChange and kPublicIpChange,
  // because the position of a box is also its index in the record's RestartEvents.
  EventsGroup = new host::CheckGroup("Events", {"Server Crash", "Local IP Change", "Public IP Change"}, group);
  auto* time_label = new QLabel("Re-Start Time (sec)", group);
  time_label->setBuddy(RestartTimeEdit);
  auto* time_row = new QHBoxLayout;
  time_row->addWidget(time_label);
  time_row->addWidget(RestartTimeEdit);
  time_row->addStretch();
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addLayout(time_row);
  group_layout->addWidget(EventsGroup);
  return group;
}

// One set of controls serves all the slots. ReportTabs is a bare tab bar without pages, so
// changing the tab replaces the contents of the same edits instead of showing other ones.
QWidget* TForm3::CreateSlotControls() {
  auto* page = new QWidget(this);
  ReportTabs = new QTabBar(page);
  // The tab index is the slot number and the caption is one higher: slot 0 is "Report 1".
  for (int slot = 0; slot < config::kReportSlots; ++slot) {
    ReportTabs->addTab(QString::fromStdString("Report " + std::to_string(slot + 1)));
  }
  ReportEnabledCheck = new host::CheckBox("Report Enabled", false, page);

  auto* settings = new QGroupBox("Report Settings", page);
  SortChoiceList = new host::ComboBox(SortChoiceNames(), 0, settings);
  ExportTypeList = new host::ComboBox(config::ReportExportTypeCaptions(), 0, settings);
  TemplateFileEdit = new host::FileOpenEdit("Report File (template)", "Report (*.fr4);;All files (*)", settings);
  // The limit counts characters while the record's field counts bytes, so a text with multi-byte
  // characters may still be too long for it. The cut made when SaveReportTab writes the field
  // covers that case.
  TemplateFileEdit->Edit()->setMaxLength(kTemplatePathLength);
  BaseFileNameEdit = LimitedEdit("Base File Name", kFileNameLength, settings);
  // A design value, as are the texts set on the FTP edits below. LoadReportTab replaces them with
  // the record's entries, even when those are empty.
  BaseFileNameEdit->SetText("TopPlayer.jpg");
  FtpUploadCheck = new host::CheckBox("FTP Upload", false, settings);
  auto* settings_layout = new QVBoxLayout(settings);
  settings_layout->addWidget(new QLabel("Pre-Report Sort Setup", settings));
  settings_layout->addWidget(SortChoiceList);
  settings_layout->addWidget(new QLabel("Report Export type", settings));
  settings_layout->addWidget(ExportTypeList);
  settings_layout->addWidget(TemplateFileEdit);
  settings_layout->addWidget(BaseFileNameEdit);
  settings_layout->addWidget(FtpUploadCheck);

  FtpGroup = new QGroupBox("Report FTP Settings", page);
  HostNameEdit = LimitedEdit("Host Name", kHostNameLength, FtpGroup);
  HostNameEdit->SetText("you may need this");
  HostFolderEdit = LimitedEdit("Host Folder Name", kHostFolderLength, FtpGroup);
  HostFolderEdit->SetText("www.example.com/stats");
  HostFileNameEdit = LimitedEdit("Host File Name", kFileNameLength, FtpGroup);
  HostFileNameEdit->SetText("TopPlayer.1.jpg");
  LocalFileNameEdit = LimitedEdit("Local File Name", kFileNameLength, FtpGroup);
  LocalFileNameEdit->SetText("TopPlayer.1.jpg");
  UserNameEdit = LimitedEdit("User Name", kUserNameLength, FtpGroup);
  // The qualified name is needed: inside the class, plain PasswordEdit finds the member pointer,
  // which hides the function of the same name.
  PasswordEdit = app::forms::PasswordEdit("Password", kPasswordLength, FtpGroup);
  auto* ftp_layout = new QVBoxLayout(FtpGroup);
  for (QWidget* edit : {static_cast<QWidget*>(HostNameEdit), static_cast<QWidget*>(HostFolderEdit),
                        static_cast<QWidget*>(HostFileNameEdit), static_cast<QWidget*>(LocalFileNameEdit),
                        static_cast<QWidget*>(UserNameEdit), static_cast<QWidget*>(PasswordEdit)}) {
    ftp_layout->addWidget(edit);
  }

  auto* page_layout = new QVBoxLayout(page);
  page_layout->setContentsMargins(0, 0, 0, 0);
  page_layout->addWidget(ReportTabs);
  page_layout->addWidget(ReportEnabledCheck);
  page_layout->addWidget(settings);
  page_layout->addWidget(FtpGroup);
  return page;
}

// Reads the control and not the record, so a changed time counts at once, before "OK". It can also
// carry a fraction, which the record never does.
double TForm3::RestartTimeSeconds() const { return RestartTimeEdit->Value(); }

bool TForm3::AnyRestartEventTicked() const { return EventsGroup->AnyChecked(); }

// While currentChanged is being handled this is already the new tab, not the slot whose values are
// still in the controls. Use shown_slot_ for the latter.
int TForm3::SelectedSlot() const { return ReportTabs->currentIndex(); }

// Changes only the record in memory. The re-start settings are common to all tabs and are written
// on each call, whichever slot is shown.
void TForm3::SaveReportTab() {
  // The record keeps whole seconds, rounded down: 60.9 is stored as 60, and the next LoadReportTab
  // shows 60 in the edit.
  record_.RestartSeconds = static_cast<std::int32_t>(std::floor(RestartTimeEdit->Value()));
  for (int event = 0; event < config::kRestartEvents; ++event) {
    record_.RestartEvents[event] = EventsGroup->Checked(event) ? 1 : 0;
  }
  // On a change from "Report 1" to "Report 3", SelectedSlot() already returns 2 while the controls
  // still show slot 0. Saving under the selected tab would overwrite slot 2 with the settings of
  // slot 0.
  const int slot = shown_slot_;
  record_.ReportEnabled[slot] = ReportEnabledCheck->Checked() ? 1 : 0;
  // Without a selection this stores -1, which ListPosition turns back into no selection on
  // loading.
  record_.ReportSortChoice[slot] = SortChoiceList->ItemIndex();
  record_.ReportExportType[slot] = ExportTypeList->ItemIndex();
  record_.ReportFtpUpload[slot] = FtpUploadCheck->Checked() ? 1 : 0;
  config::WriteFixedText(record_.ReportTemplatePath[slot], TemplateFileEdit->Filename());
  config::WriteFixedText(record_.FtpHostName[slot], HostNameEdit->Text());
  config::WriteFixedText(record_.FtpHostFolder[slot], HostFolderEdit->Text());
  config::WriteFixedText(record_.ReportFileName[slot], BaseFileNameEdit->Text());
  config::WriteFixedText(record_.FtpHostFileName[slot], HostFileNameEdit->Text());
  config::WriteFixedText(record_.FtpLocalFileName[slot], LocalFileNameEdit->Text());
  config::WriteFixedText(record_.FtpUserName[slot], UserNameEdit->Text());
  config::WriteFixedText(record_.FtpPassword[slot], PasswordEdit->Text());
}

// Overwrites every slot control without saving first, so a caller that wants to keep pending edits
// must run SaveReportTab before it.
void TForm3::LoadReportTab() {
  // A stored time outside the edit's range is changed by the edit, and the next SaveReportTab
  // writes the changed time back to the record.
  RestartTimeEdit->SetValue(record_.RestartSeconds);
  for (int event = 0; event < config::kRestartEvents; ++event) {
    EventsGroup->SetChecked(event, record_.RestartEvents[event] != 0);
  }
  const int slot = SelectedSlot();
  // Must change together with the controls' contents. This is the only assignment to shown_slot_,
  // and SaveReportTab relies on it to find the right entries.
  shown_slot_ = slot;
  ReportEnabledCheck->SetChecked(record_.ReportEnabled[slot] != 0);
  SortChoiceList->SetItemIndex(ListPosition(record_.ReportSortChoice[slot], *SortChoiceList));
  ExportTypeList->SetItemIndex(ListPosition(record_.ReportExportType[slot], *ExportTypeList));
  FtpUploadCheck->SetChecked(record_.ReportFtpUpload[slot] != 0);
  TemplateFileEdit->SetFilename(config::ReadFixedText(record_.ReportTemplatePath[slot]));
  HostNameEdit->SetText(config::ReadFixedText(record_.FtpHostName[slot]));
  HostFolderEdit->SetText(config::ReadFixedText(record_.FtpHostFolder[slot]));
  BaseFileNameEdit->SetText(config::ReadFixedText(record_.ReportFileName[slot]));
  HostFileNameEdit->SetText(config::ReadFixedText(record_.FtpHostFileName[slot]));
  LocalFileNameEdit->SetText(config::ReadFixedText(record_.FtpLocalFileName[slot]));
  UserNameEdit->SetText(config::ReadFixedText(record_.FtpUserName[slot]));
  PasswordEdit->SetText(config::ReadFixedText(record_.FtpPassword[slot]));
}

// Disabling the group disables the edits inside it but keeps their texts, so SaveReportTab still
// stores the FTP settings of a slot whose upload is off.
void TForm3::UpdateFtpControls() { FtpGroup->setEnabled(FtpUploadCheck->Checked()); }

// Loads without saving, so edits left behind by closing the window without "OK" are dropped here.
// Until then RestartTimeSeconds and AnyRestartEventTicked go on returning the unsaved values.
void TForm3::FormShow() {
  LoadReportTab();
  UpdateFtpControls();
}

// The order matters: saving stores the controls under the slot being left, and loading then fills
// them from the new one. The re-start settings make the same trip through the record and come back
// unchanged except for a dropped fraction of a second.
void TForm3::ReportTabsChange() {
  SaveReportTab();
  LoadReportTab();
}

void TForm3::OkButtonClick() {
  // Saves before hiding, since the next FormShow reloads the controls from the record. The window
  // object itself stays alive and can be shown again.
  SaveReportTab();
  Hide();
}

void TForm3::ReportDesignerButtonClick() {
  // Null before AttachReport and again once ManagerWindows has detached the report during
  // shutdown; the button then does nothing.
  if (report_ == nullptr) return;
  report::ReportDesigner designer(*report_, this);
  // Runs until the designer is closed, which is why the designer can live on the stack and merely
  // borrow the report.
  designer.exec();
}

}  // namespace app::forms
