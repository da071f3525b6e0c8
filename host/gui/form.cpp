// The window base: non-modal show, client size, centring, show and close events.
#include "host/gui/form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include "host/gui/application.h"
#include "host/gui/exception_display.h"
#include "host/gui/text.h"

namespace host {

Form::Form(const std::string& caption) : QWidget(nullptr, Qt::Window) {
  setWindowTitle(ToQString(caption));
}

void Form::Show() {
  show();
  raise();
  activateWindow();
}

void Form::SetCaption(const std::string& caption) { setWindowTitle(ToQString(caption)); }

std::string Form::Caption() const { return ToStdString(windowTitle()); }

void Form::SetClientSize(int width, int height) { resize(width, height); }

void Form::CenterOnScreen() {
  QScreen* current = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (current == nullptr) return;
  const QRect area = current->availableGeometry();
  move(area.center() - rect().center());
}

void Form::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the window's own show, not the window system's restore of it.
  if (!event->spontaneous()) RunHandler([this] { FormShow(); });
}

void Form::closeEvent(QCloseEvent* event) {
  // A close handler that fails leaves the window open, so the operator sees
  // what went wrong and can try again.
  try {
    FormClose();
  } catch (...) {
    ShowException(std::current_exception());
    event->ignore();
    return;
  }
  event->accept();
  if (main_form_ && Application::Instance() != nullptr) Application::Instance()->Terminate();
}

}  // namespace host
