// Loading and saving manager configurations from the server configuration
// window, and the start-up load.
#include "app/forms/saved_configurations.h"

#include <memory>

#include "app/forms/main_window.h"
#include "app/forms/manager_config_window.h"
#include "app/forms/map_rotation_window.h"
#include "config/maps/map_rotation.h"
#include "config/server_file/server_config_file.h"
#include "host/gui/file_dialogs.h"
#include "host/gui/file_open_edit.h"
#include "host/gui/message_presenter.h"
#include "platform/files.h"

namespace app::forms {
namespace {

// Moves one shared record between files and the dialogs. LoadConfig reads a file into a temporary
// record, copies it over the shared one and shows it in the dialogs. SaveConfig goes the other
// way: it takes the dialogs' values, builds the map cycle, and writes the record and then the
// server configuration file. The functions that ask for a file only supply a path to these two.
// current_path_ moves on only after a successful load or record write, which is what lets a
// refused choice in the selector be undone.
constexpr const char* kScgFilter = "Server Config (*.scg)";

void ShowError(const std::string& text) { host::ShowMessage(text, "Error"); }

void BeepAndShowError(const std::string& text) {
  host::MessageBeep();
  ShowError(text);
}

}  // namespace

SavedConfigurations::SavedConfigurations(const ConfigDialogs& dialogs, TForm1& main, TForm3& manager,
                                         config::ConfigRecord& record, config::MapRotation& rotation,
                                         config::MapCommandSink& sink, std::mt19937& random,
                                         std::string base_directory)
    : dialogs_(dialogs),
      main_(main),
      manager_(manager),
      record_(record),
      rotation_(rotation),
      sink_(sink),
      random_(random),
      base_directory_(std::move(base_directory)) {}

void SavedConfigurations::LoadSelectedConfig() {
  const std::string path = main_.SelectedConfigPath();
  // An empty or missing path ends here in silence. A file that exists but cannot be loaded still
  // brings up LoadConfig's message.
  if (path.empty() || !platform::FileExists(path)) return;
  LoadConfig(path);
}

void SavedConfigurations::LoadConfigChosenInSelector() {
  // The failed load left current_path_ alone, so it still names the earlier configuration. If
  // nothing was loaded or saved yet, it is empty and the selector is emptied too.
  if (!LoadConfig(main_.SelectedConfigPath())) main_.LMDLabeledFileOpenEdit1->SetFilename(current_path_);
}

void SavedConfigurations::LoadChosenConfig() {
  host::FileDialogRequest request;
  request.kind = host::FileDialogRequest::Kind::kOpenFile;
  request.title = "Load Server Config";
  request.start_folder = base_directory_;
  request.filter = kScgFilter;
  const std::optional<std::string> path = host::ChooseFile(request);
  if (!path) return;
  // The selector is changed only after the load succeeds, so a refused file never appears in it.
  if (LoadConfig(*path)) main_.LMDLabeledFileOpenEdit1->SetFilename(*path);
}

void SavedConfigurations::SaveChosenConfig() {
  host::FileDialogRequest request;
  request.kind = host::FileDialogRequest::Kind::kSaveFile;
  request.title = "Save Server Config";
  request.start_folder = base_directory_;
  request.file_name = "NewConfig.scg";
  request.filter = kScgFilter;
  request.default_extension = "scg";
  const std::optional<std::string> path = host::ChooseFile(request);
  if (!path) return;
  // The result is not needed, because SaveConfig has already shown any failure and set the
  // selector.
  SaveConfig(*path);
}

bool SavedConfigurations::LoadConfig(const std::string& path) {
  // The record changes only once the whole file is read.
  auto loaded = std::make_unique<config::ConfigRecord>();
  std::string error;
  // Each refusal returns before the shared record is assigned, so the settings, the dialogs and
  // current_path_ stay as they were.
  switch (config::LoadConfigFile(path, *loaded, &error)) {
    case config::LoadResult::kLoaded:
      break;
    case config::LoadResult::kCannotOpen:
      ShowError("Could not Open File");
      return false;
    case config::LoadResult::kWrongSize:
      ShowError("Not a Server Config file: " + error);
      return false;
    case config::LoadResult::kReadError:
      ShowError("Could not Read File: " + error);
      return false;
  }
  // Assigned in place: record_ is a reference, so everything else that holds the same record sees
  // the loaded values.
  record_ = *loaded;
  current_path_ = path;
  ShowRecordInDialogs();
  return true;
}

bool SavedConfigurations::SaveConfig(const std::string& path) {
  // The dialogs' values must be in the record before the map cycle is built from it. Both steps
  // precede the first write, so the record keeps the new values even when the file cannot be
  // created.
  ControlsToConfig(dialogs_, record_);
  config::BuildMapCycle(record_, random_);
  std::string error;
  if (!config::SaveConfigFile(path, record_, &error)) {
    BeepAndShowError("Could not Create File: " + error);
    return false;
  }
  // Set as soon as the record is on disk. If the second file then fails, the result is false, yet
  // the selector and current_path_ already name the saved configuration. Saving "Night.scg" writes
  // "Night.scg.cfg" as that second file.
  main_.LMDLabeledFileOpenEdit1->SetFilename(path);
  current_path_ = path;
  // Beside the saved file, where the launch looks for it.
  if (!config::WriteServerCfg(path + ".cfg", record_, &error)) {
    BeepAndShowError("Could not Open Configuration File: " + error);
    return false;
  }
  return true;
}

void SavedConfigurations::WriteTestServerCfg() {
  std::string error;
  // Does not take the dialogs' values first, so edits not yet in the record are missing from this
  // file.
  if (!config::WriteServerCfg(platform::JoinPath(base_directory_, "New.cfg.cfg"), record_, &error)) {
    BeepAndShowError("Could not Open Configuration File: " + error);
  }
}

// Works on the shared record and the shared random generator, the same two that SaveConfig gives
// to BuildMapCycle.
void SavedConfigurations::NextRandomMap() { rotation_.NextRandomMap(record_, random_, sink_); }

// Runs after the record has been replaced, since each step here brings a window in line with the
// new values.
void SavedConfigurations::ShowRecordInDialogs() {
  ConfigToControls(record_, dialogs_);
  dialogs_.map_rotation.FillSelectedMaps();
  // The open manager window must not write the old settings back later.
  manager_.LoadReportTab();
  manager_.UpdateFtpControls();
}

}  // namespace app::forms
