// Labelled edits that hold no more than their stored field can.
#pragma once

#include <QWidget>
#include <string>

namespace host {
class LabeledEdit;
}

namespace app::forms {

// A labelled edit holding at most length characters; parent owns it.
host::LabeledEdit* LimitedEdit(const std::string& label, int length, QWidget* parent);
// The same, showing its text masked.
host::LabeledEdit* PasswordEdit(const std::string& label, int length, QWidget* parent);

}  // namespace app::forms
