// A read-write lock on a table name for one session, held apart from any
// cursor: other sessions, in this process or another, can neither read nor
// change the table's records while it lasts. A rebuild takes it while its
// exclusive cursor is still open and keeps it while the old table is closed,
// deleted and replaced, so no change reaches the old table after the copy
// read it. The session's own operations pass (its table locks are counted),
// so the delete and the rename run under it; X would not do, as deleting a
// table needs the file lock that X is.
//
// Databases without locks between sessions (memory, temporary) grant it at
// once.
#pragma once

#include <string>

#include "engine/core/tables/table_lock_entry.h"

namespace qbx {

class TQBXBaseSession;
class TQBXDatabaseData;

class TQBXTableNameLock {
 public:
  // Takes RW on table_name for the session. Raises 10783 "Error - cannot lock
  // table in 'RW' mode, table name = '%s'" when another session holds the table.
  // REQUIRES: the table exists.
  TQBXTableNameLock(TQBXBaseSession& session, const std::string& table_name);
  // Releases; never raises.
  ~TQBXTableNameLock();
  TQBXTableNameLock(const TQBXTableNameLock&) = delete;
  TQBXTableNameLock& operator=(const TQBXTableNameLock&) = delete;

  // Releases now; false when the engine refused.
  bool Release();

 private:
  TQBXBaseSession& session_;
  TQBXDatabaseData* database_;  // borrowed: the session's database data
  std::string table_name_;
  TQBXTableLockEntry entry_;    // what this lock added to the session's counters
  bool held_ = false;
};

}  // namespace qbx
