// The start-up load of the selected manager configuration.
#include "app/forms/startup_config.h"

#include "config/record/config_record.h"
#include "host/gui/message_presenter.h"
#include "platform/files.h"

namespace app::forms {

// LoadConfigFile's error text is not shown: whatever made the load fail, the user sees the same
// fixed message. The start-up then goes on, as nothing is returned.
void LoadSelectedConfigAtStartup(const std::string& selected_path) {
  if (selected_path.empty() || !platform::FileExists(selected_path)) return;
  std::string error;
  if (!config::LoadConfigFile(selected_path, config::TheConfigRecord(), &error)) {
    host::ShowMessage("Could not Open File", "Error");
  }
}

}  // namespace app::forms
