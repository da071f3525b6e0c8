// The start-up load of the manager configuration the selector names.
#pragma once

#include <string>

namespace app::forms {

// Loads the configuration file at selected_path into the process-wide
// configuration record when that file exists; nothing (and no message) when
// the path is empty or names no file. A file that exists but cannot be opened
// shows "Could not Open File" (caption "Error") and leaves the record as it was.
void LoadSelectedConfigAtStartup(const std::string& selected_path);

}  // namespace app::forms
