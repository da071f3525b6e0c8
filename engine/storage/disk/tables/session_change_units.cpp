// Change units of sessions outside a transaction.
#include "engine/storage/disk/tables/session_change_units.h"

#include <algorithm>

namespace qbx {

// The map's operator[] opens a unit with depth 0 when the session has none, so the same path
// serves the outermost entry and nested ones.
bool TQBXSessionChangeUnits::Enter(std::int32_t session, TQBXDiskTableData* table) {
  std::lock_guard<std::mutex> guard(mutex_);
  Unit& unit = units_[session];
  // A table entered again by a nested operation is listed once, so Leave hands it back once.
  if (std::find(unit.tables.begin(), unit.tables.end(), table) == unit.tables.end()) {
    unit.tables.push_back(table);
  }
  return ++unit.depth == 1;
}

bool TQBXSessionChangeUnits::Leave(std::int32_t session, std::vector<TQBXDiskTableData*>& touched) {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto it = units_.find(session);
  if (it == units_.end()) return false;
  // Entries A and B take depth to 2; B's leave gives 1 and returns false, A's gives 0 and closes
  // the unit.
  if (--it->second.depth > 0) return false;
  touched = std::move(it->second.tables);
  units_.erase(it);
  return true;
}

bool TQBXSessionChangeUnits::Touches(const TQBXDiskTableData* table) {
  std::lock_guard<std::mutex> guard(mutex_);
  return std::any_of(units_.begin(), units_.end(), [table](const auto& entry) {
    const std::vector<TQBXDiskTableData*>& tables = entry.second.tables;
    return std::find(tables.begin(), tables.end(), table) != tables.end();
  });
}

}  // namespace qbx
