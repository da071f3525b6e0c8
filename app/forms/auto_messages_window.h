// The timed messages window. Empty until the configuration dialogs exist.
#pragma once

#include "host/gui/form.h"

namespace app::forms {

class TForm9 : public host::Form {
 public:
  TForm9() : host::Form("Auto Messages") { SetClientSize(480, 360); }
};

}  // namespace app::forms
