// The file-name edit with its browse button.
#include "host/gui/file_open_edit.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "host/gui/exception_display.h"
#include "host/gui/file_dialogs.h"
#include "host/gui/text.h"

namespace host {

// Pairs a line edit with a button that asks the current dialog presenter for a path. The edit's
// text is the only copy of the file name, so typing, SetFilename and a browsed choice all reach
// OnChange through one signal. The handlers are read when a signal fires, so they may be assigned
// after construction.
FileOpenEdit::FileOpenEdit(const std::string& label, const std::string& filter, QWidget* parent,
                           Browses browses)
    : QWidget(parent),
      filter_(filter),
      browses_(browses),
      label_(new QLabel(ToQString(label), this)),
      edit_(new QLineEdit(this)),
      browse_(new QToolButton(this)) {
  browse_->setText("...");
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setVerticalSpacing(2);
  layout->addWidget(label_, 0, 0, 1, 2);
  layout->addWidget(edit_, 1, 0);
  layout->addWidget(browse_, 1, 1);
  label_->setBuddy(edit_);
  QObject::connect(edit_, &QLineEdit::textChanged, [this](const QString&) { RunHandler(OnChange); });
  QObject::connect(edit_, &QLineEdit::returnPressed, [this] { RunHandler(OnReturn); });
  QObject::connect(browse_, &QToolButton::clicked, [this] { RunHandler([this] { Browse(); }); });
}

std::string FileOpenEdit::Filename() const { return ToStdString(edit_->text()); }

void FileOpenEdit::SetFilename(const std::string& filename) { edit_->setText(ToQString(filename)); }

std::string FileOpenEdit::LabelCaption() const { return ToStdString(label_->text()); }

void FileOpenEdit::Browse() {
  FileDialogRequest request;
  request.kind = browses_ == Browses::kFolder ? FileDialogRequest::Kind::kFolder : FileDialogRequest::Kind::kOpenFile;
  request.title = LabelCaption();
  request.filter = filter_;
  // With "maps/a.scg" in the edit, a file chooser starts in the absolute path of "maps", while a
  // folder chooser starts in the text itself.
  if (!edit_->text().isEmpty()) {
    request.start_folder = browses_ == Browses::kFolder ? Filename() : ToStdString(QFileInfo(edit_->text()).absolutePath());
  }
  if (std::optional<std::string> chosen = ChooseFile(request)) {
    // This runs OnChange before OnDialogChange. Choosing the path already shown changes no text,
    // so then only OnDialogChange runs.
    SetFilename(*chosen);
    if (OnDialogChange) OnDialogChange();
  }
}

}  // namespace host
