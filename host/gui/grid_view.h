// The player grid's stand-in until the player table exists: a read-only
// table view with whole-row selection and its popup menu, showing no rows.
// The menu's items do nothing yet.
#pragma once

#include <QTableView>
#include <string>
#include <vector>

class QMenu;
class QStandardItemModel;

namespace host {

class GridView : public QTableView {
 public:
  // parent owns the grid. menu_items are the popup menu's captions, in order.
  GridView(const std::vector<std::string>& menu_items, QWidget* parent);

  // Hides every column the grid has.
  void HideAllColumns();
  int VisibleColumnCount() const;
  QMenu* PopupMenu() const { return popup_menu_; }
  std::vector<std::string> PopupMenuItems() const;

 private:
  QStandardItemModel* model_;  // owned by this widget
  QMenu* popup_menu_;          // owned by this widget
};

}  // namespace host
