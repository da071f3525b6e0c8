// The project's source folder, where tests find the data files they compare
// against. It comes from the build, not from __FILE__, which a compiler cache
// may have made relative.
#pragma once

#include <filesystem>

namespace tvn::test_support {

std::filesystem::path SourceFolder();

}  // namespace tvn::test_support
