// The log viewer "Log Viewer" ("Logs" button): a saved console log chosen in
// the file edit, shown in a rich-text view.
#pragma once

#include "host/gui/form.h"

namespace host {
class FileOpenEdit;
class RichEdit;
}  // namespace host

namespace app::forms {

class TForm7 : public host::Form {
 public:
  TForm7();

  // Handler: a file was chosen in the edit's dialog, or its path typed and
  // entered. The view is cleared,
  // then the file loaded; a file that cannot be read raises host::Exception
  // and leaves the view empty.
  void LMDLabeledFileOpenEdit1DlgChange();

  // Controls, owned by the window through Qt's parent-child ownership.
  host::FileOpenEdit* LMDLabeledFileOpenEdit1;
  host::RichEdit* LMDRichEdit1;
};

}  // namespace app::forms
