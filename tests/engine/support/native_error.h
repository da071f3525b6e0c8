// The native error code an engine action raised, 0 when it raised nothing.
#pragma once

#include <functional>

#include "engine/core/base/exception.h"

namespace qbx {

inline int NativeErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQBXException& error) {
    return error.NativeError();
  }
  return 0;
}

}  // namespace qbx
