// The log files: the log window saved as RTF into BaseDirectory/logs, named
// by the time of the save in seconds since 1970 ("1000000000.log"). A second
// save within the same second gets "<seconds>-1.log", "<seconds>-2.log", and
// so on, so no saved log is ever replaced. A log the folder refuses at close
// goes by the same names into the temporary folder instead.
#include <iostream>

#include "app/console/log_document.h"
#include "app/console/supervisor.h"
#include "app/console/supervisor_ui.h"
#include "platform/files.h"
#include "platform/temp_file.h"

namespace app {

namespace {

// The caption of the box that reports a log the logs folder refused.
constexpr char kUnsavedLogCaption[] = "Log Not Saved";

}  // namespace

bool Supervisor::SaveLogWindow(std::int64_t seconds, std::string* error) {
  return SaveLogInto(platform::JoinPath(state_.BaseDirectory, "logs"), seconds, error, nullptr);
}

bool Supervisor::SaveLogInto(const std::string& folder, std::int64_t seconds, std::string* error,
                             std::string* saved_path) {
  if (!platform::EnsureDirectory(folder, error)) {
    *error = folder + ": " + *error;
    return false;
  }
  const std::string stem = std::to_string(seconds);
  std::string path = platform::JoinPath(folder, stem + ".log");
  for (int suffix = 1; platform::FileExists(path); ++suffix) {
    path = platform::JoinPath(folder, stem + "-" + std::to_string(suffix) + ".log");
  }
  std::string write_error;
  if (!log_.SaveAsRtf(path, &write_error)) {
    *error = path + ": " + write_error;
    return false;
  }
  if (saved_path != nullptr) *saved_path = path;
  return true;
}

bool Supervisor::SaveLogAtClose(std::int64_t seconds) {
  std::string error;
  if (SaveLogWindow(seconds, &error)) return true;
  // Nothing is left to show the log after the close: it goes to a fallback
  // file, and the operator hears of it on standard error and in a box.
  std::string message = "Could not save the log file: " + error;
  std::string fallback_error;
  std::string fallback_path;
  if (SaveLogInto(platform::TempDirectory(), seconds, &fallback_error, &fallback_path)) {
    message += "\nThe log was kept in " + fallback_path;
  } else {
    message += "\nIt could not be kept elsewhere either: " + fallback_error;
  }
  std::cerr << message << std::endl;
  ui_.ShowMessage(message, kUnsavedLogCaption);
  return false;
}

bool Supervisor::SaveLogBeforeClear(std::int64_t seconds, std::string* failure_note) {
  std::string error;
  if (SaveLogWindow(seconds, &error)) return true;
  *failure_note = "Could not save the log file: " + error;
  return false;
}

}  // namespace app
