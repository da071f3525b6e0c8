// The folder of the built executables, where tests find the tools they start.
#pragma once

#include <filesystem>
#include <string>

namespace tvn::test_support {

// $TVN_BIN_DIR when set, else the folder of the running test program (every
// executable of the build lands in one folder).
std::filesystem::path BinaryFolder();

// BinaryFolder()/name as text.
std::string BinaryPath(const std::string& name);

}  // namespace tvn::test_support
