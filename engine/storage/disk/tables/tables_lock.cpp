// Scoped hold of the database's Tables lock.
#include "engine/storage/disk/tables/tables_lock.h"

#include "engine/core/base/exception.h"
#include "engine/storage/disk/disk_page_manager.h"

namespace qbx {

TQBXTablesLockScope::TQBXTablesLockScope(TQBXDiskPageManager& pages, const TQBXLockParams& params,
                                         const std::string& file_name, std::int32_t take_code,
                                         std::int32_t release_code)
    : pages_(pages), file_name_(file_name), release_code_(release_code) {
  if (!RetryLock(params, [this] { return pages_.LockTables(); }, pages_.GetSleep())) {
    throw EQBXException::CreateFmt(take_code, "Error locking Tables in database '%s'",
                                   {file_name_});
  }
  held_ = true;
}

TQBXTablesLockScope::~TQBXTablesLockScope() {
  if (!held_) return;
  try {
    pages_.UnlockTables();
  } catch (...) {
    // The error that unwinds this scope is the one worth reporting.
  }
}

void TQBXTablesLockScope::Release() {
  if (!held_) return;
  held_ = false;
  if (!pages_.UnlockTables()) {
    throw EQBXException::CreateFmt(release_code_, "Error unlocking Tables in database '%s'",
                                   {file_name_});
  }
}

}  // namespace qbx
