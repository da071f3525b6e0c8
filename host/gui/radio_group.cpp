// The radio group.
#include "host/gui/radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

#include "host/gui/text.h"

namespace host {

// Builds one radio button per item and lets a button group hold the choice, with each button's id
// equal to its item's index. The other methods work through those ids, so no separate index is
// stored. The buttons must exist before SetItemIndex can check the starting one.
RadioGroup::RadioGroup(const std::string& caption, const std::vector<std::string>& items, int selected,
                       QWidget* parent)
    : QGroupBox(ToQString(caption), parent), buttons_(new QButtonGroup(this)) {
  auto* layout = new QVBoxLayout(this);
  for (std::size_t index = 0; index < items.size(); ++index) {
    auto* button = new QRadioButton(ToQString(items[index]), this);
    buttons_->addButton(button, static_cast<int>(index));
    layout->addWidget(button);
  }
  SetItemIndex(selected);
}

int RadioGroup::Count() const { return static_cast<int>(buttons_->buttons().size()); }

int RadioGroup::ItemIndex() const { return buttons_->checkedId(); }

void RadioGroup::SetItemIndex(int index) {
  // With three items the ids are 0 to 2, so -1 or 3 finds no button and falls through to clearing
  // the choice.
  if (QAbstractButton* button = buttons_->button(index)) {
    button->setChecked(true);
    return;
  }
  // An exclusive group keeps one button checked; lift that for a moment.
  buttons_->setExclusive(false);
  for (QAbstractButton* button : buttons_->buttons()) button->setChecked(false);
  buttons_->setExclusive(true);
}

std::string RadioGroup::Item(int index) const { return ToStdString(buttons_->button(index)->text()); }

}  // namespace host
