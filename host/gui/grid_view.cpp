// The data-aware grid.
#include "host/gui/grid_view.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <algorithm>
#include <cstddef>
#include <utility>

#include "host/gui/dataset_table_model.h"
#include "host/gui/exception_display.h"
#include "host/gui/text.h"

namespace host {

// Keeps a table view and a dataset on the same row, and holds column visibility outside the model
// so that it can be reapplied after each reset. A dataset move arrives through the model's
// OnCurrentRowChanged and sets the selection; an operator's selection arrives through
// currentRowChanged and moves the dataset. The following_dataset_ flag stops the first path from
// setting off the second. Popup and title handlers are looked up when their signal fires, so they
// may be assigned later.
GridView::GridView(const std::vector<std::string>& menu_items, QWidget* parent)
    : QTableView(parent), model_(new DataSetTableModel(this)), popup_menu_(new QMenu(this)) {
  // This must come before the connections below: setModel gives the view a new selection model,
  // and a connection to an earlier one would not see the operator's selections.
  setModel(model_);
  SetReadOnly(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  popup_handlers_.resize(menu_items.size());
  for (std::size_t item = 0; item < menu_items.size(); ++item) {
    QAction* action = popup_menu_->addAction(ToQString(menu_items[item]));
    // Qt hides the menu before it triggers the chosen action, so the item's
    // handler runs after OnAfterPopup.
    QObject::connect(action, &QAction::triggered, [this, item] { RunHandler(popup_handlers_[item]); });
  }
  QObject::connect(popup_menu_, &QMenu::aboutToShow, [this] { RunHandler(OnPopup); });
  QObject::connect(popup_menu_, &QMenu::aboutToHide, [this] { RunHandler(OnAfterPopup); });
  if (!menu_items.empty()) {
    setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(this, &QWidget::customContextMenuRequested, [this](const QPoint& position) {
      // The requested position is in viewport coordinates, not in those of the whole grid with its
      // headers.
      popup_menu_->popup(viewport()->mapToGlobal(position));
    });
  }

  horizontalHeader()->setSectionsClickable(true);
  QObject::connect(horizontalHeader(), &QHeaderView::sectionClicked, [this](int column) {
    TField* field = model_->FieldAt(column);
    if (field == nullptr || !OnTitleClick) return;
    RunHandler([&] { OnTitleClick(*field); });
  });
  QObject::connect(model_, &QAbstractItemModel::modelReset, [this] {
    ApplyColumnVisibility();
    FitNewColumnsToTitles();
  });
  model_->OnCurrentRowChanged = [this](int row) { FollowCurrentRow(row); };
  QObject::connect(selectionModel(), &QItemSelectionModel::currentRowChanged,
                   [this](const QModelIndex& current, const QModelIndex&) {
                     // An invalid index means that the selection was cleared, which gives the
                     // dataset no row to move to.
                     if (!following_dataset_ && current.isValid()) CurrentRowSelected(current.row());
                   });
}

void GridView::SetDataSource(TDataSource* source) { model_->SetDataSource(source); }

TDataSource* GridView::DataSource() const { return model_->DataSource(); }

void GridView::SetReadOnly(bool value) {
  model_->SetReadOnly(value);
  setEditTriggers(value ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
}

bool GridView::ReadOnly() const { return model_->ReadOnly(); }

void GridView::HideAllColumns() {
  hidden_.assign(hidden_.size(), true);
  hidden_by_default_ = true;
  ApplyColumnVisibility();
}

void GridView::SetColumnVisible(int column, bool visible) {
  if (column < 0) return;
  // Columns skipped over take the default. After HideAllColumns on an empty list, showing column 2
  // stores hidden, hidden, visible, and column 5 still counts as hidden.
  if (static_cast<std::size_t>(column) >= hidden_.size()) hidden_.resize(column + 1, hidden_by_default_);
  hidden_[column] = !visible;
  ApplyColumnVisibility();
}

bool GridView::ColumnVisible(int column) const {
  if (column < 0) return false;
  if (static_cast<std::size_t>(column) >= hidden_.size()) return !hidden_by_default_;
  return !hidden_[column];
}

// Counts what the view shows of the model's present columns, since hidden_ may also hold choices
// for columns the model does not have.
int GridView::VisibleColumnCount() const {
  int visible = 0;
  for (int column = 0; column < model_->columnCount(); ++column) {
    if (!isColumnHidden(column)) ++visible;
  }
  return visible;
}

std::vector<std::string> GridView::PopupMenuItems() const {
  std::vector<std::string> captions;
  for (const QAction* action : popup_menu_->actions()) captions.push_back(ToStdString(action->text()));
  return captions;
}

void GridView::SetPopupMenuHandler(int item, std::function<void()> handler) {
  // An item out of range raises std::out_of_range; a negative one turns into a huge index and ends
  // the same way.
  popup_handlers_.at(static_cast<std::size_t>(item)) = std::move(handler);
}

void GridView::ApplyColumnVisibility() {
  for (int column = 0; column < model_->columnCount(); ++column) {
    setColumnHidden(column, !ColumnVisible(column));
  }
}

void GridView::FitNewColumnsToTitles() {
  const int columns = model_->columnCount();
  // Going from 3 to 5 columns handles columns 3 and 4 only. A drop to 2 handles none but lowers
  // the count, so a third column that comes back is treated as new.
  for (int column = std::min(fitted_columns_, columns); column < columns; ++column) {
    setColumnWidth(column, std::max(columnWidth(column), horizontalHeader()->sectionSizeHint(column)));
  }
  fitted_columns_ = columns;
}

void GridView::FollowCurrentRow(int row) {
  following_dataset_ = true;
  if (row < 0) {
    selectionModel()->clearCurrentIndex();
    selectionModel()->clearSelection();
  } else {
    // Keeps the operator's column while the row changes; without a current cell the column is -1
    // and becomes 0.
    const int column = std::max(currentIndex().column(), 0);
    const QModelIndex target = model_->index(row, column);
    selectionModel()->setCurrentIndex(target,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
  }
  following_dataset_ = false;
}

void GridView::CurrentRowSelected(int row) {
  if (row == model_->CurrentRow()) return;
  // If the dataset is on row 3 and a move to row 7 fails, the check below finds 3 and puts the
  // selection back there.
  RunHandler([&] { model_->MoveToRow(row); });
  // A refused move (a post that failed) leaves the dataset where it was.
  if (model_->CurrentRow() != row) FollowCurrentRow(model_->CurrentRow());
}

}  // namespace host
