#include "stats/table_walk.h"

#include "stats/player_table_steps.h"

namespace stats {

namespace {

void LeaveUnfilteredInKeyOrder(qbx::TQBXTable& table) {
  table.SetFiltered(false);
  table.SetFilter("");
  table.SetIndexName("");
}

}  // namespace

int EditEveryRecord(qbx::TQBXTable& table, const std::function<void(qbx::TQBXTable&)>& step) {
  int visited = 0;
  for (bool found = table.FindFirst(); found; found = table.FindNext()) {
    // A record left in edit would hold its lock and take the next job's
    // Edit for its own, so a failure cancels it.
    EditCurrentRecord(table, [&] { step(table); });
    ++visited;
  }
  return visited;
}

void InIndexOrder(qbx::TQBXTable& table, const std::string& index_name, const std::function<void()>& steps) {
  try {
    table.SetFiltered(true);
    table.SetFilter("");
    table.SetIndexName(index_name);
    steps();
  } catch (...) {
    try {
      LeaveUnfilteredInKeyOrder(table);
    } catch (...) {
      // The steps' own failure is the one to report.
    }
    throw;
  }
  LeaveUnfilteredInKeyOrder(table);
}

}  // namespace stats
