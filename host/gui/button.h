// A push button with a caption, a hint and a click handler.
#pragma once

#include <QPushButton>
#include <functional>
#include <string>

namespace host {

class Button : public QPushButton {
 public:
  // parent owns the button (Qt's parent-child ownership).
  Button(const std::string& caption, QWidget* parent);

  void SetCaption(const std::string& caption);
  std::string Caption() const;
  void SetHint(const std::string& hint);
  std::string Hint() const;

  // Runs under the exception display.
  std::function<void()> OnClick;
};

}  // namespace host
