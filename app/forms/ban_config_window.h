// The ban configuration window ("Ban Config"). For now it holds the
// "Banned Words" memo, which the main window fills from "Foulwords.txt";
// the ban settings come with the configuration dialogs.
#pragma once

#include "host/gui/form.h"

namespace host {
class Memo;
}

namespace app::forms {

class TForm4 : public host::Form {
 public:
  TForm4();

  host::Memo* BannedWordsMemo;  // "Banned Words", one word per line; owned by the window
};

}  // namespace app::forms
