// Player tables that are not there, for running the supervision alone (its
// benchmark): nothing to show, filter, sort or close.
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
