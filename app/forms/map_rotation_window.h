// The map rotation window. Empty until the map rotation exists.
#pragma once

#include "host/gui/form.h"

namespace app::forms {

class TForm8 : public host::Form {
 public:
  TForm8() : host::Form("Map Rotation Setup") { SetClientSize(480, 360); }
};

}  // namespace app::forms
