// The drop-down list.
#include "host/gui/combo_box.h"

#include "host/gui/text.h"

namespace host {

// Fills the list before selecting, because Qt makes the first added item current; selected then
// overrides that, with -1 clearing it.
ComboBox::ComboBox(const std::vector<std::string>& items, int selected, QWidget* parent)
    : QComboBox(parent) {
  setEditable(false);
  for (const std::string& item : items) addItem(ToQString(item));
  setCurrentIndex(selected);
}

std::string ComboBox::Item(int index) const { return ToStdString(itemText(index)); }

}  // namespace host
