// Which engine error an action raised: its native code and message, or
// nothing. Tests compare these instead of writing try/catch blocks of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "engine/core/base/exception.h"

namespace qbx::testing_support {

struct RaisedError {
  int code = 0;            // native code, 0 when nothing or no engine error was raised
  std::string message;     // full text of the engine error

  friend bool operator==(const RaisedError&, const RaisedError&) = default;
  friend void PrintTo(const RaisedError& error, std::ostream* out) {
    *out << error.code << " \"" << error.message << "\"";
  }
};

inline RaisedError Raised(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQBXException& e) {
    return {e.NativeError(), e.Message()};
  }
  return {};
}

// The native code the action raised; 0 when it raised none.
inline std::int32_t RaisedCode(const std::function<void()>& action) { return Raised(action).code; }

// Fails the test unless the action raises the engine error with that code.
inline void ExpectRaises(std::int32_t code, const std::function<void()>& action) {
  const RaisedError raised = Raised(action);
  EXPECT_EQ(raised.code, code) << (raised.code == 0 ? "nothing raised" : raised.message);
}

}  // namespace qbx::testing_support
