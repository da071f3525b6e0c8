// Standard and custom map names.
#include "config/maps/standard_maps.h"

namespace config {

// Names are compared with the fixed list of standard maps, and one that matches none, even an
// empty one, counts as custom and gets the server folder put before it.
bool IsCustomMapName(std::string_view name) {
  for (const char* standard : kStandardMaps) {
    if (name == standard) return false;
  }
  return true;
}

bool IsCustomMap(const ConfigRecord& record, int index) {
  return IsCustomMapName(ReadFixedText(record.MapNames[index]));
}

std::string ServerMapName(std::string_view name) {
  std::string named;
  if (IsCustomMapName(name)) named = kCustomMapFolder;
  named += name;
  return named;
}

}  // namespace config
