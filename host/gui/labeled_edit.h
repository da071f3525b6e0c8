// A one-line text edit with its label above it.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;

namespace host {

class LabeledEdit : public QWidget {
 public:
  // parent owns the control.
  LabeledEdit(const std::string& label, QWidget* parent);

  std::string Text() const;
  void SetText(const std::string& text);
  std::string LabelCaption() const;
  QLineEdit* Edit() const { return edit_; }

  // Runs when Enter is pressed in the edit (under the exception display).
  std::function<void()> OnReturn;

 private:
  QLabel* label_;     // owned by this widget
  QLineEdit* edit_;   // owned by this widget
};

}  // namespace host
