// The manager configuration window ("Manager Config"). For now it holds only
// the automatic re-start settings, which the supervision reads live; the
// report slots come with the configuration dialogs.
#pragma once

#include "config/record/config_record.h"
#include "host/gui/form.h"

namespace host {
class CheckGroup;
class SpinEdit;
}  // namespace host

namespace app::forms {

class TForm3 : public host::Form {
 public:
  // Items of "Events".
  static constexpr int kServerCrash = 0;
  static constexpr int kLocalIpChange = 1;
  static constexpr int kPublicIpChange = 2;

  TForm3();

  double RestartTimeSeconds() const;
  bool AnyRestartEventTicked() const;
  // Shows the record's re-start settings (the time brought into its range),
  // so a loaded configuration leaves no stale values here.
  void ShowRestartSettings(const config::ConfigRecord& record);

  host::SpinEdit* RestartTimeEdit;  // "Re-Start Time (sec)"; owned by the window
  host::CheckGroup* EventsGroup;    // "Events"; owned by the window
};

}  // namespace app::forms
