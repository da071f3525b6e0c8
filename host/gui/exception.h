// The host layer's own exception type: what the GUI layer raises itself (a
// file that cannot be read into a control, for example). The exception
// display shows its message to the operator.
#pragma once

#include <stdexcept>
#include <string>

namespace host {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

}  // namespace host
