// The list box.
#include "host/gui/list_box.h"

#include <QMenu>

#include "host/gui/exception_display.h"
#include "host/gui/text.h"

namespace host {

// Wraps a list widget as a list of strings addressed by position and passes its signals on to
// handlers that are read when the signal fires. The items hold the only copy of the texts.
ListBox::ListBox(const std::vector<std::string>& items, QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  SetItems(items);
  QObject::connect(this, &QListWidget::itemDoubleClicked, [this](QListWidgetItem*) { RunHandler(OnDblClick); });
  QObject::connect(this, &QListWidget::itemClicked, [this](QListWidgetItem*) { RunHandler(OnClick); });
  QObject::connect(this, &QListWidget::currentRowChanged, [this](int) { RunHandler(OnSelectionChange); });
}

std::string ListBox::Item(int index) const { return ToStdString(item(index)->text()); }

std::vector<std::string> ListBox::Items() const {
  std::vector<std::string> items;
  for (int index = 0; index < count(); ++index) items.push_back(Item(index));
  return items;
}

void ListBox::SetItems(const std::vector<std::string>& items) {
  // Clearing also drops the current row, so OnSelectionChange runs if there was one.
  clear();
  for (const std::string& text : items) Add(text);
}

void ListBox::Add(const std::string& text) { addItem(ToQString(text)); }

// takeItem hands the item over to the caller, so it has to be deleted here.
void ListBox::Delete(int index) { delete takeItem(index); }

// Swaps texts only; the item objects stay in place. With x, y, z, Exchange(0, 1) gives y, x, z and
// selects row 1, where x now is.
void ListBox::Exchange(int a, int b) {
  const QString first = item(a)->text();
  item(a)->setText(item(b)->text());
  item(b)->setText(first);
  setCurrentRow(b);
}

void ListBox::AddPopupItem(const std::string& caption, std::function<void()> handler) {
  if (popup_menu_ == nullptr) {
    popup_menu_ = new QMenu(this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(this, &QWidget::customContextMenuRequested,
                     [this](const QPoint& at) { popup_menu_->popup(viewport()->mapToGlobal(at)); });
  }
  QAction* action = popup_menu_->addAction(ToQString(caption));
  // The handler is moved into the connection, so it stays fixed for this action.
  QObject::connect(action, &QAction::triggered, [handler = std::move(handler)] { RunHandler(handler); });
}

void ListBox::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  RunHandler(OnEnter);
}

}  // namespace host
