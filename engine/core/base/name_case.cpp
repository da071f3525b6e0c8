// Upper-casing and equality of engine object names.
#include "engine/core/base/name_case.h"

#include <algorithm>

#include "platform/casing.h"

namespace qbx {

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string UpperName(std::string_view name) {
  if (!IsAscii(name)) return platform::UpperUtf8(name);
  // Names are nearly always ASCII; their root-locale upper case is plain
  // ASCII upper case, without a round trip through UTF-16.
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (IsAscii(a) && IsAscii(b)) {
    // As UpperName of both, without building them.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&upper](char x, char y) { return upper(x) == upper(y); });
  }
  return UpperName(a) == UpperName(b);
}

}  // namespace qbx
