// The manager configuration window's report tab driven without a display:
// what moves between the controls and the record on show, tab change and
// "OK", which controls "FTP Upload" enables, and the report designer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QLineEdit>
#include <QTabBar>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/manager_config_window.h"
#include "config/record/config_record.h"
#include "host/gui/button.h"
#include "host/gui/check_box.h"
#include "host/gui/check_group.h"
#include "host/gui/combo_box.h"
#include "host/gui/file_open_edit.h"
#include "host/gui/labeled_edit.h"
#include "host/gui/spin_edit.h"
#include "report/built_in_report.h"
#include "report/designer/report_designer.h"
#include "report/report.h"
#include "tests/host/gui/test_application.h"

namespace app::forms {
namespace {

using config::ConfigRecord;
using config::ReadFixedText;
using config::WriteFixedText;

// Everything one slot holds, as the controls show it.
struct SlotValues {
  // Distinct, Record and Shown fill this struct by position. A changed member order must be
  // followed in all three, and the compiler will not notice two swapped strings.
  bool enabled = false;
  int sort_choice = 0;
  int export_type = 0;
  bool ftp_upload = false;
  std::string template_path, host_name, host_folder, base_file_name, host_file_name, local_file_name, user,
      password;

  // Compares member by member, so one EXPECT_EQ covers a whole slot. A default SlotValues equals
  // what an all-zero record shows.
  bool operator==(const SlotValues&) const = default;
};

// Gives each slot its own numbers and texts, so a value stored under the wrong slot or in the
// wrong field is noticed. Slot 4, for example, is enabled, has sort choice 13, export type 4, no
// upload and host "ftp5.example.net". The two flags follow different patterns: slot 2 is enabled
// without upload, slot 3 the reverse. Sort choices must stay below the list's 34 entries; slot 7
// gives 22.
SlotValues Distinct(int slot) {
  const std::string n = std::to_string(slot + 1);
  return {slot % 2 == 0, 3 * slot + 1,  slot,
          slot % 3 == 0, "/t/r" + n + ".fr4", "ftp" + n + ".example.net",
          "/folder" + n, "Top" + n + ".csv", "Host" + n + ".csv",
          "Local" + n + ".csv", "user" + n, "pa55-" + n};
}

// Reads one slot straight from the record, without the window. The flags are stored as integers,
// and any value but 0 counts as ticked.
SlotValues Record(const ConfigRecord& r, int s) {
  return {r.ReportEnabled[s] != 0,         r.ReportSortChoice[s],        r.ReportExportType[s],
          r.ReportFtpUpload[s] != 0,       ReadFixedText(r.ReportTemplatePath[s]), ReadFixedText(r.FtpHostName[s]),
          ReadFixedText(r.FtpHostFolder[s]), ReadFixedText(r.ReportFileName[s]),  ReadFixedText(r.FtpHostFileName[s]),
          ReadFixedText(r.FtpLocalFileName[s]), ReadFixedText(r.FtpUserName[s]), ReadFixedText(r.FtpPassword[s])};
}

class ManagerConfigWindowTest : public ::testing::Test {
 protected:
  // Reads the controls only, so comparing it with Record tells what is on screen from what is
  // stored.
  SlotValues Shown() const {
    return {form_.ReportEnabledCheck->Checked(),  form_.SortChoiceList->ItemIndex(),
            form_.ExportTypeList->ItemIndex(),    form_.FtpUploadCheck->Checked(),
            form_.TemplateFileEdit->Filename(),   form_.HostNameEdit->Text(),
            form_.HostFolderEdit->Text(),         form_.BaseFileNameEdit->Text(),
            form_.HostFileNameEdit->Text(),       form_.LocalFileNameEdit->Text(),
            form_.UserNameEdit->Text(),           form_.PasswordEdit->Text()};
  }
  // Changes the controls and not the record; a tab change or "OK" has to follow before anything is
  // stored. The FTP edits take their text even when the upload box has just disabled them, and
  // that text is stored too.
  void Type(const SlotValues& v) {
    form_.ReportEnabledCheck->SetChecked(v.enabled);
    form_.SortChoiceList->SetItemIndex(v.sort_choice);
    form_.ExportTypeList->SetItemIndex(v.export_type);
    form_.FtpUploadCheck->SetChecked(v.ftp_upload);
    form_.TemplateFileEdit->SetFilename(v.template_path);
    form_.HostNameEdit->SetText(v.host_name);
    form_.HostFolderEdit->SetText(v.host_folder);
    form_.BaseFileNameEdit->SetText(v.base_file_name);
    form_.HostFileNameEdit->SetText(v.host_file_name);
    form_.LocalFileNameEdit->SetText(v.local_file_name);
    form_.UserNameEdit->SetText(v.user);
    form_.PasswordEdit->SetText(v.password);
  }

  // Members are built in this order: the application before any widget, and the record before the
  // window that works on it. Destruction runs the other way round.
  host::Application& application_ = host::testing::TestApplication();
  std::unique_ptr<ConfigRecord> record_ = std::make_unique<ConfigRecord>();
  TForm3 form_{*record_};
};

TEST_F(ManagerConfigWindowTest, EverySlotGoesToTheRecordAndComesBackThroughTheTabs) {
  form_.Show();
  for (int slot = 0; slot < config::kReportSlots; ++slot) {
    // Leaving a tab stores what was typed on it. The last slot has no later tab change, so the
    // click on "OK" after the loop stores that one.
    form_.ReportTabs->setCurrentIndex(slot);
    Type(Distinct(slot));
  }
  // The record keeps whole seconds, so 90.7 is cut to 90 rather than rounded to 91, and the second
  // window can show only 90.
  form_.RestartTimeEdit->SetValue(90.7);
  form_.EventsGroup->SetChecked(TForm3::kPublicIpChange, true);
  form_.OkButton->click();
  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ(record_->RestartSeconds, 90) << "the whole part";
  // One entry per restart event; only the third was ticked.
  EXPECT_EQ(std::vector<std::int32_t>(record_->RestartEvents, record_->RestartEvents + 3),
            (std::vector<std::int32_t>{0, 0, 1}));
  for (int slot = 0; slot < config::kReportSlots; ++slot) {
    EXPECT_EQ(Record(*record_, slot), Distinct(slot)) << "slot " << slot;
  }

  // A fresh window on the same record shows each slot under its tab.
  TForm3 again(*record_);
  again.Show();
  EXPECT_DOUBLE_EQ(again.RestartTimeSeconds(), 90);
  EXPECT_TRUE(again.EventsGroup->Checked(TForm3::kPublicIpChange));
  // The slots are visited out of order, so a window that merely stepped to the next slot would
  // fail. These tab changes store as well, but nothing was typed, so the record keeps its values.
  for (int slot : {7, 0, 4}) {
    again.ReportTabs->setCurrentIndex(slot);
    EXPECT_EQ(again.SelectedSlot(), slot);
    EXPECT_EQ(again.HostNameEdit->Text(), Distinct(slot).host_name);
    EXPECT_EQ(again.PasswordEdit->Text(), Distinct(slot).password);
    EXPECT_EQ(again.SortChoiceList->ItemIndex(), Distinct(slot).sort_choice);
    EXPECT_EQ(again.ReportEnabledCheck->Checked(), Distinct(slot).enabled);
  }
}

// Follows two slots through the three ways of leaving them: a tab change stores the slot being
// left, closing the window stores nothing, and "OK" stores the slot on show.
TEST_F(ManagerConfigWindowTest, ATabChangeStoresTheSlotItLeavesAndOkOnlyTheShownOne) {
  form_.Show();
  Type(Distinct(0));
  form_.ReportTabs->setCurrentIndex(1);
  EXPECT_EQ(Record(*record_, 0), Distinct(0));
  EXPECT_EQ(Shown(), Record(*record_, 1)) << "slot 1 is shown as the record holds it";
  Type(Distinct(1));
  // Going back stores slot 1 and reloads slot 0 from the record.
  form_.ReportTabs->setCurrentIndex(0);
  EXPECT_EQ(Shown(), Distinct(0));
  Type(Distinct(5));  // typed over slot 0, then the window is closed without "OK"
  form_.close();
  EXPECT_EQ(Record(*record_, 0), Distinct(0));
  form_.Show();
  EXPECT_EQ(Shown(), Distinct(0)) << "showing the window drops what was not stored";
  Type(Distinct(6));
  form_.OkButton->click();
  EXPECT_EQ(Record(*record_, 0), Distinct(6));
  // Slot 1 still has what the tab change stored earlier; "OK" on slot 0 did not touch it.
  EXPECT_EQ(Record(*record_, 1), Distinct(1));
}

TEST_F(ManagerConfigWindowTest, FirstShowReplacesTheDesignValuesWithTheRecords) {
  // Until the first Show the controls hold their design values, whatever the record says.
  EXPECT_DOUBLE_EQ(form_.RestartTimeSeconds(), 60);
  EXPECT_EQ(form_.BaseFileNameEdit->Text(), "TopPlayer.jpg");
  EXPECT_EQ(form_.HostFileNameEdit->Text(), "TopPlayer.1.jpg");
  EXPECT_EQ(form_.LocalFileNameEdit->Text(), "TopPlayer.1.jpg");
  EXPECT_EQ(form_.HostNameEdit->Text(), "you may need this");
  EXPECT_EQ(form_.SortChoiceList->Count(), 34);
  EXPECT_EQ(form_.SortChoiceList->Item(25), "ByWeeklyTotalKillsDesc");
  EXPECT_EQ(form_.ExportTypeList->Count(), 10);
  EXPECT_EQ(form_.ExportTypeList->Item(7), "CSV");
  EXPECT_EQ(form_.ExportTypeList->Item(9), "");
  // The password edit hides its characters on screen, while Text still returns them in full, as
  // the other tests rely on.
  EXPECT_EQ(form_.PasswordEdit->Edit()->echoMode(), QLineEdit::Password);

  record_->RestartSeconds = 0;  // an all-zero record
  form_.Show();
  EXPECT_DOUBLE_EQ(form_.RestartTimeSeconds(), 2) << "brought into its range";
  // Design texts such as "you may need this" must be gone: an empty field in the record shows as
  // an empty edit.
  EXPECT_EQ(Shown(), SlotValues{});
  record_->RestartSeconds = 99999;
  // Reloads the controls from the record without showing the window again. 99999 comes down to the
  // upper limit of 3600, just as 0 went up to 2.
  form_.LoadReportTab();
  EXPECT_DOUBLE_EQ(form_.RestartTimeSeconds(), 3600);
}

TEST_F(ManagerConfigWindowTest, StoredValuesTheListsLackShowNoSelectionAndStayOutside) {
  // The list has 34 entries, so 34 is the first index past its end, and -5 lies below its start.
  // Both must show as no selection.
  record_->ReportSortChoice[0] = 34;
  record_->ReportExportType[0] = -5;
  form_.Show();
  EXPECT_EQ(form_.SortChoiceList->ItemIndex(), -1);
  EXPECT_EQ(form_.ExportTypeList->ItemIndex(), -1);
  form_.OkButton->click();
  // "OK" writes back what the list shows, so the stored 34 is replaced by -1 instead of being
  // kept.
  EXPECT_EQ(record_->ReportSortChoice[0], -1) << "still no index: the table's default order";
  EXPECT_EQ(record_->ReportExportType[0], -1) << "still no format: nothing is exported";
}

// Each text is far longer than its field. What is read back is one byte shorter than the field,
// because the last byte is kept for the terminating zero: 255 of 256, 127 of 128.
TEST_F(ManagerConfigWindowTest, TextsAreCutToTheirFields) {
  form_.Show();
  const std::string long_text(400, 'x');
  for (host::LabeledEdit* edit : {form_.HostNameEdit, form_.HostFolderEdit, form_.BaseFileNameEdit,
                                  form_.HostFileNameEdit, form_.LocalFileNameEdit, form_.UserNameEdit,
                                  form_.PasswordEdit}) {
    edit->SetText(long_text);
  }
  form_.TemplateFileEdit->SetFilename(long_text);
  // Two-byte characters across the end of a 32-byte field.
  form_.UserNameEdit->SetText(std::string(30, 'u') + "\xC3\xA9\xC3\xA9");
  form_.OkButton->click();
  EXPECT_EQ(ReadFixedText(record_->ReportTemplatePath[0]).size(), 255u);
  EXPECT_EQ(ReadFixedText(record_->FtpHostName[0]).size(), 127u);
  EXPECT_EQ(ReadFixedText(record_->FtpHostFolder[0]).size(), 255u);
  EXPECT_EQ(ReadFixedText(record_->ReportFileName[0]).size(), 63u);
  EXPECT_EQ(ReadFixedText(record_->FtpHostFileName[0]).size(), 63u);
  EXPECT_EQ(ReadFixedText(record_->FtpLocalFileName[0]).size(), 63u);
  // The typed name is 30 letters and two characters of two bytes each, 34 bytes in all. The field
  // has room for 31, which would split the first of those characters, so the cut falls back to 30.
  EXPECT_EQ(ReadFixedText(record_->FtpUserName[0]), std::string(30, 'u')) << "no half character";
  EXPECT_EQ(ReadFixedText(record_->FtpPassword[0]).size(), 31u);
}

TEST_F(ManagerConfigWindowTest, FtpUploadEnablesTheSixFtpEditsAndTheirGroup) {
  // Qt reports a widget as disabled when its parent is, so the edits are checked one by one along
  // with the group.
  const std::vector<QWidget*> ftp_controls = {form_.FtpGroup,         form_.HostNameEdit,     form_.HostFolderEdit,
                                              form_.HostFileNameEdit, form_.LocalFileNameEdit, form_.UserNameEdit,
                                              form_.PasswordEdit};
  struct Case {
    const char* how;
    std::int32_t stored;  // ReportFtpUpload of the slot shown
    bool tick;            // what the operator then makes of "FTP Upload"
  };
  // Covers both directions of change, and a tick that is set again without changing anything.
  const Case cases[] = {{"off, ticked", 0, true}, {"on, unticked", 1, false}, {"on, kept", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    record_->ReportFtpUpload[0] = c.stored;
    form_.Show();
    // Show alone must set the enabled state from the stored flag, before the box is touched.
    for (QWidget* control : ftp_controls) EXPECT_EQ(control->isEnabled(), c.stored != 0);
    form_.FtpUploadCheck->SetChecked(c.tick);
    for (QWidget* control : ftp_controls) EXPECT_EQ(control->isEnabled(), c.tick);
    // These two belong to the report itself and stay usable without an upload.
    EXPECT_TRUE(form_.ReportEnabledCheck->isEnabled());
    EXPECT_TRUE(form_.BaseFileNameEdit->isEnabled());
    // Closing drops the unsaved tick, so the next round starts from the flag it writes into the
    // record.
    form_.close();
  }
}

TEST_F(ManagerConfigWindowTest, ReportDesignerEditsTheAttachedReportModally) {
  report::Report report;
  report.SetTemplate(report::BuiltInReport());
  // The window works on this report through the pointer, so the report has to live until the
  // designer has closed.
  form_.AttachReport(&report);
  form_.Show();
  std::string shown_text;
  bool modal = false;
  // The designer's own event loop runs this once it is up.
  QTimer::singleShot(0, [&] {
    // If some other window is the active modal one, the cast gives null and modal stays false,
    // which the check after the click reports.
    auto* designer = dynamic_cast<report::ReportDesigner*>(QApplication::activeModalWidget());
    if (designer == nullptr) return;
    modal = designer->isModal();
    shown_text = designer->Editor()->toPlainText().toStdString();
    // Ends the designer's event loop. Without it the click below would never return.
    designer->reject();
  });
  // Blocks until the designer closes, which is why the timer has to be set up before it.
  form_.ReportDesignerButton->click();
  EXPECT_TRUE(modal);
  // This text comes from the built-in template, so finding it shows that the designer opened the
  // attached report.
  EXPECT_NE(shown_text.find("Top 40"), std::string::npos) << shown_text;
}

}  // namespace
}  // namespace app::forms
