// Saved configurations through the server configuration window's Load and
// Save, with the file dialogs answered: what is written where, a restart that
// shows the same values and writes the same files, and refused loads that
// change nothing.
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "app/console/supervisor.h"
#include "app/forms/auto_messages_window.h"
#include "app/forms/config_transfer.h"
#include "app/forms/main_window.h"
#include "app/forms/manager_config_window.h"
#include "app/forms/map_rotation_window.h"
#include "app/forms/messages_window.h"
#include "app/forms/saved_configurations.h"
#include "app/forms/server_config_window.h"
#include "config/server_file/server_config_file.h"
#include "host/gui/button.h"
#include "host/gui/check_box.h"
#include "host/gui/check_group.h"
#include "host/gui/combo_box.h"
#include "host/gui/file_open_edit.h"
#include "host/gui/labeled_edit.h"
#include "host/gui/list_box.h"
#include "host/gui/radio_group.h"
#include "tests/host/gui/scripted_file_dialog_presenter.h"
#include "host/gui/spin_edit.h"
#include "platform/files.h"
#include "tests/app/forms/manager_windows_fixture.h"
#include "tests/support/temporary_folder.h"

namespace app::forms {
namespace {

using config::ReadFixedText;

// Drives the manager's windows as an operator would: values go into the controls of the dialogs,
// file choices are scripted, and the Load and Save buttons or the selector's browse button are
// clicked. Results are read back from the controls, the global config record, the files on disk
// and the messages shown. Each test calls Start() before it touches windows_. An answer must be
// given before the click that opens the dialog, because the click runs the dialog to its end.
class SavedConfigurationsTest : public testing::ManagerWindowsTest {
 protected:
  // The braces fill ConfigDialogs by position, so the forms stand in its member order and not in
  // the order of their numbers. windows_ is dereferenced here, so call this after Start(), and
  // again after a restart, since the earlier forms are gone by then.
  ConfigDialogs Dialogs() {
    return ConfigDialogs{windows_->Form2(), windows_->Form5(), windows_->Form9(), windows_->Form8()};
  }

  // The operator edits a configuration: settings, texts, timed messages and a
  // fixed rotation of a standard and a custom map.
  void EditConfiguration() {
    // Later expectations depend on these indexes, which count from zero: game mode 3 is saved as
    // Uprising, max score 9 as 75, and standard map 10 is mp_11_torvane, whose own number counts
    // from one. Change one here and the tests that look for those texts must change with it.
    TForm2& server = windows_->Form2();
    server.ServerNameEdit->SetText("My Server");
    server.RemotePasswordEdit->SetText("r3mote");
    server.ServerPathEdit->SetFilename("/opt/torvane/TorvaneServer");
    server.GameModeList->SetItemIndex(3);
    server.MaxScoreList->SetItemIndex(9);
    server.OptionsGroup->SetChecked(1, true);
    windows_->Form5().TextEdits[0]->SetText(", hello.");
    windows_->Form9().SecondsEdits[2]->SetValue(300);
    windows_->Form9().MessageEdits[2]->SetText("Visit us");
    TForm8& rotation = windows_->Form8();
    rotation.StandardMapsList->SetItemIndex(10);
    rotation.AddStandardButton->click();
    rotation.CustomMapsList->Add("canyon.tvnmap");
    // The add button works on the selected entry, so the custom map is put in the list and
    // selected first. The standard map was added before it and therefore leads the saved cycle.
    rotation.CustomMapsList->SetItemIndex(0);
    rotation.AddCustomButton->click();
    rotation.OKButton->click();
  }

  // A failed read is recorded with EXPECT, since the fatal ASSERT macros need a function that
  // returns void. The caller goes on with whatever was read, so a comparison after it may fail as
  // well.
  std::string Read(const std::string& path) {
    std::string contents, error;
    EXPECT_TRUE(platform::ReadWholeFile(path, &contents, &error)) << error;
    return contents;
  }

  // Nothing passes this object to the windows: that it exists is enough for it to answer their
  // file dialogs. It also keeps the requests, which lets a test check the kind, the start folder
  // and the proposed name.
  host::ScriptedFileDialogPresenter dialogs_;
};

TEST_F(SavedConfigurationsTest, SaveWritesTheConfigurationAndTheServerFileBesideIt) {
  Start();
  EditConfiguration();
  const std::string scg = base_.File("Mine.scg");
  dialogs_.Answer(scg);
  windows_->Form2().LMDButton3->click();
  // The streamed text is evaluated only when the assertion fails, that is when the list has an
  // entry, so messages[0] is not read from an empty list.
  ASSERT_TRUE(presenter_.messages.empty()) << presenter_.messages[0].text;

  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_EQ(dialogs_.requests[0].kind, host::FileDialogRequest::Kind::kSaveFile);
  EXPECT_EQ(dialogs_.requests[0].start_folder, base_.Text());
  // No configuration is selected yet, and the dialog proposes this name in the base folder. The
  // file then goes where the answer says, not to the proposal.
  EXPECT_EQ(dialogs_.requests[0].file_name, "NewConfig.scg");
  EXPECT_EQ(dialogs_.requests[0].default_extension, "scg");
  EXPECT_EQ(Main().SelectedConfigPath(), scg);

  const config::ConfigRecord& record = config::TheConfigRecord();
  // The cycle stores a standard map by its bare name and a custom one with its download folder in
  // front, joined by a semicolon. The rotation window lists the same custom map as plain
  // canyon.tvnmap.
  EXPECT_EQ(ReadFixedText(record.MapCycle), "mp_11_torvane;User Maps\\downloads\\canyon.tvnmap");
  // The suffix is appended rather than swapped in, so Mine.scg gets Mine.scg.cfg.
  EXPECT_EQ(ReadFixedText(record.LastCfgPath), scg + ".cfg");
  const std::string image = Read(scg);
  // The size has to be settled first, because the next lines read the image at field offsets,
  // which would run past the end of a shorter file. That the texts are found there shows that the
  // file is laid out like the record in memory.
  ASSERT_EQ(image.size(), config::kConfigRecordSize);
  EXPECT_EQ(ReadFixedText(image.data() + offsetof(config::ConfigRecord, ServerName), 64), "My Server");
  EXPECT_EQ(ReadFixedText(image.data() + offsetof(config::ConfigRecord, GameModeWord), 32), "Uprising");
  const std::string cfg = Read(scg + ".cfg");
  EXPECT_EQ(cfg, config::ServerConfigText(record));
  EXPECT_NE(cfg.find("SetSetting server_name My Server\r\n"), std::string::npos);
  EXPECT_NE(cfg.find("SetSetting max_score 75\r\n"), std::string::npos);
  EXPECT_NE(cfg.find("SetSetting remotePassword r3mote\r\n"), std::string::npos);
  // Both hold passwords.
  for (const std::string& path : {scg, scg + ".cfg"}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode. What remains must be read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
}

TEST_F(SavedConfigurationsTest, ARestartedManagerShowsTheSavedValuesAndWritesTheSameFiles) {
  Start();
  EditConfiguration();
  const std::string scg = base_.File("Mine.scg");
  dialogs_.Answer(scg);
  windows_->Form2().LMDButton3->click();
  // Both files are read now because the second save goes to the same path and overwrites them.
  const std::string first_scg = Read(scg);
  const std::string first_cfg = Read(scg + ".cfg");
  // The two snapshots are taken from the controls, not from the global record, so they show what
  // the dialogs would save. Each starts from a fresh make_unique record, so bytes that
  // ControlsToConfig leaves alone are equal on both sides of the memcmp.
  auto before = std::make_unique<config::ConfigRecord>();
  ControlsToConfig(Dialogs(), *before);

  windows_.reset();
  // The record is global and outlives the windows. Without this wipe the second Start() could show
  // the old values from memory, and the test would pass even if no file were loaded.
  std::memset(static_cast<void*>(&config::TheConfigRecord()), 0, sizeof(config::ConfigRecord));
  Start();  // the selector comes back from "startup.xml" and the file is loaded
  ASSERT_EQ(Main().SelectedConfigPath(), scg);
  EXPECT_EQ(windows_->Form2().ServerNameEdit->Text(), "My Server");
  EXPECT_EQ(windows_->Form2().MaxScoreList->currentText().toStdString(), "75");
  EXPECT_EQ(windows_->Form5().TextEdits[0]->Text(), ", hello.");
  EXPECT_EQ(windows_->Form9().MessageEdits[2]->Text(), "Visit us");
  EXPECT_EQ(windows_->Form8().SelectedMapsList->Items(),
            (std::vector<std::string>{"mp_11_torvane", "canyon.tvnmap"}));
  auto after = std::make_unique<config::ConfigRecord>();
  ControlsToConfig(Dialogs(), *after);
  EXPECT_EQ(std::memcmp(before.get(), after.get(), sizeof(config::ConfigRecord)), 0);

  dialogs_.Answer(scg);
  windows_->Form2().LMDButton3->click();
  EXPECT_EQ(Read(scg + ".cfg"), first_cfg);
  EXPECT_EQ(Read(scg), first_scg);
}

TEST_F(SavedConfigurationsTest, LoadShowsTheFileInEveryDialogEvenOpenOnes) {
  auto saved = std::make_unique<config::ConfigRecord>();
  config::WriteFixedText(saved->ServerName, "Loaded");
  saved->RotationType = 1;
  saved->MapCount = saved->MapCountCopy = 2;
  config::WriteFixedText(saved->MapNames[0], "mp_02_lastbastion");
  config::WriteFixedText(saved->MapNames[1], "mp_07_riotcontrol");
  config::WriteFixedText(saved->TeamKillText, "no team kills");
  saved->AutoMessageSeconds[0] = 45;
  saved->RestartSeconds = 120;
  // One event is set and the others stay zero, so the checks on boxes 2 and 0 tell a box that
  // follows its own entry from a group switched as a whole.
  saved->RestartEvents[2] = 1;
  saved->ReportEnabled[0] = 1;
  saved->ReportSortChoice[0] = 25;
  config::WriteFixedText(saved->FtpHostName[0], "ftp.loaded.net");
  ASSERT_TRUE(config::SaveConfigFile(base_.File("Other.scg"), *saved, nullptr));
  Start();
  // The windows are shown before the load because a form that read the record only on opening
  // would keep its old values.
  for (host::Form* open : std::initializer_list<host::Form*>{&windows_->Form2(), &windows_->Form3(),
                                                             &windows_->Form5(), &windows_->Form8(),
                                                             &windows_->Form9()}) {
    open->Show();
  }
  // The load has to replace this entry. If it only appended the two maps of the file, the list
  // comparison below would find three.
  windows_->Form8().SelectedMapsList->Add("stale map");

  dialogs_.Answer(base_.File("Other.scg"));
  windows_->Form2().LMDButton2->click();
  ASSERT_TRUE(presenter_.messages.empty()) << presenter_.messages[0].text;
  EXPECT_EQ(dialogs_.requests.at(0).kind, host::FileDialogRequest::Kind::kOpenFile);
  EXPECT_EQ(dialogs_.requests.at(0).start_folder, base_.Text());
  EXPECT_EQ(Main().SelectedConfigPath(), base_.File("Other.scg"));
  // The record must equal the file byte for byte. That includes LastCfgPath, which was left empty
  // in the saved record and is not filled in by loading.
  EXPECT_EQ(std::memcmp(&config::TheConfigRecord(), saved.get(), sizeof(config::ConfigRecord)), 0);
  EXPECT_EQ(windows_->Form2().ServerNameEdit->Text(), "Loaded");
  EXPECT_EQ(windows_->Form5().TextEdits[6]->Text(), "no team kills");
  EXPECT_EQ(windows_->Form9().SecondsEdits[0]->Value(), 45);
  EXPECT_EQ(windows_->Form8().RotationTypeGroup->ItemIndex(), 1);
  EXPECT_EQ(windows_->Form8().SelectedMapsList->Items(),
            (std::vector<std::string>{"mp_02_lastbastion", "mp_07_riotcontrol"}));
  EXPECT_EQ(windows_->Form3().RestartTimeSeconds(), 120);
  EXPECT_TRUE(windows_->Form3().EventsGroup->Checked(2));
  EXPECT_FALSE(windows_->Form3().EventsGroup->Checked(0));
  EXPECT_TRUE(windows_->Form3().ReportEnabledCheck->Checked());
  EXPECT_EQ(windows_->Form3().HostNameEdit->Text(), "ftp.loaded.net");
  // "OK" on the open manager window then writes back what was loaded, not
  // what it showed before.
  windows_->Form3().OkButton->click();
  EXPECT_EQ(std::memcmp(&config::TheConfigRecord(), saved.get(), sizeof(config::ConfigRecord)), 0);
  // A load writes no server configuration file.
  EXPECT_FALSE(platform::FileExists(base_.File("Other.scg.cfg")));
}

TEST_F(SavedConfigurationsTest, AConfigurationChosenInTheSelectorIsLoaded) {
  // With two configurations the second choice has to replace the values of the first. Name and
  // server path both differ, so a switch that updates only one of them is noticed.
  for (const char* name : {"A", "B"}) {
    auto saved = std::make_unique<config::ConfigRecord>();
    config::WriteFixedText(saved->ServerName, name);
    config::WriteFixedText(saved->ServerPath, std::string("/opt/") + name + "/server");
    ASSERT_TRUE(config::SaveConfigFile(base_.File(std::string(name) + ".scg"), *saved, nullptr));
  }
  ASSERT_TRUE(platform::WriteWholeFile(base_.File("broken.scg"), "not a configuration", nullptr));
  Start();
  windows_->Form2().Show();
  // Clicking the real tool button goes through the file dialog, which a call to SetFilename would
  // leave out. findChild returns null when there is no such child, so the selector must keep a
  // QToolButton inside it.
  QToolButton* browse = Main().LMDLabeledFileOpenEdit1->findChild<QToolButton*>();
  for (const char* name : {"A", "B"}) {
    SCOPED_TRACE(name);
    dialogs_.Answer(base_.File(std::string(name) + ".scg"));
    browse->click();
    ASSERT_TRUE(presenter_.messages.empty()) << presenter_.messages[0].text;
    EXPECT_EQ(ReadFixedText(config::TheConfigRecord().ServerName), name);
    EXPECT_EQ(windows_->Form2().ServerNameEdit->Text(), name);
    // For A the expected line is /opt/A/server, -dedicated, the path of A.scg.cfg and
    // -noredirectstdin. The first part comes from the loaded record and the third from the
    // selected path, so both have to follow the choice.
    EXPECT_EQ(Main().Supervision().Host().ServerCommandLine(),
              (std::vector<std::string>{std::string("/opt/") + name + "/server", "-dedicated",
                                        base_.File(std::string(name) + ".scg.cfg"), "-noredirectstdin"}));
  }
  // A file that is no configuration is refused, and the selector names the
  // configuration the manager still runs.
  dialogs_.Answer(base_.File("broken.scg"));
  browse->click();
  ASSERT_EQ(presenter_.messages.size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the text begins with this prefix.
  EXPECT_EQ(presenter_.messages[0].text.rfind("Not a Server Config file: ", 0), 0u) << presenter_.messages[0].text;
  EXPECT_EQ(ReadFixedText(config::TheConfigRecord().ServerName), "B");
  EXPECT_EQ(Main().SelectedConfigPath(), base_.File("B.scg"));
  // A cancelled choice changes nothing.
  browse->click();
  EXPECT_EQ(Main().SelectedConfigPath(), base_.File("B.scg"));
  // No answer was given for the last click, which the presenter treats as a cancel. The one
  // message is still that of the refused file.
  EXPECT_EQ(presenter_.messages.size(), 1u);
}

struct RefusedLoad {
  const char* name;
  std::string file_bytes;  // empty name below: no file at all
  // Decides whether the file is written at all. The missing and the empty file both have empty
  // file_bytes, and this flag is what tells them apart.
  bool make_file;
  std::string message_start;
};

TEST_F(SavedConfigurationsTest, ARefusedLoadSaysWhyAndChangesNothing) {
  const std::vector<RefusedLoad> cases = {
      {"missing file", "", false, "Could not Open File"},
      {"short file", std::string(100, 'A'), true, "Not a Server Config file: "},
      {"long file", std::string(40000, 'A'), true, "Not a Server Config file: "},
      {"empty file", "", true, "Not a Server Config file: "},
  };
  Start();
  windows_->Form2().ServerNameEdit->SetText("Keep me");
  // This value is set in the record alone, while the name above is typed into the edit alone. A
  // refused load that copied either side over the other would therefore show up in one of the
  // checks.
  config::WriteFixedText(config::TheConfigRecord().ServerPath, "/keep/server");
  Main().LMDLabeledFileOpenEdit1->SetFilename(base_.File("Current.scg"));
  // The snapshot is taken after the selector has been set, so anything that change does to the
  // record is already part of it.
  auto before = std::make_unique<config::ConfigRecord>(config::TheConfigRecord());
  for (const RefusedLoad& c : cases) {
    const std::string path = base_.File(std::string(c.name) + ".scg");
    if (c.make_file) { ASSERT_TRUE(platform::WriteWholeFile(path, c.file_bytes, nullptr)); }
    // Clearing here makes the count of one, and index 0, refer to the current case.
    presenter_.messages.clear();
    dialogs_.Answer(path);
    windows_->Form2().LMDButton2->click();
    ASSERT_EQ(presenter_.messages.size(), 1u) << c.name;
    EXPECT_EQ(presenter_.messages[0].text.rfind(c.message_start, 0), 0u) << presenter_.messages[0].text;
    EXPECT_EQ(presenter_.messages[0].caption, "Error");
    EXPECT_EQ(std::memcmp(before.get(), &config::TheConfigRecord(), sizeof(config::ConfigRecord)), 0) << c.name;
    EXPECT_EQ(windows_->Form2().ServerNameEdit->Text(), "Keep me") << c.name;
    EXPECT_EQ(Main().SelectedConfigPath(), base_.File("Current.scg")) << c.name;
  }
  // The list was cleared for each case, so index 0 now holds the refusal of the last one, the
  // empty file.
  EXPECT_NE(presenter_.messages[0].text.find("34212"), std::string::npos) << presenter_.messages[0].text;
}

TEST_F(SavedConfigurationsTest, CancelledDialogsChangeNothing) {
  Start();
  windows_->Form2().ServerNameEdit->SetText("typed");
  dialogs_.Answer(std::nullopt);
  windows_->Form2().LMDButton3->click();
  dialogs_.Answer(std::nullopt);
  windows_->Form2().LMDButton2->click();
  // The typed name stays in the edit: a cancelled save does not copy the controls into the record.
  EXPECT_EQ(ReadFixedText(config::TheConfigRecord().ServerName), "");
  EXPECT_EQ(Main().SelectedConfigPath(), "");
  EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(SavedConfigurationsTest, AFailedSaveIsReportedAndLeavesTheSelector) {
  Start();
  Main().LMDLabeledFileOpenEdit1->SetFilename(base_.File("Current.scg"));
  windows_->Form2().ServerNameEdit->SetText("typed");
  // The folders of this path do not exist, so the file cannot be created.
  dialogs_.Answer(base_.File("no/such/folder/x.scg"));
  windows_->Form2().LMDButton3->click();
  ASSERT_EQ(presenter_.messages.size(), 1u);
  EXPECT_EQ(presenter_.messages[0].text.rfind("Could not Create File", 0), 0u) << presenter_.messages[0].text;
  EXPECT_EQ(presenter_.messages[0].caption, "Error");
  // The selector moves to a new path only when the save succeeds, although the record has been
  // filled by then.
  EXPECT_EQ(Main().SelectedConfigPath(), base_.File("Current.scg"));
  // The record keeps the values taken from the dialogs.
  EXPECT_EQ(ReadFixedText(config::TheConfigRecord().ServerName), "typed");
}

TEST_F(SavedConfigurationsTest, AConfigurationSavedInAnotherFolderLaunchesWithItsOwnServerFile) {
  tvn::test_support::TemporaryFolder elsewhere;
  Start();
  const std::string scg = elsewhere.File("Away.scg");
  dialogs_.Answer(scg);
  windows_->Form2().LMDButton3->click();
  ASSERT_TRUE(presenter_.messages.empty()) << presenter_.messages[0].text;
  EXPECT_TRUE(platform::FileExists(scg + ".cfg"));
  EXPECT_FALSE(platform::FileExists(base_.File("Away.scg.cfg")));
  const std::vector<std::string> argv = Main().Supervision().Host().ServerCommandLine();
  ASSERT_EQ(argv.size(), 4u);
  // The server file is looked for beside the selected configuration and not in the base folder.
  // Index 2 is the third argument, after the program and -dedicated.
  EXPECT_EQ(argv[2], scg + ".cfg");
}

TEST_F(SavedConfigurationsTest, AReadOnlyConfigurationCanBeLoaded) {
  auto saved = std::make_unique<config::ConfigRecord>();
  config::WriteFixedText(saved->ServerName, "Read only");
  ASSERT_TRUE(config::SaveConfigFile(base_.File("ro.scg"), *saved, nullptr));
  // Mode 0400 leaves only reading to the owner, so a load that opened the file for writing as well
  // would be refused to an ordinary user.
  ASSERT_EQ(chmod(base_.File("ro.scg").c_str(), 0400), 0);
  Start();
  dialogs_.Answer(base_.File("ro.scg"));
  windows_->Form2().LMDButton2->click();
  EXPECT_TRUE(presenter_.messages.empty());
  EXPECT_EQ(windows_->Form2().ServerNameEdit->Text(), "Read only");
}

TEST_F(SavedConfigurationsTest, HiddenTestButtonWritesNewCfgCfgInTheBaseDirectory) {
  Start();
  config::WriteFixedText(config::TheConfigRecord().ServerName, "As is");
  windows_->Form2().Button1->click();
  // The button uses the fixed name New.cfg and the usual suffix is added to it, hence the doubled
  // ending.
  EXPECT_EQ(Read(base_.File("New.cfg.cfg")), config::ServerConfigText(config::TheConfigRecord()));
}

}  // namespace
}  // namespace app::forms
