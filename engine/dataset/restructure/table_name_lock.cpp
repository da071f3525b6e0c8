/*
 * Takes a read-write table lock in the constructor and gives it back through Release or the
 * destructor, whichever comes first, with the same entry_ passed to both calls.
 */
#include "engine/dataset/restructure/table_name_lock.h"

#include "engine/core/base/exception.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/database_data.h"

namespace qbx {

TQBXTableNameLock::TQBXTableNameLock(TQBXBaseSession& session, const std::string& table_name)
    : session_(session), database_(session.GetDatabaseData()), table_name_(table_name) {
  if (database_ == nullptr) throw EQBXException::Create(10523, "Nil pointer occured");
  entry_.SetTableName(table_name);
  if (!database_->LockTable(table_name, session_.SessionID, kLockReadWrite, entry_)) {
    throw EQBXException::CreateFmt(10783,
                                   "Error - cannot lock table in '%s' mode, table name = '%s'",
                                   {"RW", table_name});
  }
  // Reached only once the lock is granted; a constructor that throws runs no destructor.
  held_ = true;
}

TQBXTableNameLock::~TQBXTableNameLock() {
  try {
    Release();
  } catch (...) {
    // A destructor never raises; the session's locks go when it disconnects.
  }
}

bool TQBXTableNameLock::Release() {
  if (!held_) return true;
  // Cleared before the unlock, so a refusal or an exception is not followed by a second attempt.
  held_ = false;
  return database_->UnlockTable(table_name_, session_.SessionID, entry_);
}

}  // namespace qbx
