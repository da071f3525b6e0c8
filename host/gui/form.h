// A window of the manager: created once at start, shown and hidden without
// being modal, never destroyed before the program ends.
//
// Subclasses override FormShow and FormClose; both run under the exception
// display. Closing a window only hides it; closing the main form also ends
// the message loop. A FormClose that raises keeps the window open.
#pragma once

#include <QWidget>
#include <string>

namespace host {

class Form : public QWidget {
 public:
  explicit Form(const std::string& caption);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Shows the window without making it modal and brings it to the front.
  void Show();
  void Hide() { hide(); }

  void SetCaption(const std::string& caption);
  std::string Caption() const;
  // Size of the area inside the frame.
  void SetClientSize(int width, int height);
  // Places the window in the middle of the screen it is on.
  void CenterOnScreen();
  // The main form's close ends the application's message loop.
  void SetMainForm(bool main_form) { main_form_ = main_form; }

 protected:
  virtual void FormShow() {}
  virtual void FormClose() {}

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool main_form_ = false;
};

}  // namespace host
