// Task-modal message boxes with a caption, behind an interface so that tests
// capture the messages instead of blocking on a dialog.
//
// The process has one current presenter: the Qt one unless a test installed
// another. Every message of the manager goes through ShowMessage.
#pragma once

#include <string>

namespace host {

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Shows text under caption and returns when the operator has dismissed it.
  virtual void Show(const std::string& text, const std::string& caption) = 0;
};

// A QMessageBox, modal for the whole application; it runs a nested event
// loop, so timers keep ticking while it is open.
class QtMessagePresenter : public MessagePresenter {
 public:
  void Show(const std::string& text, const std::string& caption) override;
};

MessagePresenter& CurrentMessagePresenter();
// Installs presenter as the current one (borrowed); nullptr restores the Qt one.
void InstallMessagePresenter(MessagePresenter* presenter);

// Shows a task-modal message box through the current presenter.
void ShowMessage(const std::string& text, const std::string& caption);
// The system's alert sound, given before an error message.
void MessageBeep();

}  // namespace host
