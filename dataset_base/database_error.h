// The dataset layer's own errors: DatabaseError, whose text names the
// component it concerns ("Name: message"), and the silent EAbort.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace host {

class TComponent;

class DatabaseError : public std::runtime_error {
 public:
  // The message alone.
  explicit DatabaseError(const std::string& message);
  // "Name: message" when component has a name, else the message alone.
  DatabaseError(const std::string& message, const TComponent* component);
};

// Stops an operation without an error for the user (a handler's refusal).
class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

// Raises EAbort.
[[noreturn]] void Abort();

// format with each "%s" replaced by the next argument, in order.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace host
