// The statistics window ("Player Stats" button). Its report component, which
// the hourly job loads and prepares, is reached through the configuration
// services until the statistics browser and the report layer exist; the
// window stays empty until then.
#pragma once

#include "host/gui/form.h"

namespace app::forms {

class TForm6 : public host::Form {
 public:
  TForm6() : host::Form("Player Stats Database") { SetClientSize(640, 480); }
};

}  // namespace app::forms
