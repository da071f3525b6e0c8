// The application object and Qt's event delivery under the exception display.
#include "host/gui/application.h"

#include <QApplication>

#include "host/gui/exception_display.h"

namespace host {
namespace {

Application* the_application = nullptr;

// Catches what escapes an event handler, so that a faulty handler is shown to
// the operator instead of ending the program.
class GuardedQApplication final : public QApplication {
 public:
  GuardedQApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      ShowException(std::current_exception());
      return false;
    }
  }
};

}  // namespace

Application::Application(int& argc, char** argv)
    : qt_application_(std::make_unique<GuardedQApplication>(argc, argv)) {
  // Closing the main window ends the program, not closing the last window.
  QApplication::setQuitOnLastWindowClosed(false);
  the_application = this;
}

Application::~Application() {
  if (the_application == this) the_application = nullptr;
}

void Application::SetTitle(const std::string& title) {
  SetExceptionCaption(title);
  QApplication::setApplicationName(QString::fromStdString(title));
}

std::string Application::Title() const { return ExceptionCaption(); }

int Application::Run() {
  running_ = true;
  terminated_ = false;
  int result = 0;
  for (;;) {
    try {
      result = QApplication::exec();
      break;
    } catch (...) {
      ShowException(std::current_exception());
      if (terminated_) break;
    }
  }
  running_ = false;
  return result;
}

void Application::Terminate() {
  if (!running_) return;
  terminated_ = true;
  QApplication::exit(0);
}

Application* Application::Instance() { return the_application; }

}  // namespace host
