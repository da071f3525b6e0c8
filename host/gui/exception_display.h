// The application's exception display: an exception that escapes an event
// handler, a timer tick or the message loop is shown to the operator in a
// message box, and the program goes on.
//
// Every standard exception (the host layer's own and the engine's) is shown
// with its message; anything else is shown as a host exception with an empty
// message.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace host {

// The text shown for a caught exception.
std::string ExceptionMessage(std::exception_ptr error);

// Caption of the exception display (the application's title).
void SetExceptionCaption(const std::string& caption);
std::string ExceptionCaption();

// Shows error through the current message presenter; never throws.
void ShowException(std::exception_ptr error) noexcept;

// Runs handler (when set); an exception it raises is shown, not passed on.
void RunHandler(const std::function<void()>& handler) noexcept;

}  // namespace host
