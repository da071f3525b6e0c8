// Temporary folders for tests.
#include "tests/support/temporary_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace tvn::test_support {

std::filesystem::path TemporaryBase() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

TemporaryFolder::TemporaryFolder(std::string_view prefix, const std::filesystem::path& parent) {
  std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so it needs the writable buffer of a string. It makes
  // only the last folder; the parent must already exist.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder like " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // The overload with an error code does not report a failed removal by throwing, which would end
  // the program from a destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tvn::test_support
