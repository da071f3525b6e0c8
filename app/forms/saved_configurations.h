// Saved manager configurations (".scg") and the server configuration file
// written beside them: the start-up load of the selected configuration, the
// "Load" and "Save" buttons of the server configuration window, and its two
// hidden test buttons.
//
// The server configuration file of a configuration saved as <path> is
// <path> + ".cfg": the very file the main window launches the server with,
// whatever folder the configuration was saved in.
#pragma once

#include <random>
#include <string>

#include "app/forms/config_transfer.h"
#include "config/record/config_record.h"

namespace config {
class MapCommandSink;
class MapRotation;
}  // namespace config

namespace app::forms {

class TForm1;
class TForm3;

class SavedConfigurations {
 public:
  // Everything is borrowed and must outlive this object. random draws the
  // random rotation's maps; sink takes the next map's commands.
  SavedConfigurations(const ConfigDialogs& dialogs, TForm1& main, TForm3& manager, config::ConfigRecord& record,
                      config::MapRotation& rotation, config::MapCommandSink& sink, std::mt19937& random,
                      std::string base_directory);

  // Start-up: loads the configuration the main window's selector names when
  // that file exists; nothing, and no message, otherwise.
  void LoadSelectedConfig();
  // The main window's selector took a file from its browse dialog: loads it.
  // A file that cannot be loaded is refused with a message, and the selector
  // goes back to the configuration last loaded or saved.
  void LoadConfigChosenInSelector();
  // "Load": lets the operator choose a ".scg" file and loads it.
  void LoadChosenConfig();
  // "Save": lets the operator choose a ".scg" name, takes the dialogs' values
  // into the record, writes the record and the server configuration file.
  void SaveChosenConfig();
  // Hidden test button: the server configuration file "New.cfg.cfg" in the
  // base directory, from the record as it is.
  void WriteTestServerCfg();
  // Hidden "Map Tst" button: the random rotation's next map.
  void NextRandomMap();

  // Loads path into the record and shows it in every dialog. A file that
  // cannot be opened or read, or that is no saved configuration, is refused
  // with a message and changes nothing. True when loaded.
  bool LoadConfig(const std::string& path);
  // Takes the dialogs' values into the record, writes it to path and the
  // server configuration file to path + ".cfg". Failures are shown. True when
  // both files were written.
  bool SaveConfig(const std::string& path);

 private:
  // Every open dialog shows the record: settings, texts, timed messages,
  // rotation type and selected maps, and the re-start settings.
  void ShowRecordInDialogs();

  ConfigDialogs dialogs_;
  TForm1& main_;
  TForm3& manager_;
  config::ConfigRecord& record_;
  config::MapRotation& rotation_;
  config::MapCommandSink& sink_;
  std::mt19937& random_;
  std::string base_directory_;
  std::string current_path_;  // the configuration last loaded or saved; empty: none yet
};

}  // namespace app::forms
