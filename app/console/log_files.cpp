// The log files: the log window saved as RTF into BaseDirectory/logs, named
// by the time of the save in seconds since 1970 ("1000000000.log"). A second
// save within the same second gets "<seconds>-1.log", "<seconds>-2.log", and
// so on, so no saved log is ever replaced.
#include "app/console/log_document.h"
#include "app/console/supervisor.h"
#include "platform/files.h"

namespace app {

bool Supervisor::SaveLogWindow(std::int64_t seconds, std::string* error) {
  const std::string folder = platform::JoinPath(state_.BaseDirectory, "logs");
  if (!platform::EnsureDirectory(folder, error)) return false;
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
  return true;
}

bool Supervisor::SaveLogBeforeClear(std::int64_t seconds, std::string* failure_note) {
  std::string error;
  if (SaveLogWindow(seconds, &error)) return true;
  *failure_note = "Could not save the log file: " + error;
  return false;
}

}  // namespace app
