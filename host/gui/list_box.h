// A list of text items with one selected entry, double-click and selection
// handlers, and an optional popup menu of captioned actions.
#pragma once

#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace host {

class ListBox : public QListWidget {
 public:
  // parent owns the list.
  ListBox(const std::vector<std::string>& items, QWidget* parent);

  int Count() const { return count(); }
  // REQUIRES: 0 <= index < Count().
  std::string Item(int index) const;
  std::vector<std::string> Items() const;
  void SetItems(const std::vector<std::string>& items);
  void Add(const std::string& item);
  // REQUIRES: 0 <= index < Count().
  void Delete(int index);
  // Swaps the entries at a and b and keeps the moved entry selected.
  // REQUIRES: both in range.
  void Exchange(int a, int b);
  // Selected position, -1 when none.
  int ItemIndex() const { return currentRow(); }
  void SetItemIndex(int index) { setCurrentRow(index); }

  // Adds an action to the list's popup menu (shown on a right click).
  void AddPopupItem(const std::string& caption, std::function<void()> handler);
  QMenu* PopupMenu() const { return popup_menu_; }

  // All run under the exception display.
  std::function<void()> OnDblClick;
  std::function<void()> OnClick;
  std::function<void()> OnSelectionChange;
  std::function<void()> OnEnter;  // the list got the focus

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  QMenu* popup_menu_ = nullptr;  // owned by this widget; made with its first item
};

}  // namespace host
