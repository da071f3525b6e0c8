// Messages of the whole-table operations, appended to the caller's log.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/core/base/exception.h"

namespace qbx {

// The format with its arguments applied; a mismatch gives the format
// followed by " Arguments are invalid!", as the engine's messages do.
inline std::string FormatLogText(std::string_view format, std::initializer_list<FormatArg> args) {
  if (auto text = FormatMessage(format, args)) return *text;
  return std::string(format) + " Arguments are invalid!";
}

}  // namespace qbx
