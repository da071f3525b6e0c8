/*
 * Hands out the source path that the build defines as TVN_SOURCE_DIR.
 */
#include "tests/support/source_folder.h"

namespace tvn::test_support {

std::filesystem::path SourceFolder() { return TVN_SOURCE_DIR; }

}  // namespace tvn::test_support
