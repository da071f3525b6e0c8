// Scoped hold of the database's Tables lock.
#include "engine/storage/disk/tables/tables_lock.h"

#include <map>

#include "engine/core/base/exception.h"
#include "engine/storage/disk/disk_page_manager.h"

namespace qbx {
namespace {

// Scopes this thread holds open, per page manager: an inner scope joins the
// outer one's hold (a table created with its foreign keys reads other
// tables' list records while it holds the lock for its own).
thread_local std::map<const TQBXDiskPageManager*, std::int32_t> held_here;

}  // namespace

TQBXTablesLockScope::TQBXTablesLockScope(TQBXDiskPageManager& pages, const TQBXLockParams& params,
                                         const std::string& file_name, std::int32_t take_code,
                                         std::int32_t release_code)
    : pages_(pages), file_name_(file_name), release_code_(release_code) {
  const auto outer = held_here.find(&pages_);
  if (outer != held_here.end()) {
    ++outer->second;
    held_ = true;
    return;
  }
  if (!RetryLock(params, [this] { return pages_.LockTables(); }, pages_.GetSleep())) {
    throw EQBXException::CreateFmt(take_code, "Error locking Tables in database '%s'",
                                   {file_name_});
  }
  held_here[&pages_] = 1;
  held_ = true;
}

bool TQBXTablesLockScope::LeaveHold() {
  const auto hold = held_here.find(&pages_);
  if (hold == held_here.end()) return true;
  if (--hold->second > 0) return false;
  held_here.erase(hold);
  return true;
}

TQBXTablesLockScope::~TQBXTablesLockScope() {
  if (!held_ || !LeaveHold()) return;
  try {
    pages_.UnlockTables();
  } catch (...) {
    // The error that unwinds this scope is the one worth reporting.
  }
}

void TQBXTablesLockScope::Release() {
  if (!held_) return;
  held_ = false;
  if (!LeaveHold()) return;
  if (!pages_.UnlockTables()) {
    throw EQBXException::CreateFmt(release_code_, "Error unlocking Tables in database '%s'",
                                   {file_name_});
  }
}

}  // namespace qbx
