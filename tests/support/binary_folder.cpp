// The folder of the built executables.
#include "tests/support/binary_folder.h"

#include <cstdlib>
#include <system_error>

namespace tvn::test_support {

std::filesystem::path BinaryFolder() {
  const char* folder = std::getenv("TVN_BIN_DIR");
  // An empty variable counts as unset, like a missing one.
  if (folder != nullptr && *folder != '\0') return folder;
  std::error_code error;
  // With the error code a failed read gives an empty path instead of an exception, and BinaryPath
  // then returns the bare name.
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

std::string BinaryPath(const std::string& name) { return (BinaryFolder() / name).string(); }

}  // namespace tvn::test_support
