// A drop-down list of fixed items; the program reads the selected position.
#pragma once

#include <QComboBox>
#include <string>
#include <vector>

namespace host {

class ComboBox : public QComboBox {
 public:
  // parent owns the list. selected is the position chosen at start (-1: none).
  ComboBox(const std::vector<std::string>& items, int selected, QWidget* parent);

  // Selected position, -1 when none.
  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int index) { setCurrentIndex(index); }
  int Count() const { return count(); }
  // REQUIRES: 0 <= index < Count().
  std::string Item(int index) const;
};

}  // namespace host
