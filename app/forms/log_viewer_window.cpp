// The log viewer's controls and its one handler.
#include "app/forms/log_viewer_window.h"

#include "host/gui/file_open_edit.h"
#include "host/gui/rich_edit.h"

namespace app::forms {

TForm7::TForm7() : host::Form("Log Viewer") {
  // The log window saves its logs as logs/<seconds>.log.
  LMDLabeledFileOpenEdit1 = new host::FileOpenEdit("Open Log File", "Log (*.log);;All files (*)", this);
  LMDLabeledFileOpenEdit1->setGeometry(8, 8, 464, 46);
  LMDRichEdit1 = new host::RichEdit(this);
  LMDRichEdit1->setGeometry(8, 62, 464, 290);
  LMDLabeledFileOpenEdit1->OnDialogChange = [this] { LMDLabeledFileOpenEdit1DlgChange(); };
  // A path typed and entered opens as a chosen one does.
  LMDLabeledFileOpenEdit1->OnReturn = [this] { LMDLabeledFileOpenEdit1DlgChange(); };
  SetClientSize(480, 360);
}

void TForm7::LMDLabeledFileOpenEdit1DlgChange() {
  LMDRichEdit1->ClearLines();
  LMDRichEdit1->LoadFromFile(LMDLabeledFileOpenEdit1->Filename());
}

}  // namespace app::forms
