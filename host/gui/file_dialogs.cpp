// The Qt file dialog and the process-wide presenter switch.
#include "host/gui/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>

#include "host/gui/text.h"

namespace host {
namespace {

// Sends file requests through one replaceable presenter: ChooseFile asks
// CurrentFileDialogPresenter, which returns the installed one or else a shared Qt presenter. The
// Qt presenter runs a modal dialog set up for the request's kind.
FileDialogPresenter* installed_presenter = nullptr;  // a test's presenter; not owned

}  // namespace

std::optional<std::string> QtFileDialogPresenter::Choose(const FileDialogRequest& request) {
  QFileDialog dialog(QApplication::activeWindow(), ToQString(request.title), ToQString(request.start_folder),
                     ToQString(request.filter));
  switch (request.kind) {
    case FileDialogRequest::Kind::kOpenFile:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case FileDialogRequest::Kind::kSaveFile:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      // Qt does not ask before an existing file is picked, so a caller that wants a confirmation
      // must ask itself.
      dialog.setOption(QFileDialog::DontConfirmOverwrite);
      // Added only to a name without a suffix: with "txt", "report" becomes "report.txt".
      dialog.setDefaultSuffix(ToQString(request.default_extension));
      dialog.selectFile(ToQString(request.file_name));
      break;
    case FileDialogRequest::Kind::kFolder:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      break;
  }
  // Cancelling yields nullopt, not an empty path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return ToStdString(dialog.selectedFiles().front());
}

FileDialogPresenter& CurrentFileDialogPresenter() {
  static QtFileDialogPresenter qt_presenter;
  return installed_presenter != nullptr ? *installed_presenter : qt_presenter;
}

// Null brings the Qt presenter back; an installed one must outlive its use here.
void InstallFileDialogPresenter(FileDialogPresenter* presenter) { installed_presenter = presenter; }

std::optional<std::string> ChooseFile(const FileDialogRequest& request) {
  return CurrentFileDialogPresenter().Choose(request);
}

}  // namespace host
