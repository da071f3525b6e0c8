// A framed group of check boxes under a caption, read by index.
#pragma once

#include <QGroupBox>
#include <string>
#include <vector>

class QCheckBox;

namespace host {

class CheckGroup : public QGroupBox {
 public:
  // parent owns the group. Every item starts unticked.
  CheckGroup(const std::string& caption, const std::vector<std::string>& items, QWidget* parent);

  int Count() const { return static_cast<int>(boxes_.size()); }
  // REQUIRES: 0 <= index < Count().
  bool Checked(int index) const;
  void SetChecked(int index, bool checked);
  std::string Item(int index) const;
  bool AnyChecked() const;

 private:
  std::vector<QCheckBox*> boxes_;  // owned by this widget through Qt
};

}  // namespace host
