// The timed messages window ("Auto Messages"): six announcements, each with
// its period in seconds (0 switches it off) and its text. No actions of its
// own; the values reach the record on Save.
#pragma once

#include <array>

#include "config/record/config_record.h"
#include "host/gui/form.h"

namespace host {
class LabeledEdit;
class SpinEdit;
}  // namespace host

namespace app::forms {

class TForm9 : public host::Form {
 public:
  TForm9();

  // Entry k of each is "Auto Message #k+1"; owned by the window.
  std::array<host::SpinEdit*, config::kAutoMessages> SecondsEdits;    // "Time in Seconds"
  std::array<host::LabeledEdit*, config::kAutoMessages> MessageEdits; // "Message (40 chars max)"
};

}  // namespace app::forms
