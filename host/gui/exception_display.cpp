// Turns caught exceptions into the operator's message box.
#include "host/gui/exception_display.h"

#include <cstdio>

#include "host/gui/message_presenter.h"

namespace host {
namespace {

std::string& Caption() {
  static std::string caption = "TorvaneServerManager";
  return caption;
}

}  // namespace

std::string ExceptionMessage(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return std::string();
}

void SetExceptionCaption(const std::string& caption) { Caption() = caption; }

std::string ExceptionCaption() { return Caption(); }

void ShowException(std::exception_ptr error) noexcept {
  try {
    ShowMessage(ExceptionMessage(error), Caption());
  } catch (...) {
    // The display itself failed (out of memory, a presenter that throws): the
    // operator cannot be told, but the program must not end over it.
    std::fputs("An exception could not be shown.\n", stderr);
  }
}

void RunHandler(const std::function<void()>& handler) noexcept {
  if (!handler) return;
  try {
    handler();
  } catch (...) {
    ShowException(std::current_exception());
  }
}

}  // namespace host
