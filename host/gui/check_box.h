// A check box with a change handler; the handler runs for the operator's
// clicks and for changes the program makes, but only when the state changes.
#pragma once

#include <QCheckBox>
#include <functional>
#include <string>

namespace host {

class CheckBox : public QCheckBox {
 public:
  // parent owns the box.
  CheckBox(const std::string& caption, bool checked, QWidget* parent);

  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }

  // Runs under the exception display.
  std::function<void()> OnChange;
};

}  // namespace host
