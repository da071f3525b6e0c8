// A connection of one process to a database file that other processes use
// too: a database component retrying locks briefly and a closed table
// "Players" on it; both are closed when it goes.
#pragma once

#include <string>

#include "engine/dataset/components/database.h"
#include "engine/dataset/table/table.h"

namespace qbx::table_testing {

struct ProcessConnection {
  TQBXDatabase database;
  TQBXTable table;
  ProcessConnection(const std::string& name, const std::string& path,
                    const std::string& index_name = "") {
    database.SetDatabaseName(name);
    database.SetDatabaseFileName(path);
    database.LockParams().SetRetryCount(20);
    database.LockParams().SetDelay(5);
    table.SetDatabaseName(name);
    table.SetTableName("Players");
    table.SetIndexName(index_name);
  }
  ~ProcessConnection() {
    table.Close();
    database.Close();
  }
};

// Renames player id of "Players" (ID, Name, index ByID) through a
// connection of the calling process's own, on a started engine: 0 when
// done, 2 when there is no such player.
inline int RenameThroughOwnConnection(const std::string& path, int id, const std::string& name) {
  ProcessConnection other("CHILD", path, "ByID");
  other.database.Open();
  other.table.Open();
  if (!other.table.FindKey({host::Variant(id)})) return 2;
  other.table.Edit();
  other.table.FieldByName("Name")->SetAsString(name);
  other.table.Post();
  return 0;
}

}  // namespace qbx::table_testing
