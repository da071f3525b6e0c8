// The Qt message box and the process-wide presenter switch.
#include "host/gui/message_presenter.h"

#include <QApplication>
#include <QMessageBox>

#include "host/gui/text.h"

namespace host {
namespace {

// Routes each message to the presenter that is current at the time of the call: this one when set,
// otherwise a Qt one built on first use. An installed presenter must stay alive until another or
// nullptr replaces it.
MessagePresenter* installed_presenter = nullptr;  // a test's presenter; not owned

}  // namespace

void QtMessagePresenter::Show(const std::string& text, const std::string& caption) {
  // The active window becomes the box's parent; without one the box stands alone.
  QMessageBox box(QMessageBox::NoIcon, ToQString(caption), ToQString(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

MessagePresenter& CurrentMessagePresenter() {
  static QtMessagePresenter qt_presenter;
  return installed_presenter != nullptr ? *installed_presenter : qt_presenter;
}

void InstallMessagePresenter(MessagePresenter* presenter) { installed_presenter = presenter; }

void ShowMessage(const std::string& text, const std::string& caption) {
  CurrentMessagePresenter().Show(text, caption);
}

void MessageBeep() { QApplication::beep(); }

}  // namespace host
