// The ban configuration window ("Ban Config"): the "Banned Words" memo, which
// the main window fills from "Foulwords.txt" and the banned-word check reads
// live. Closing the window writes the memo back to "Foulwords.txt".
#pragma once

#include <string>

#include "host/gui/form.h"

namespace host {
class Memo;
}  // namespace host

namespace app::forms {

class TForm4 : public host::Form {
 public:
  // "Foulwords.txt" lives in base_directory.
  explicit TForm4(std::string base_directory);

  // Writes the memo to "Foulwords.txt", creating or replacing it. Raises
  // host::Exception when the file cannot be written (the window stays open).
  void FormClose() override;

  // Owned by the window.
  host::Memo* BannedWordsMemo;  // "Banned Words", one word per line

 private:
  std::string base_directory_;
};

}  // namespace app::forms
