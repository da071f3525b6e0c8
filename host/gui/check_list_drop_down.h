// The drop-down part of the check-list combo box: a combo box over checkable
// items that stays open while items are ticked and paints the ticked items'
// names as its text.
#pragma once

#include <QComboBox>
#include <QString>
#include <functional>

class QStandardItemModel;

namespace host {

class CheckListDropDown : public QComboBox {
 public:
  explicit CheckListDropDown(QWidget* parent);

  QStandardItemModel* Items() const { return items_; }
  // The ticked items' names joined by ", ".
  QString Summary() const;

  void hidePopup() override;

  // Runs when the list closes.
  std::function<void()> OnClosed;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStandardItemModel* items_;   // owned by this widget
  bool keep_open_ = false;      // the press that ticked an item must not close the list
};

}  // namespace host
