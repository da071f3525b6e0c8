// A framed group of radio buttons under a caption; one item is chosen.
#pragma once

#include <QGroupBox>
#include <string>
#include <vector>

class QButtonGroup;

namespace host {

class RadioGroup : public QGroupBox {
 public:
  // parent owns the group. selected is the item chosen at start (-1: none).
  RadioGroup(const std::string& caption, const std::vector<std::string>& items, int selected, QWidget* parent);

  int Count() const;
  // Chosen item, -1 when none.
  int ItemIndex() const;
  // An index outside the items leaves none chosen.
  void SetItemIndex(int index);
  // REQUIRES: 0 <= index < Count().
  std::string Item(int index) const;

 private:
  QButtonGroup* buttons_;  // owned by this widget; ids are item indexes
};

}  // namespace host
