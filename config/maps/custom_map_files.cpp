// Listing a folder's custom map files.
#include "config/maps/custom_map_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "config/maps/standard_maps.h"

namespace config {

// Walks the folder itself, not its subfolders, keeps the regular files whose names end in the map
// extension (case-sensitive), and sorts them because directory iteration promises no order.
std::vector<std::string> ListCustomMapFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return names;
  for (const auto& entry : entries) {
    if (!entry.is_regular_file(error)) continue;
    std::string name = entry.path().filename().string();
    // The strict size test keeps the subtraction from wrapping below zero and drops a file named
    // just ".tvnmap".
    if (name.size() > kCustomMapExtension.size() &&
        name.compare(name.size() - kCustomMapExtension.size(), kCustomMapExtension.size(), kCustomMapExtension) ==
            0) {
      names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace config
