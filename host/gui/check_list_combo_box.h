// A labelled drop-down whose items carry tick marks. Clicking an item in the
// open list ticks or unticks it and leaves the list open; closing the list
// accepts the ticks. The closed box shows the ticked items joined by ", ".
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QStandardItemModel;

namespace host {

class CheckListDropDown;

class CheckListComboBox : public QWidget {
 public:
  // parent owns the control. Every item starts unticked.
  CheckListComboBox(const std::string& label, const std::vector<std::string>& items, QWidget* parent);

  int Count() const;
  // REQUIRES: 0 <= index < Count().
  std::string Item(int index) const;
  bool Checked(int index) const;
  void SetChecked(int index, bool checked);
  // Indexes of the ticked items, in item order.
  std::vector<int> CheckedIndexes() const;
  std::string LabelCaption() const;
  CheckListDropDown* DropDown() const { return drop_down_; }

  // Runs when the operator closes the open list (under the exception display).
  std::function<void()> OnDropDownAccept;

 private:
  std::string caption_;          // the label as given, "&" included
  QLabel* label_;                // owned by this widget
  CheckListDropDown* drop_down_; // owned by this widget
};

}  // namespace host
