// The change units of sessions working outside a transaction: one record
// operation and every operation it sets off (foreign-key actions on other
// tables) form one unit that commits or rolls back whole. The outermost
// operation of a session opens the unit and ends it; the tables it touched
// are told after a rollback so that they drop state read from the pages.
//
// Thread safety: the mutex guards the map; a session's unit is used by its
// own thread only.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace qbx {

class TQBXDiskTableData;

class TQBXSessionChangeUnits {
 public:
  // Enters the session's unit (opening it when none is open); true for the
  // outermost entry.
  bool Enter(std::int32_t session, TQBXDiskTableData* table);
  // Leaves it; true when the outermost entry left and the unit is closed.
  // The tables the unit touched are handed back then.
  bool Leave(std::int32_t session, std::vector<TQBXDiskTableData*>& touched);
  // Whether an open unit of any session touched the table: its state in
  // memory may be ahead of the file until the unit ends.
  bool Touches(const TQBXDiskTableData* table);

 private:
  struct Unit {
    std::int32_t depth = 0;
    std::vector<TQBXDiskTableData*> tables;  // borrowed, in first-touch order
  };

  std::mutex mutex_;
  std::map<std::int32_t, Unit> units_;
};

}  // namespace qbx
