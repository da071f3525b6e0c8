// The push button.
#include "host/gui/button.h"

#include "host/gui/exception_display.h"
#include "host/gui/text.h"

namespace host {

Button::Button(const std::string& caption, QWidget* parent) : QPushButton(ToQString(caption), parent) {
  // OnClick is looked up at each click, so it can be set or replaced after construction. The
  // lambda holds this, and the connection ends when the button is destroyed.
  connect(this, &QPushButton::clicked, [this] { RunHandler(OnClick); });
}

void Button::SetCaption(const std::string& caption) { setText(ToQString(caption)); }

std::string Button::Caption() const { return ToStdString(text()); }

void Button::SetHint(const std::string& hint) { setToolTip(ToQString(hint)); }

std::string Button::Hint() const { return ToStdString(toolTip()); }

}  // namespace host
