// The log viewer window ("Logs" button). Empty until the log viewer exists.
#pragma once

#include "host/gui/form.h"

namespace app::forms {

class TForm7 : public host::Form {
 public:
  TForm7() : host::Form("Log Viewer") { SetClientSize(480, 360); }
};

}  // namespace app::forms
