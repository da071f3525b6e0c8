/*
 * Forwards the numbered calls of the player tables interface to the player database's own tables
 * and connections, keeping nothing but the borrowed reference.
 */
#include "app/stats_wiring/database_player_tables.h"

#include "stats/player_database.h"

namespace app {

namespace {

// QBXTable1 .. QBXTable3 and QBXDatabase1 .. QBXDatabase3 by number.
stats::PlayerConnection ConnectionOf(int which) {
  // Numbers other than 2 and 3, zero and negatives included, select the events connection, so
  // CloseTable(7) acts on the same table as CloseTable(1).
  switch (which) {
    case 2: return stats::PlayerConnection::kBrowser;
    case 3: return stats::PlayerConnection::kWalks;
    default: return stats::PlayerConnection::kEvents;
  }
}

}  // namespace

void DatabasePlayerTables::SetTable1FilterText(const std::string& filter_text) {
  database_.QBXTable1.SetFilterText(filter_text);
}

host::TDataSet* DatabasePlayerTables::Table1Dataset() { return &database_.QBXTable1; }

void DatabasePlayerTables::SetTable2IndexName(const std::string& index_name) {
  database_.QBXTable2.SetIndexName(index_name);
}

host::TDataSet* DatabasePlayerTables::Table2Dataset() { return &database_.QBXTable2; }

void DatabasePlayerTables::CloseTable(int which) { database_.Table(ConnectionOf(which)).Close(); }

void DatabasePlayerTables::CloseDatabase(int which) { database_.Database(ConnectionOf(which)).Close(); }

}  // namespace app
