// The drop-down part of the check-list combo box.
#include "host/gui/check_list_drop_down.h"

#include <QAbstractItemView>
#include <QStandardItemModel>
#include <QStylePainter>

namespace host {

// Flips an item's tick on each press in the list and sets keep_open_ to mark that press. The next
// hidePopup call uses up the mark and returns; a call without the mark closes the list and then
// runs OnClosed. The painted text is built from the ticks each time, so no copy of it can go
// stale.
CheckListDropDown::CheckListDropDown(QWidget* parent)
    : QComboBox(parent), items_(new QStandardItemModel(this)) {
  setModel(items_);
  QObject::connect(view(), &QAbstractItemView::pressed, [this](const QModelIndex& index) {
    QStandardItem* item = items_->itemFromIndex(index);
    if (item == nullptr) return;
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    keep_open_ = true;
  });
  // Repaints after ticks set by the program too, since the closed box's text depends on them.
  QObject::connect(items_, &QStandardItemModel::itemChanged, [this](QStandardItem*) { update(); });
}

QString CheckListDropDown::Summary() const {
  QStringList ticked;
  for (int row = 0; row < items_->rowCount(); ++row) {
    const QStandardItem* item = items_->item(row);
    if (item->checkState() == Qt::Checked) ticked.push_back(item->text());
  }
  return ticked.join(", ");
}

void CheckListDropDown::hidePopup() {
  if (keep_open_) {
    keep_open_ = false;
    return;
  }
  QComboBox::hidePopup();
  if (OnClosed) OnClosed();
}

void CheckListDropDown::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Replaces the current item's text in the style option, so the combo box's own selection is not
  // shown.
  option.currentText = Summary();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace host
