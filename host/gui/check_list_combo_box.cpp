// The labelled check-list combo box.
#include "host/gui/check_list_combo_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>

#include "host/gui/check_list_drop_down.h"
#include "host/gui/exception_display.h"
#include "host/gui/text.h"

namespace host {

namespace {

// The closed list stays wide enough to hint at its ticked items.
constexpr int kDropDownMinimumCharacters = 8;

}  // namespace

CheckListComboBox::CheckListComboBox(const std::string& label, const std::vector<std::string>& items,
                                     QWidget* parent)
    : QWidget(parent),
      caption_(label),
      // A label with a buddy takes "&" as a shortcut mark; the caption's own
      // "&" must show as written.
      label_(new QLabel(ToQString(label).replace('&', "&&"), this)),
      drop_down_(new CheckListDropDown(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label_);
  layout->addWidget(drop_down_, 1);
  label_->setBuddy(drop_down_);
  // The caption is never cut: the drop-down gives up width first.
  label_->setMinimumWidth(label_->sizeHint().width());
  drop_down_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  drop_down_->setMinimumContentsLength(kDropDownMinimumCharacters);
  for (const std::string& text : items) {
    auto* item = new QStandardItem(ToQString(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    drop_down_->Items()->appendRow(item);
  }
  drop_down_->OnClosed = [this] { RunHandler(OnDropDownAccept); };
}

int CheckListComboBox::Count() const { return drop_down_->Items()->rowCount(); }

std::string CheckListComboBox::Item(int index) const {
  return ToStdString(drop_down_->Items()->item(index)->text());
}

bool CheckListComboBox::Checked(int index) const {
  return drop_down_->Items()->item(index)->checkState() == Qt::Checked;
}

void CheckListComboBox::SetChecked(int index, bool checked) {
  drop_down_->Items()->item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

std::vector<int> CheckListComboBox::CheckedIndexes() const {
  std::vector<int> ticked;
  for (int index = 0; index < Count(); ++index) {
    if (Checked(index)) ticked.push_back(index);
  }
  return ticked;
}

std::string CheckListComboBox::LabelCaption() const { return caption_; }

}  // namespace host
