// The application object: owns Qt's application, runs the message loop and
// routes every exception that escapes event handling to the exception display.
//
// One instance per process, created before any window.
#pragma once

#include <memory>
#include <string>

class QApplication;

namespace host {

class Application {
 public:
  // argc and argv must outlive the application (Qt keeps references).
  Application(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The caption of the exception display.
  void SetTitle(const std::string& title);
  std::string Title() const;

  // Runs the message loop until Terminate(). An exception that escapes the
  // loop is shown and the loop goes on.
  int Run();
  // Ends the message loop when it runs; nothing otherwise.
  void Terminate();
  bool Running() const { return running_; }

  // The one instance; nullptr before it is made.
  static Application* Instance();

 private:
  std::unique_ptr<QApplication> qt_application_;
  bool running_ = false;     // inside Run()
  bool terminated_ = false;  // Terminate() was asked while running
};

}  // namespace host
