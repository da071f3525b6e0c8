// The main window's player tables as the manager has them until the player
// database exists: nothing to filter, sort or close.
#pragma once

#include <string>

#include "app/console/services/player_tables.h"

namespace app {

class InertPlayerTables : public PlayerTables {
 public:
  void SetTable1FilterText(const std::string&) override {}
  host::TDataSet* Table1Dataset() override { return nullptr; }
  void SetTable2IndexName(const std::string&) override {}
  host::TDataSet* Table2Dataset() override { return nullptr; }
  void CloseTable(int) override {}
  void CloseDatabase(int) override {}
};

}  // namespace app
