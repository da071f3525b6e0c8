// What the server supervision does with the main window's three player tables
// (QBXTable1 .. QBXTable3) and their database connections (QBXDatabase1 ..
// QBXDatabase3).
#pragma once

#include <string>

namespace app {

class PlayerTables {
 public:
  virtual ~PlayerTables() = default;

  // QBXTable1 (the main grid): an empty text selects every player.
  virtual void SetTable1FilterText(const std::string& filter_text) = 0;
  // QBXTable2 (statistics browser and reports).
  virtual void SetTable2IndexName(const std::string& index_name) = 0;
  // REQUIRES: 1 <= which <= 3.
  virtual void CloseTable(int which) = 0;
  virtual void CloseDatabase(int which) = 0;
};

}  // namespace app
