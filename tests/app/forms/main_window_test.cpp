// The main window: its controls, the handlers behind its buttons and check
// box, the settings it reads from the other windows, FormShow and a failing
// handler.
#include <gtest/gtest.h>

#include "app/console/supervisor.h"
#include "app/forms/ban_config_window.h"
#include "app/forms/log_viewer_window.h"
#include "app/forms/manager_config_window.h"
#include "app/forms/messages_window.h"
#include "app/forms/player_stats_window.h"
#include "app/forms/server_config_window.h"
#include "host/gui/button.h"
#include "host/gui/check_box.h"
#include "host/gui/check_group.h"
#include "host/gui/check_list_combo_box.h"
#include "host/gui/combo_box.h"
#include "host/gui/exception.h"
#include "host/gui/file_open_edit.h"
#include "host/gui/grid_view.h"
#include "host/gui/label.h"
#include "host/gui/labeled_edit.h"
#include "host/gui/memo.h"
#include "host/gui/rich_edit.h"
#include "host/gui/spin_edit.h"
#include "platform/files.h"
#include "tests/app/forms/manager_windows_fixture.h"

namespace app::forms {
namespace {

using MainWindowTest = testing::ManagerWindowsTest;

// The table copies every text before the first comparison. A mismatch prints only the two texts,
// not the control, so the expected text is what identifies the row.
TEST_F(MainWindowTest, HasEveryControlWithItsDesignText) {
  Start();
  TForm1& form = Main();
  EXPECT_EQ(form.Caption(), "Torvane 2 Server Manager");
  EXPECT_EQ(form.size(), QSize(1070, 732));
  const std::pair<std::string, std::string> texts[] = {
      {form.LMDButton7->Caption(), "Launch Server"},
      {form.LMDLabeledEdit1->LabelCaption(), "Message:"},
      {form.LMDButton8->Caption(), "Send"},
      {form.LMDButton9->Caption(), "Next Map"},
      {form.LMDButton9->Hint(), "Can only be used when in Lobby"},
      {form.LMDCheckBox1->text().toStdString(), "Show only Online"},
      {form.LMDLabeledFileOpenEdit1->LabelCaption(), "Server Configuration Select"},
      {form.LMDLabel1->Caption(), "Current Map:"},
      {form.LMDLabel2->Caption(), "Match Time 0:0"},
      {form.LMDLabel2->Hint(), "timer is reset at start of match only"},
      {form.LMDStaticText1->Caption(), "Number of Re-Starts: 0"},
      {form.StaticText1->Caption(), "Vessik-TVN-SM - Ver. 00.63"},
      {form.LMDButton1->Caption(), "Server Config"},
      {form.LMDButton2->Caption(), "Manager Config"},
      {form.LMDButton3->Caption(), "Ban Config"},
      {form.LMDButton4->Caption(), "Messages Setup"},
      {form.LMDButton5->Caption(), "Player Stats"},
      {form.LMDButton6->Caption(), "Logs"},
      {form.Button1->Caption(), "Test 1"},
      {form.Button2->Caption(), "Test 2"},
      {form.LMDLabeledCheckListComboBox1->LabelCaption(), "Show Items"},
  };
  for (const auto& [actual, expected] : texts) EXPECT_EQ(actual, expected);
  // The box starts ticked, so the first click on it in a later test switches the online filter
  // off, not on.
  EXPECT_TRUE(form.LMDCheckBox1->Checked());
  EXPECT_TRUE(form.Button1->isHidden());
  EXPECT_TRUE(form.Button2->isHidden());
  EXPECT_TRUE(form.LMDRichEdit1->isReadOnly());
  ASSERT_EQ(form.LMDRichEdit1->LineCount(), 1);
  EXPECT_EQ(form.LMDRichEdit1->LineAt(0), "Log Window");
  EXPECT_TRUE(form.Timer1.Enabled());
  EXPECT_EQ(form.Timer1.Interval(), 10);
  // The one-second timer is off at start; the launch button turns it on, even when the launch
  // fails.
  EXPECT_FALSE(form.Timer2.Enabled());
  EXPECT_EQ(form.Timer2.Interval(), 1000);
}

// The chooser's ticks and the grid are separate at this point: seven items are ticked while the
// grid still has no visible column, so a tick alone does not prove that a column shows.
TEST_F(MainWindowTest, GridStartsWithoutColumnsAndChooserWithSevenTicks) {
  Start();
  TForm1& form = Main();
  EXPECT_EQ(form.DBGrid1->VisibleColumnCount(), 0);
  EXPECT_EQ(form.DBGrid1->PopupMenuItems(),
            (std::vector<std::string>{"DONOT LEAVE OPEN", "Kick Player", "Ban Player", "Watch Player",
                                      "Clear Player Stats", "Clear Player Data"}));
  host::CheckListComboBox& chooser = *form.LMDLabeledCheckListComboBox1;
  // Stops the test on a wrong count, since the checks below index up to 26, the last of 27 items.
  ASSERT_EQ(chooser.Count(), 27);
  EXPECT_EQ(chooser.Item(0), "ID (Auto)");
  EXPECT_EQ(chooser.Item(24), "CurrentMatchWarnings");
  EXPECT_EQ(chooser.Item(26), "TotalBans");
  EXPECT_EQ(chooser.CheckedIndexes(), (std::vector<int>{1, 6, 7, 9, 11, 19, 24}));
}

TEST_F(MainWindowTest, LaunchThatFailsSaysWhichPathAndWhyAndTheButtonOffersItAgain) {
  // The reason is only the start of the expected text. For the two paths it ends after the colon,
  // and what follows is the system's own wording, which the test leaves open.
  const struct {
    std::string server_path;
    std::string reason;
  } cases[] = {
      {"", "no server path is set"},
      {base_.File("missing/server"), "\"" + base_.File("missing/server") + "\": "},
      {base_.Text(), "\"" + base_.Text() + "\": "},  // a folder cannot be run
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server_path);
    // Start builds the new manager before its assignment would destroy the old one, so the old one
    // is dropped first and two never share the base folder and the record. Clearing the messages
    // lets each case count its boxes from zero.
    windows_.reset();
    presenter_.messages.clear();
    Start();
    TForm1& form = Main();
    // Written after Start, so the case passes only if the launch reads the path from the record at
    // the moment of the click.
    config::WriteFixedText(config::TheConfigRecord().ServerPath, c.server_path);
    form.LMDButton7->click();
    ASSERT_EQ(presenter_.messages.size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with"; any
    // other text gives npos.
    EXPECT_EQ(presenter_.messages[0].text.rfind("TVN Server Failed to Start\n" + c.reason, 0), 0u)
        << presenter_.messages[0].text;
    EXPECT_EQ(presenter_.messages[0].caption, "Error");
    // The caption is unchanged after a failure, so the next click is another launch attempt and
    // not a stop.
    EXPECT_EQ(form.LMDButton7->Caption(), "Launch Server");
    EXPECT_EQ(form.Supervision().State().ServerRunning, 0);
    EXPECT_TRUE(form.Timer2.Enabled());
    // The launch empties the log window, which then says what failed.
    ASSERT_EQ(form.LMDRichEdit1->LineCount(), 1);
    // The log line carries the same reason as the box, but joined with a colon and a space where
    // the box breaks the line.
    EXPECT_EQ(form.LMDRichEdit1->LineAt(0).rfind("TVN Server Failed to Start: " + c.reason, 0), 0u);

    // Trying again while it still fails adds a line, not a second box.
    form.LMDButton7->click();
    EXPECT_EQ(presenter_.messages.size(), 1u);
    // The count stays at 1 because the second launch empties the log again before it writes its
    // own failure line.
    EXPECT_EQ(form.LMDRichEdit1->LineCount(), 1);
  }
}

// Ticks are fired by hand, so the test needs no waiting and knows exactly how many have happened.
TEST_F(MainWindowTest, TimerTicksReachTheSupervisionAndItsCaptionsShow) {
  Start();
  TForm1& form = Main();
  // The launch fails for want of a server path. That leaves one failure line in the log, which the
  // parse count at the end relies on.
  form.LMDButton7->click();
  form.LogDocument().AppendLine("plain console line");
  // The rich edit shows the document's new line at once, before any timer has ticked.
  EXPECT_EQ(form.LMDRichEdit1->LineAt(form.LMDRichEdit1->LineCount() - 1), "plain console line");
  form.Timer1.Tick();
  EXPECT_EQ(form.Supervision().State().ServerDown, 1);
  form.Timer2.Tick();
  // One tick of the 1000 ms timer counts as one second, so the time goes from 0:0 to 0:1.
  EXPECT_EQ(form.LMDLabel2->Caption(), "MatchTime: 0:1");
  // The launch's failure line and the console line were parsed.
  EXPECT_EQ(form.Supervision().State().ParseIndex, 2);
}

TEST_F(MainWindowTest, ShowOnlyOnlineSwitchesTheGridFilter) {
  statistics_.online_filter_text = "PlayerName = 'Rook'";
  Start();
  TForm1& form = Main();
  form.LMDCheckBox1->click();
  EXPECT_FALSE(form.LMDCheckBox1->Checked());
  EXPECT_EQ(tables_.Table1FilterText(), "");
  form.LMDCheckBox1->click();
  EXPECT_EQ(tables_.Table1FilterText(), "PlayerName = 'Rook'");
}

TEST_F(MainWindowTest, ManagerActionButtonsShowTheirWindowsWithoutModality) {
  Start();
  TForm1& form = Main();
  const std::pair<host::Button*, QWidget*> buttons[] = {
      {form.LMDButton1, &windows_->Form2()}, {form.LMDButton2, &windows_->Form3()},
      {form.LMDButton3, &windows_->Form4()}, {form.LMDButton4, &windows_->Form5()},
      {form.LMDButton5, &windows_->Form6()}, {form.LMDButton6, &windows_->Form7()},
  };
  // The windows are not closed between rounds, so each button is tried while the earlier windows
  // are still open. The check before the click shows that the click itself opened the window.
  for (const auto& [button, window] : buttons) {
    EXPECT_FALSE(window->isVisible()) << button->Caption();
    button->click();
    EXPECT_TRUE(window->isVisible()) << button->Caption();
    EXPECT_FALSE(window->isModal()) << button->Caption();
  }
  // A failing handler would have left a message box here, so an empty list means that all six ran
  // through.
  EXPECT_TRUE(presenter_.messages.empty());
}

// The getters read the controls of the other windows on each call. No "OK" is clicked here, so a
// version that read the stored record would miss the changes made below.
TEST_F(MainWindowTest, ReadsTheOtherWindowsSettingsLive) {
  Start();
  TForm1& form = Main();
  EXPECT_EQ(form.GameModeIndex(), TForm2::kDefaultGameMode);
  EXPECT_DOUBLE_EQ(form.RestartTimeSeconds(), 60.0);
  EXPECT_FALSE(form.AnyRestartEventTicked());
  EXPECT_EQ(windows_->Form2().GameModeList->Item(0), "Death Match");
  EXPECT_EQ(windows_->Form2().GameModeList->Item(3), "Uprising");

  windows_->Form2().GameModeList->SetItemIndex(TForm2::kDeathMatch);
  windows_->Form3().RestartTimeEdit->SetValue(2.5);
  windows_->Form3().EventsGroup->SetChecked(TForm3::kServerCrash, true);
  // Index 0 is the "Death Match" entry checked above, now chosen in place of the default mode.
  EXPECT_EQ(form.GameModeIndex(), 0);
  EXPECT_DOUBLE_EQ(form.RestartTimeSeconds(), 2.5);
  EXPECT_TRUE(form.AnyRestartEventTicked());
}

TEST_F(MainWindowTest, FormShowLoadsBannedWordsWhenTheFileExists) {
  // One line ends in CR LF and the other in LF alone; both must come out as bare words, without a
  // stray carriage return. The file has to be in the base folder before the window is shown.
  ASSERT_TRUE(platform::WriteWholeFile(base_.File("Foulwords.txt"), "darn\r\nheck\n", nullptr));
  Start();
  Main().Show();
  EXPECT_EQ(windows_->Form4().BannedWordsMemo->Lines(), (std::vector<std::string>{"darn", "heck"}));
}

// A missing file is a normal case: the memo keeps the words it was designed with and no message
// box appears.
TEST_F(MainWindowTest, FormShowWithoutBannedWordsFileKeepsTheDesignWords) {
  Start();
  Main().Show();
  EXPECT_EQ(windows_->Form4().BannedWordsMemo->Lines(),
            (std::vector<std::string>{"fuck", "asshole", "cunt"}));
  EXPECT_TRUE(presenter_.messages.empty());
}

// Configuration code whose next-map step fails.
class FailingNextMap : public app::RecordingConfigurationServices {
 public:
  using RecordingConfigurationServices::RecordingConfigurationServices;
  // Stands for any handler that throws: the exception leaves the button's click handler and has to
  // be turned into a message box with this text.
  void NextRandomMap() override { throw host::Exception("No map to rotate to"); }
};

TEST_F(MainWindowTest, FailingHandlerIsShownAndTheWindowGoesOn) {
  // The replacement must come before Start, which hands the current configuration object to the
  // manager; swapping it later would destroy the object the manager was given.
  configuration_ = std::make_unique<FailingNextMap>(config::TheConfigRecord());
  Start();
  TForm1& form = Main();
  form.LMDButton9->click();
  ASSERT_EQ(presenter_.messages.size(), 1u);
  EXPECT_EQ(presenter_.messages[0].text, "No map to rotate to");
  // A different button still does its work after the failure, so the exception did not end event
  // handling.
  form.LMDButton1->click();
  EXPECT_TRUE(windows_->Form2().isVisible());
  form.LMDButton9->click();
  // The same failure is shown again each time, unlike a repeated failed launch, which shows only
  // one box.
  EXPECT_EQ(presenter_.messages.size(), 2u);
}

}  // namespace
}  // namespace app::forms
