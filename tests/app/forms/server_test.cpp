// The main window with the game-server simulator as a real child process:
// what "Send" writes to the server, and the close sequence.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/console/services/config_record_services.h"
#include "app/console/supervisor.h"
#include "app/forms/map_rotation_window.h"
#include "app/forms/server_config_window.h"
#include "config/maps/map_rotation.h"
#include "config/server_file/server_config_file.h"
#include "host/gui/button.h"
#include "host/gui/combo_box.h"
#include "host/gui/file_open_edit.h"
#include "host/gui/labeled_edit.h"
#include "host/gui/list_box.h"
#include "host/gui/rich_edit.h"
#include "tests/host/gui/scripted_file_dialog_presenter.h"
#include "platform/files.h"
#include "tests/app/forms/manager_windows_fixture.h"
#include "tests/app/forms/simulator_command_log.h"
#include "tests/support/binary_folder.h"
#include "tests/support/required_tool.h"

namespace app::forms {
namespace {

// Runs the main window against a simulator started as a real child process, with environment
// variables telling the simulator where to log. SetUp prepares the record and the environment, and
// the tests then start the windows and launch the server through the main window. What a click
// sends travels through the child's input into the command log, which is polled with a time limit
// because the other process writes it. Variables meant for the child must be set before the
// launch, since it inherits the environment at that moment.
class ServerTest : public testing::ManagerWindowsTest {
 protected:
  void SetUp() override {
    // The base class goes first: the lines below use base_ and write to the global record.
    ManagerWindowsTest::SetUp();
    // The simulator is built beside the test programs.
    simulator_ = tvn::test_support::BinaryPath("tvn_server_sim");
    make_demo_ = tvn::test_support::BinaryPath("tvn_make_demo");
    TVN_REQUIRE_TOOL(platform::FileExists(simulator_), simulator_);
    config::WriteFixedText(config::TheConfigRecord().ServerPath, simulator_);
    command_log_ = base_.File("commands.log");
    setenv("TVN_SIM_COMMAND_LOG", command_log_.c_str(), 1);
    // 600000 milliseconds are ten minutes, far longer than any wait in these tests. The test that
    // wants server lines sets a short pace of its own.
    setenv("TVN_SIM_DEMO_PACE_MS", "600000", 1);
  }

  void TearDown() override {
    ManagerWindowsTest::TearDown();
    // The environment belongs to the whole test program, so these variables would otherwise reach
    // the tests that run later.
    unsetenv("TVN_SIM_COMMAND_LOG");
    unsetenv("TVN_SIM_DEMO_PACE_MS");
  }

  // A failed assertion here returns from this helper only. The calling test carries on and may
  // report further failures that follow from the first.
  void LaunchSimulator() {
    Start();
    Main().LMDLabeledFileOpenEdit1->SetFilename(base_.File("Demo.scg"));
    Main().LMDButton7->click();
    ASSERT_TRUE(presenter_.messages.empty()) << presenter_.messages[0].text;
    ASSERT_TRUE(Main().Supervision().Host().Process().IsRunning());
  }

  // The commands the simulator has logged, waiting up to two seconds for at
  // least `bytes` of them.
  std::string CommandsLogged(std::size_t bytes) { return testing::CommandsLoggedAt(command_log_, bytes); }

  std::string simulator_;
  std::string make_demo_;
  std::string command_log_;
};

TEST_F(ServerTest, DemoFolderStartsWithItsConfigurationAndTheServerLinesShow) {
  TVN_REQUIRE_TOOL(platform::FileExists(make_demo_), make_demo_);
  ASSERT_EQ(QProcess::execute(QString::fromStdString(make_demo_),
                              {QString::fromStdString(base_.Text()), QString::fromStdString(simulator_)}),
            0);
  // SetUp has already put the simulator's path in the record. It is wiped so that the check after
  // Start() can pass only if the demo folder's configuration was loaded.
  std::memset(static_cast<void*>(&config::TheConfigRecord()), 0, sizeof(config::ConfigRecord));
  // Replaces the ten-minute pace from SetUp, and must come before the launch for the child to see
  // it.
  setenv("TVN_SIM_DEMO_PACE_MS", "20", 1);
  Start();
  EXPECT_EQ(config::ReadFixedText(config::TheConfigRecord().ServerPath), simulator_);
  Main().LMDButton7->click();
  EXPECT_TRUE(presenter_.messages.empty());
  QElapsedTimer clock;
  clock.start();
  // The child's output reaches the window through the event loop, so the loop has to run while the
  // test waits. It ends at three lines or after three seconds, and the check below tells which.
  while (Main().LMDRichEdit1->LineCount() < 3 && clock.elapsed() < 3000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_GE(Main().LMDRichEdit1->LineCount(), 3);
}

TEST_F(ServerTest, SendWithEmptyMessageWritesALoneLineFeed) {
  LaunchSimulator();
  Main().LMDButton8->click();
  // The argument is the least number of bytes to wait for. One byte is enough, as an empty message
  // consists of the line feed alone.
  EXPECT_EQ(CommandsLogged(1), "\n");
}

TEST_F(ServerTest, SendWritesTheTypedLineAsIsAndEmptiesTheEdit) {
  LaunchSimulator();
  Main().LMDLabeledEdit1->SetText("say hello all");
  Main().LMDButton8->click();
  EXPECT_EQ(Main().LMDLabeledEdit1->Text(), "");
  // The 13 characters of the message and its line feed make 14 bytes. A smaller number could end
  // the wait on a partly written line.
  EXPECT_EQ(CommandsLogged(14), "say hello all\n");
}

TEST_F(ServerTest, EnterInTheMessageLineSendsItAndEmptiesTheEdit) {
  LaunchSimulator();
  Main().LMDLabeledEdit1->SetText("say typed and entered");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers the key straight to the inner line edit and returns after it is handled.
  // The window needs no focus, and the edit can be checked at once.
  QCoreApplication::sendEvent(Main().LMDLabeledEdit1->Edit(), &enter);
  EXPECT_EQ(Main().LMDLabeledEdit1->Text(), "");
  EXPECT_EQ(CommandsLogged(22), "say typed and entered\n");
}

TEST_F(ServerTest, CloseSavesTheLogKillsTheServerAndClosesTheTables) {
  LaunchSimulator();
  // The window is shown first so that the last check, that it is no longer visible, has something
  // to prove.
  Main().Show();
  Main().close();
  EXPECT_FALSE(Main().Supervision().Host().Process().IsRunning());
  const QStringList logs = QDir(QString::fromStdString(base_.File("logs"))).entryList({"*.log"}, QDir::Files);
  EXPECT_EQ(logs.size(), 1);
  for (const char* call : {"CloseTable(1)", "CloseTable(2)", "CloseTable(3)", "CloseDatabase(1)",
                           "CloseDatabase(2)", "CloseDatabase(3)"}) {
    // Exactly one call is expected, so a table or database closed twice fails as well as one left
    // open.
    EXPECT_EQ(tables_.CountOf(call), 1u) << call;
  }
  EXPECT_FALSE(Main().isVisible());
}

TEST_F(ServerTest, TheLaunchedServerReadsTheConfigurationFileTheDialogsWrote) {
  host::ScriptedFileDialogPresenter file_dialogs;
  const std::string copy = base_.File("server-read.cfg");
  // The simulator writes a copy of the configuration it was given to this path, which lets the
  // test compare what the server read with what the dialogs wrote.
  setenv("TVN_SIM_CONFIG_COPY", copy.c_str(), 1);
  Start();
  TForm2& server = windows_->Form2();
  server.ServerPathEdit->SetFilename(simulator_);
  server.ServerNameEdit->SetText("Velvet Arena");
  server.MatchPasswordEdit->SetText("m4tch");
  server.NetworkTypeList->SetItemIndex(0);
  windows_->Form8().StandardMapsList->SetItemIndex(6);
  windows_->Form8().AddStandardButton->click();
  windows_->Form8().OKButton->click();
  file_dialogs.Answer(base_.File("Arena.scg"));
  server.LMDButton3->click();
  ASSERT_TRUE(presenter_.messages.empty()) << presenter_.messages[0].text;

  Main().LMDButton7->click();
  ASSERT_TRUE(presenter_.messages.empty()) << presenter_.messages[0].text;
  std::string read;
  QElapsedTimer clock;
  clock.start();
  // Reading fails until the simulator has created its copy, so the loop retries for up to five
  // seconds while events run.
  while (!platform::ReadWholeFile(copy, &read, nullptr) && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  unsetenv("TVN_SIM_CONFIG_COPY");
  std::string written;
  ASSERT_TRUE(platform::ReadWholeFile(base_.File("Arena.scg.cfg"), &written, nullptr));
  EXPECT_EQ(read, written);
  EXPECT_EQ(written, config::ServerConfigText(config::TheConfigRecord()));
  // With these settings the name is written with a byte of value 1 in front. The escape ends at
  // the V, which is no hexadecimal digit, so the text after the byte is Velvet Arena.
  EXPECT_NE(written.find("SetSetting server_name \x01Velvet Arena\r\n"), std::string::npos);
  EXPECT_NE(written.find("SetSetting map_cycle mp_07_riotcontrol\r\n"), std::string::npos);
}

TEST_F(ServerTest, TheNextRandomMapGoesToTheServer) {
  LaunchSimulator();
  config::ConfigRecord& record = config::TheConfigRecord();
  record.RotationType = config::kRandomRotation;
  // With a single map the random draw has one possible result, which makes the expected commands
  // fixed.
  record.MapCount = 1;
  config::WriteFixedText(record.MapNames[0], "mp_09_rumblestrip");
  windows_->Form2().Button2->click();  // the hidden "Map Tst"
  const std::string expected =
      "SetSetting map_cycle_limit 1\nSetSetting map_cycle mp_09_rumblestrip\nnet_GetCurrentMapName\n";
  EXPECT_EQ(CommandsLogged(expected.size()), expected);
}

TEST_F(ServerTest, TheNextMapButtonSendsTheRotationsNextMapThroughTheBoundServices) {
  // Wired as the entry point wires it: the services draw through the windows.
  app::ConfigRecordServices services(config::TheConfigRecord());
  // Takes the place of Start(), because the windows must be built on the local services object.
  // That object dies when the test body ends, before the fixture does, so the windows are reset by
  // hand on the last line.
  windows_ = std::make_unique<ManagerWindows>(base_.Text(), SupervisorServices{statistics_, services, tables_, clock_});
  // The callback reads windows_ when it is called, not when it is bound, and so must not run once
  // the windows have been reset.
  services.BindNextMap([this] { windows_->NextRandomMap(); });
  Main().LMDLabeledFileOpenEdit1->SetFilename(base_.File("Demo.scg"));
  Main().LMDButton7->click();
  ASSERT_TRUE(Main().Supervision().Host().Process().IsRunning());
  config::ConfigRecord& record = config::TheConfigRecord();
  record.RotationType = config::kRandomRotation;
  record.MapCount = 1;
  config::WriteFixedText(record.MapNames[0], "mp_09_rumblestrip");
  Main().Supervision().NextMapButtonClick();
  const std::string expected =
      "SetSetting map_cycle_limit 1\nSetSetting map_cycle mp_09_rumblestrip\nnet_GetCurrentMapName\n";
  EXPECT_EQ(CommandsLogged(expected.size()), expected);
  windows_.reset();  // the supervision borrows the services
}

}  // namespace
}  // namespace app::forms
