// The message texts window ("Messages Setup" button). Empty until the
// configuration dialogs exist.
#pragma once

#include "host/gui/form.h"

namespace app::forms {

class TForm5 : public host::Form {
 public:
  TForm5() : host::Form("Message Setup") { SetClientSize(480, 360); }
};

}  // namespace app::forms
