// The data-aware grid: a table view over a data source's dataset, one
// column per field in field order. The selected row is the dataset's current
// record both ways: the dataset's moves move the selection and a row the
// operator selects becomes the current record. Clicking a column title hands
// the column's field to OnTitleClick, through which the dataset's owner may
// choose the index that orders the rows.
//
// Column visibility is the grid's own and survives the model's rebuilds and
// the dataset's reopening.
#pragma once

#include <QTableView>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace host {

class DataSetTableModel;
class TDataSource;
class TField;

class GridView : public QTableView {
 public:
  // parent owns the grid. menu_items are the popup menu's captions, in order
  // (none: no popup menu). The grid starts read-only with whole-row selection.
  GridView(const std::vector<std::string>& menu_items, QWidget* parent);

  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const;
  // A read-only grid does not edit; an editable one edits the field of a
  // cell through the dataset (posting when another row is selected).
  void SetReadOnly(bool value);
  bool ReadOnly() const;
  DataSetTableModel* Model() const { return model_; }

  // Hides every column, including those of a dataset opened later.
  void HideAllColumns();
  void SetColumnVisible(int column, bool visible);
  bool ColumnVisible(int column) const;
  int VisibleColumnCount() const;

  QMenu* PopupMenu() const { return popup_menu_; }
  std::vector<std::string> PopupMenuItems() const;
  // What choosing the popup menu's item (0-based, in menu_items order) does;
  // runs under the exception display, after the menu has closed.
  // REQUIRES: 0 <= item < the number of menu items.
  void SetPopupMenuHandler(int item, std::function<void()> handler);

  // Run when the popup menu opens and when it has closed (under the
  // exception display).
  std::function<void()> OnPopup;
  std::function<void()> OnAfterPopup;

  // Called with the field of a clicked column title; runs under the
  // exception display.
  std::function<void(TField& field)> OnTitleClick;

 private:
  // Widens each column new since the last call to its title's width, so no
  // title shows cut; widths the operator set later are kept.
  void FitNewColumnsToTitles();
  void ApplyColumnVisibility();
  void FollowCurrentRow(int row);
  void CurrentRowSelected(int row);

  DataSetTableModel* model_;        // owned by this widget
  QMenu* popup_menu_;               // owned by this widget
  std::vector<std::function<void()>> popup_handlers_;  // one per menu item
  std::vector<bool> hidden_;        // per column; beyond it hidden_by_default_
  bool hidden_by_default_ = false;  // HideAllColumns also hides columns still to come
  bool following_dataset_ = false;  // selecting the row the dataset moved to
  int fitted_columns_ = 0;          // columns whose width was fitted to their titles
};

}  // namespace host
