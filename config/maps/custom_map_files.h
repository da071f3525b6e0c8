// The custom map files of a folder, as the rotation dialog lists them.
#pragma once

#include <string>
#include <vector>

namespace config {

// File names (without folder) of the folder's regular files that end in
// ".tvnmap", sorted; empty when the folder cannot be read.
std::vector<std::string> ListCustomMapFiles(const std::string& folder);

}  // namespace config
