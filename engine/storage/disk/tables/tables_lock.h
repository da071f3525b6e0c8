// The database's Tables lock (a byte of the database file) held for the
// span of a table-list read or change. Taking it tries RetryCount times with
// Delay ms between tries; each site names its own error codes. A scope
// opened while the same thread holds one over the same file joins it: the
// lock goes when the outermost scope ends.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/disk/lock_retry.h"

namespace qbx {

class TQBXDiskPageManager;

class TQBXTablesLockScope {
 public:
  // Raises take_code "Error locking Tables in database '%s'" when the lock
  // is not obtained.
  TQBXTablesLockScope(TQBXDiskPageManager& pages, const TQBXLockParams& params,
                      const std::string& file_name, std::int32_t take_code,
                      std::int32_t release_code);
  // Releases quietly when Release was not called (an error is on its way).
  ~TQBXTablesLockScope();
  TQBXTablesLockScope(const TQBXTablesLockScope&) = delete;
  TQBXTablesLockScope& operator=(const TQBXTablesLockScope&) = delete;

  // Raises release_code "Error unlocking Tables in database '%s'" when the
  // lock cannot be given back.
  void Release();

 private:
  // Counts this scope out of the thread's hold; true when it was the last.
  bool LeaveHold();

  TQBXDiskPageManager& pages_;
  std::string file_name_;
  std::int32_t release_code_;
  bool held_ = false;
};

}  // namespace qbx
