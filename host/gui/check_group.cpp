// The check group.
#include "host/gui/check_group.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "host/gui/text.h"

namespace host {

// Builds one check box per item in a column and stores the pointers in item order, so a position
// in items is also the index the accessors take.
CheckGroup::CheckGroup(const std::string& caption, const std::vector<std::string>& items,
                       QWidget* parent)
    : QGroupBox(ToQString(caption), parent) {
  auto* layout = new QVBoxLayout(this);
  for (const std::string& item : items) {
    auto* box = new QCheckBox(ToQString(item), this);
    layout->addWidget(box);
    boxes_.push_back(box);
  }
  // The stretch takes up spare height, keeping the boxes together at the top.
  layout->addStretch();
}

// at() throws std::out_of_range for a bad index, including a negative one.
bool CheckGroup::Checked(int index) const { return boxes_.at(index)->isChecked(); }

void CheckGroup::SetChecked(int index, bool checked) { boxes_.at(index)->setChecked(checked); }

std::string CheckGroup::Item(int index) const { return ToStdString(boxes_.at(index)->text()); }

bool CheckGroup::AnyChecked() const {
  for (const QCheckBox* box : boxes_) {
    if (box->isChecked()) return true;
  }
  return false;
}

}  // namespace host
