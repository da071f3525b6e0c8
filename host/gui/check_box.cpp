// The check box.
#include "host/gui/check_box.h"

#include "host/gui/exception_display.h"
#include "host/gui/text.h"

namespace host {

// Applies the starting state before connecting toggled, so only later changes reach OnChange,
// which is looked up at each toggle.
CheckBox::CheckBox(const std::string& caption, bool checked, QWidget* parent)
    : QCheckBox(ToQString(caption), parent) {
  setChecked(checked);
  connect(this, &QCheckBox::toggled, [this](bool) { RunHandler(OnChange); });
}

}  // namespace host
