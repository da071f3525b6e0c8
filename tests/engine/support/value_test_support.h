// Helpers shared by the value-layer tests: catching an engine error and
// telling its native code and message.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/base/exception.h"

namespace qbx::testing_support {

struct RaisedError {
  int code = 0;            // native code, 0 when nothing or no engine error was raised
  std::string message;     // full text of the engine error
};

inline RaisedError Raised(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQBXException& e) {
    return {e.NativeError(), e.Message()};
  }
  return {};
}

}  // namespace qbx::testing_support
