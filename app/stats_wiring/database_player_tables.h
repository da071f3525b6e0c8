// The main window's three player tables and their connections as the
// supervision reaches them: the player database's components.
#pragma once

#include <string>

#include "app/console/services/player_tables.h"

namespace stats {
class PlayerDatabase;
}

namespace app {

class DatabasePlayerTables : public PlayerTables {
 public:
  // database is borrowed and must outlive the tables.
  explicit DatabasePlayerTables(stats::PlayerDatabase& database) : database_(database) {}

  void SetTable1FilterText(const std::string& filter_text) override;
  host::TDataSet* Table1Dataset() override;
  void SetTable2IndexName(const std::string& index_name) override;
  host::TDataSet* Table2Dataset() override;
  void CloseTable(int which) override;
  void CloseDatabase(int which) override;

 private:
  stats::PlayerDatabase& database_;
};

}  // namespace app
