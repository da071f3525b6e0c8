// The message texts window ("Message Setup"): the eight texts the manager
// says in chat, "Defaults", "OK" and "Auto Msg" (shows the timed messages).
#pragma once

#include <array>

#include "config/settings/message_texts.h"
#include "host/gui/form.h"

namespace host {
class Button;
class LabeledEdit;
}  // namespace host

namespace app::forms {

class TForm5 : public host::Form {
 public:
  TForm5();

  // The window "Auto Msg" shows. Borrowed; null until attached.
  void AttachAutoMessages(host::Form* auto_messages) { auto_messages_ = auto_messages; }

  // Handlers.
  void DefaultsClick();  // all eight texts back to their defaults
  void OKClick();
  void AutoMsgClick();

  // One edit per text, in the order of config::kMessageTexts; owned by the window.
  std::array<host::LabeledEdit*, config::kMessageTexts.size()> TextEdits;
  host::Button* DefaultsButton;
  host::Button* OKButton;
  host::Button* AutoMsgButton;

 private:
  host::Form* auto_messages_ = nullptr;
};

}  // namespace app::forms
