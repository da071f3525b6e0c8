// Labelled edits limited to their field's width.
#include "app/forms/limited_edit.h"

#include <QLineEdit>

#include "host/gui/labeled_edit.h"

namespace app::forms {

host::LabeledEdit* LimitedEdit(const std::string& label, int length, QWidget* parent) {
  auto* edit = new host::LabeledEdit(label, parent);
  edit->Edit()->setMaxLength(length);
  return edit;
}

host::LabeledEdit* PasswordEdit(const std::string& label, int length, QWidget* parent) {
  host::LabeledEdit* edit = LimitedEdit(label, length, parent);
  // Never shown in the clear, not even to someone looking over the shoulder.
  edit->Edit()->setEchoMode(QLineEdit::Password);
  return edit;
}

}  // namespace app::forms
