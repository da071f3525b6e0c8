#include "stats/table_walk.h"

#include "engine/dataset/components/database.h"

namespace stats {

int EditEveryRecord(qbx::TQBXTable& table, const std::function<void(qbx::TQBXTable&)>& step) {
  int visited = 0;
  for (bool found = table.FindFirst(); found; found = table.FindNext()) {
    try {
      table.Edit();
      step(table);
      table.Post();
    } catch (...) {
      // A record left in edit would hold its lock and take the next
      // job's Edit for its own.
      if (table.State() == host::dsEdit) table.Cancel();
      throw;
    }
    ++visited;
  }
  return visited;
}

void InOneTransaction(qbx::TQBXDatabase& database, const std::function<void()>& work) {
  database.StartTransaction();
  try {
    work();
  } catch (...) {
    database.Rollback();
    throw;
  }
  database.Commit(true);
}

}  // namespace stats
