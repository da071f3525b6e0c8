// Record locks of the table locks manager, and the release of everything a
// session holds.
#include <algorithm>
#include <string>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/storage/disk/locks/table_lock_counters.h"
#include "engine/storage/disk/locks/table_locks_manager.h"

namespace qbx {

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

// The flag is tested first because UnlockRecord clears only RecordLocked and leaves the old page
// and item numbers in place. Comparing the numbers alone would report a released row as still
// held.
bool HoldsRecord(const TQBXTableLockEntry& counters, const TQBXRecordID& record) {
  return counters.RecordLocked != 0 && counters.RecordPageNo == record.PageNo &&
         counters.RecordPageItemNo == record.PageItemNo;
}
}  // namespace

// With all set the answer is true for every record and the list is not searched, even though
// RecordsLockedByOthers may already have put this process's own records into it.
bool TQBXForeignRecordLocks::Holds(const TQBXRecordID& record) const {
  return all || std::find(records.begin(), records.end(), record) != records.end();
}

// Gives the callers one place to turn a name into two non-null pointers, since both raise
// functions never return. The pointers are good only under cs_ and until the item or the session's
// record is dropped.
std::pair<TQBXTableLocksManager::TableItem*, TQBXTableLocksManager::SessionLocks*>
TQBXTableLocksManager::SessionRecordOf(const std::string& upper_name, std::int32_t session,
                                       std::int32_t no_item_code, std::int32_t no_session_code) {
  // Searching with -1 accepts the item whichever sessions it has, so a table nobody here has
  // locked and a table this session has not locked end in different codes.
  TableItem* item = FindTableItem(upper_name, -1);
  if (item == nullptr) RaiseNoItem(no_item_code);
  SessionLocks* locks = FindSessionLock(*item, session);
  if (locks == nullptr) RaiseNoSession(no_session_code, session, upper_name);
  return {item, locks};
}

// Tests the session's own slot, then the process's counters, then the locks file, and writes the
// counters last. A false answer or an exception therefore leaves the session's counters as they
// were.
bool TQBXTableLocksManager::LockRecord(std::string_view name, std::int32_t session,
                                       const TQBXRecordID& record) {
  Guard guard(cs_);
  const std::string upper = UpperName(name);
  auto [item, locks] = SessionRecordOf(upper, session, 10765, 10766);
  TQBXTableLockEntry& counters = locks->counters;
  // A session has one slot per table for a record lock, so asking again raises even for the same
  // row. Page 12 item 3 must be unlocked before page 12 item 4 can be locked.
  if (counters.RecordLocked != 0) {
    throw EQBXException::CreateFmt(
        10767,
        "Canot lock record - already locked, tableName = '%s', pageNo = %d, pageItemNo = %d, "
        "SessionID = %d, locked pageNo = %d, locked pageItemNo = %d",
        {upper, record.PageNo, record.PageItemNo, session, counters.RecordPageNo,
         counters.RecordPageItemNo});
  }
  for (const auto& other : item->sessions) {
    if (HoldsRecord(other->counters, record)) return false;
  }
  // The file tests other processes' sessions and takes the lock under one
  // hold of its file lock, so two processes never both get the row.
  const bool in_file = !exclusive_ && counters.XCount == 0;
  if (in_file) {
    TQBXTableLocksFile* file = LocksFile(*item);
    if (file == nullptr || !file->LockRecord(session, record)) return false;
  }
  NoteRecordLock(*locks, record, in_file);
  return true;
}

// Call this only once the lock is granted. in_file keeps where the lock was taken, and
// UnlockRecord follows it instead of the current X count, so a row locked before X still gives
// back its byte.
void TQBXTableLocksManager::NoteRecordLock(SessionLocks& locks, const TQBXRecordID& record,
                                           bool in_file) {
  locks.in_file[kLockRecord] = in_file;
  locks.counters.RecordLocked = 1;
  locks.counters.RecordPageNo = record.PageNo;
  locks.counters.RecordPageItemNo = record.PageItemNo;
}

bool TQBXTableLocksManager::LockRecordIfTableFree(std::string_view name, std::int32_t session,
                                                  std::uint8_t type, const TQBXRecordID& record) {
  Guard guard(cs_);
  TableItem* item = FindTableItem(UpperName(name), session);
  // The type test also bounds the index into in_file further down. A table on which the session
  // holds nothing answers false here, where LockRecord would raise 10766.
  if (item == nullptr || type > kLockReadWrite) return false;
  SessionLocks* locks = FindSessionLock(*item, session);
  if (locks == nullptr || locks->counters.RecordLocked != 0) return false;
  for (const auto& other : item->sessions) {
    // The session's own table locks never stand against its own question, and its own record lock
    // was ruled out above.
    if (other.get() == locks) continue;
    if (!IsLockCompatible(type, other->counters) || HoldsRecord(other->counters, record)) {
      return false;
    }
  }
  // As the two calls apart: X, or the type's own byte, answers the question
  // for the other processes, and under X the record lock lives here only.
  const bool in_file = !exclusive_ && locks->counters.XCount == 0;
  if (in_file) {
    TQBXTableLocksFile* file = LocksFile(*item);
    if (file == nullptr) return false;
    const bool taken = locks->in_file[type] ? file->LockRecord(session, record)
                                            : file->LockRecordIfTableFree(session, type, record);
    if (!taken) return false;
  }
  // Only the record lock is noted. The table type was just a question, so its counter and its
  // in_file flag stay unchanged.
  NoteRecordLock(*locks, record, in_file);
  return true;
}

bool TQBXTableLocksManager::LockTableAndRecord(const TQBXTableListRecord& record,
                                               std::string_view name, std::int32_t session,
                                               std::uint8_t type, const TQBXRecordID& row) {
  // Leaves before ItemForRequest can make an item, so this refusal has nothing to clean up.
  if (exclusive_ || type > kLockReadWrite) return false;
  Guard guard(cs_);
  bool added = false;
  bool conflict = false;
  TableItem& item = ItemForRequest(record, name, session, type, added, conflict);
  // This may add a record with no locks in it, so from here on each way out without a grant passes
  // through DropIfEmpty.
  SessionLocks& locks = FindOrAddSessionLock(item, session);
  bool taken = false;
  try {
    const bool row_free = std::none_of(
        item.sessions.begin(), item.sessions.end(),
        [&row](const auto& other) { return HoldsRecord(other->counters, row); });
    // The byte test uses in_file and not the counter, because a type counted under X has no byte.
    // Anything but the simple case leaves file null, so the locks file is not even opened.
    const bool simple = !conflict && row_free && locks.counters.XCount == 0 &&
                        !locks.in_file[type] && locks.counters.RecordLocked == 0;
    TQBXTableLocksFile* file = simple ? LocksFile(item) : nullptr;
    taken = file != nullptr && file->LockTableAndRecord(session, type, row);
  } catch (...) {
    // DropIfEmpty may free the session's record and the item with it, so neither reference may be
    // used afterwards. A session that already held something here keeps its record.
    DropIfEmpty(item, locks);
    throw;
  }
  if (!taken) {
    // Nothing may stay behind: an empty record would count against X.
    DropIfEmpty(item, locks);
    return false;
  }
  // Both locks were taken in the file, since X and exclusive use were ruled out above. The flags
  // must say so, or a later release would leave the bytes behind.
  locks.in_file[type] = true;
  IncLockCount(locks.counters, type);
  NoteRecordLock(locks, row, true);
  return true;
}

bool TQBXTableLocksManager::UnlockRecord(std::string_view name, std::int32_t session,
                                         const TQBXRecordID& record) {
  Guard guard(cs_);
  auto [item, locks] = SessionRecordOf(UpperName(name), session, 10768, 10769);
  if (locks->counters.RecordLocked == 0) return false;
  if (locks->in_file[kLockRecord]) {
    TQBXTableLocksFile* file = LocksFile(*item);
    // The file goes first. If it cannot be opened or refuses, RecordLocked and the in_file flag
    // stay set, so the lock still counts as held and the call can be repeated.
    if (file == nullptr || !file->UnlockRecord(session, record)) return false;
    locks->in_file[kLockRecord] = false;
  }
  locks->counters.RecordLocked = 0;
  return true;
}

// The session's own record lock counts as well, because the loop over the counters skips nobody.
// Use RecordsLockedByOthers to leave it out.
bool TQBXTableLocksManager::IsRecordLocked(std::string_view name, std::int32_t session,
                                           const TQBXRecordID& record) {
  Guard guard(cs_);
  TableItem* item = FindTableItem(UpperName(name), -1);
  if (item == nullptr) RaiseNoItem(10770);
  for (const auto& other : item->sessions) {
    if (HoldsRecord(other->counters, record)) return true;
  }
  const SessionLocks* locks = FindSessionLock(*item, session);
  // When the file is open exclusively, or this session holds X, the counters just searched are the
  // whole answer. A session without a record on the table still has the file asked.
  if (exclusive_ || (locks != nullptr && locks->counters.XCount > 0)) return false;
  TQBXTableLocksFile* file = LocksFile(*item);
  // A locks file another process keeps locked that long is held under X.
  return file == nullptr || file->IsRecordLockedByOther(session, record);
}

// Reads the counters only, so a row locked under X is found too. Where the session holds nothing
// on the table the answer is false, not an exception.
bool TQBXTableLocksManager::HoldsRecordLock(std::string_view name, std::int32_t session,
                                            const TQBXRecordID& record) {
  Guard guard(cs_);
  TableItem* item = FindTableItem(UpperName(name), session);
  if (item == nullptr) return false;
  const SessionLocks* locks = FindSessionLock(*item, session);
  return locks != nullptr && HoldsRecord(locks->counters, record);
}

TQBXForeignRecordLocks TQBXTableLocksManager::RecordsLockedByOthers(std::string_view name,
                                                                    std::int32_t session) {
  Guard guard(cs_);
  TableItem* item = FindTableItem(UpperName(name), -1);
  if (item == nullptr) RaiseNoItem(10770);
  TQBXForeignRecordLocks foreign;
  for (const auto& other : item->sessions) {
    // The session's own row is left out, so a bulk change is not stopped by a lock it holds
    // itself.
    if (other->session_id != session && other->counters.RecordLocked != 0) {
      foreign.records.push_back({other->counters.RecordPageNo, other->counters.RecordPageItemNo});
    }
  }
  const SessionLocks* locks = FindSessionLock(*item, session);
  if (exclusive_ || (locks != nullptr && locks->counters.XCount > 0)) return foreign;
  TQBXTableLocksFile* file = LocksFile(*item);
  if (file == nullptr) {
    foreign.all = true;  // as IsRecordLocked: a file kept locked that long is held under X
    return foreign;
  }
  std::vector<TQBXRecordID> elsewhere = file->RecordsLockedByOthers(session);
  // Both sources end in one list: if another session here holds page 12 item 3 and the file
  // reports page 40 item 1, records has both. Duplicates are not removed, and Holds is not
  // affected by them.
  foreign.records.insert(foreign.records.end(), elsewhere.begin(), elsewhere.end());
  return foreign;
}

void TQBXTableLocksManager::GetSessionTableLocks(std::int32_t session,
                                                 std::vector<TQBXTableLockEntry>& locks) {
  Guard guard(cs_);
  for (const auto& item : items_) {
    const SessionLocks* held = FindSessionLock(*item, session);
    if (held == nullptr) continue;
    // Works on a copy, since the stored counters carry no table name. The copy also stays usable
    // after the item is freed, which RemoveSessionLocks relies on.
    TQBXTableLockEntry entry = held->counters;
    entry.SetTableName(item->name);
    locks.push_back(entry);
  }
}

void TQBXTableLocksManager::RemoveSessionLocks(std::int32_t session) {
  Guard guard(cs_);
  std::vector<TQBXTableLockEntry> entries;
  // The walk runs over this snapshot because releasing locks can remove items from items_. The
  // call takes cs_ again, as do the releases below, which works because the mutex is re-entrant.
  GetSessionTableLocks(session, entries);
  std::string error_log;
  for (const TQBXTableLockEntry& entry : entries) {
    const std::string name = entry.TableName();
    try {
      // ReleaseTableLocks covers table types only, so the record lock is released separately, and
      // first, while the session's record is still there for UnlockRecord to find. A refusal is
      // logged and the table locks are released all the same.
      if (entry.RecordLocked != 0 &&
          !UnlockRecord(name, session, {entry.RecordPageNo, entry.RecordPageItemNo})) {
        error_log += "Error unlocking table item for table " + name + "\r\n";
      }
      ReleaseTableLocks(name, session, nullptr);
    } catch (const EQBXException& error) {
      error_log += error.Message() + "\r\n";
    } catch (const std::exception& error) {
      const std::string message = error.what();
      // An exception without text still gets a line that names the table.
      error_log += (message.empty() ? "Error unlocking table item for table " + name : message) + "\r\n";
    }
  }
  // Raised only after the last table: if the first of two tables fails, the second is still
  // released and the error then lists the first.
  if (!error_log.empty()) {
    throw EQBXException::CreateFmt(11570, "Error removing all locks for session %d. Error log:\r\n%s",
                                   {session, error_log});
  }
}

}  // namespace qbx
