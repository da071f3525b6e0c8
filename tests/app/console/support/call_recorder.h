// The call log shared by the recording doubles of the seams: every call is
// kept in order as "Name(arg1, arg2)" text, which tests compare whole.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class CallRecorder {
 public:
  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // How many recorded calls are exactly call.
  std::size_t CountOf(std::string_view call) const;
  // How many recorded calls have the name (the text before "(").
  std::size_t CountNamed(std::string_view name) const;

 protected:
  void Record(std::string_view name, std::initializer_list<std::string_view> arguments = {});

 private:
  std::vector<std::string> calls_;
};

}  // namespace app
