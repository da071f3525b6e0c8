// What the server supervision does with the main window's three player tables
// (QBXTable1 .. QBXTable3) and their database connections (QBXDatabase1 ..
// QBXDatabase3).
#pragma once

#include <string>

namespace host {
class TDataSet;
}

namespace app {

class PlayerTables {
 public:
  virtual ~PlayerTables() = default;

  // QBXTable1 (the main grid): an empty text selects every player.
  virtual void SetTable1FilterText(const std::string& filter_text) = 0;
  // QBXTable1 itself, the dataset the main grid shows; null while there is
  // no such table.
  virtual host::TDataSet* Table1Dataset() = 0;
  // QBXTable2 (statistics browser and reports): its sort index by name (an
  // empty name selects the table's default order) and the table itself, the
  // dataset the reports read; null while there is no such table.
  virtual void SetTable2IndexName(const std::string& index_name) = 0;
  virtual host::TDataSet* Table2Dataset() = 0;
  // REQUIRES: 1 <= which <= 3.
  virtual void CloseTable(int which) = 0;
  virtual void CloseDatabase(int which) = 0;
};

}  // namespace app
