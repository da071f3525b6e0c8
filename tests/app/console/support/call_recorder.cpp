// Recording and counting the calls of the seam doubles.
#include "tests/app/console/support/call_recorder.h"

namespace app {

std::size_t CallRecorder::CountOf(std::string_view call) const {
  std::size_t count = 0;
  for (const std::string& recorded : calls_) count += recorded == call ? 1 : 0;
  return count;
}

std::size_t CallRecorder::CountNamed(std::string_view name) const {
  std::size_t count = 0;
  for (const std::string& recorded : calls_) {
    std::string_view view(recorded);
    // Compares the text before the bracket as a whole: "CloseTable(1)" counts for "CloseTable" but
    // not for "Close".
    count += view.substr(0, view.find('(')) == name ? 1 : 0;
  }
  return count;
}

// Arguments are joined without quotes or escapes: "QueueBan" with Alpha, spam and 2 becomes
// "QueueBan(Alpha, spam, 2)". An argument that itself holds ", " looks the same as two arguments.
void CallRecorder::Record(std::string_view name, std::initializer_list<std::string_view> arguments) {
  std::string call(name);
  call += '(';
  bool first = true;
  for (std::string_view argument : arguments) {
    if (!first) call += ", ";
    call += argument;
    first = false;
  }
  call += ')';
  calls_.push_back(std::move(call));
}

}  // namespace app
