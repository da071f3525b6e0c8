// The player grid's stand-in.
#include "host/gui/grid_view.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>

#include "host/gui/text.h"

namespace host {

GridView::GridView(const std::vector<std::string>& menu_items, QWidget* parent)
    : QTableView(parent), model_(new QStandardItemModel(this)), popup_menu_(new QMenu(this)) {
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  for (const std::string& caption : menu_items) popup_menu_->addAction(ToQString(caption));
  setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(this, &QWidget::customContextMenuRequested, [this](const QPoint& position) {
    popup_menu_->popup(viewport()->mapToGlobal(position));
  });
}

void GridView::HideAllColumns() {
  for (int column = 0; column < model_->columnCount(); ++column) setColumnHidden(column, true);
}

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

}  // namespace host
