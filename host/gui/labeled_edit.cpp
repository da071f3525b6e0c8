// The labelled edit.
#include "host/gui/labeled_edit.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "host/gui/exception_display.h"
#include "host/gui/text.h"

namespace host {

// Stacks a label over a line edit and passes Enter on to OnReturn, which is read at the key press
// and so may be assigned after construction.
LabeledEdit::LabeledEdit(const std::string& label, QWidget* parent)
    : QWidget(parent), label_(new QLabel(ToQString(label), this)), edit_(new QLineEdit(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(label_);
  layout->addWidget(edit_);
  // An "&" in the label's text makes the next letter a shortcut that moves the focus to the edit.
  label_->setBuddy(edit_);
  QObject::connect(edit_, &QLineEdit::returnPressed, [this] { RunHandler(OnReturn); });
}

std::string LabeledEdit::Text() const { return ToStdString(edit_->text()); }

void LabeledEdit::SetText(const std::string& text) { edit_->setText(ToQString(text)); }

std::string LabeledEdit::LabelCaption() const { return ToStdString(label_->text()); }

}  // namespace host
