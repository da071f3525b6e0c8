// Labels and static texts.
#include "host/gui/label.h"

#include "host/gui/text.h"

namespace host {

Label::Label(const std::string& caption, QWidget* parent) : QLabel(ToQString(caption), parent) {
  // The program's texts are plain; a map name with "<" must not turn into markup.
  setTextFormat(Qt::PlainText);
}

void Label::SetCaption(const std::string& caption) { setText(ToQString(caption)); }

std::string Label::Caption() const { return ToStdString(text()); }

void Label::SetHint(const std::string& hint) { setToolTip(ToQString(hint)); }

std::string Label::Hint() const { return ToStdString(toolTip()); }

StaticText::StaticText(const std::string& caption, QWidget* parent) : Label(caption, parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setMargin(2);
}

}  // namespace host
