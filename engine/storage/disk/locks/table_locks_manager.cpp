// Table locks of the table locks manager.
#include "engine/storage/disk/locks/table_locks_manager.h"

#include <algorithm>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/storage/disk/locks/table_lock_counters.h"

namespace qbx {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Types the X holder turns into bytes of its own before letting X go.
constexpr std::uint8_t kTypesUnderExclusive[] = {kLockIntentShared, kLockShared,
                                                 kLockIntentReadWrite, kLockReadWrite};

// Accepts 0 to 3 and 5. Type 4 is the record row, which has a byte in the file but no table lock
// counter.
bool IsTableLockType(std::uint8_t type) { return type <= kLockReadWrite || type == kLockExclusive; }

// The record flag counts here, unlike in HasNoTableLocks: a session whose only trace is a record
// lock must still get through UnlockTable to DropIfEmpty, which releases the record byte.
bool AllCountersZero(const TQBXTableLockEntry& counters) {
  return HasNoTableLocks(counters) && counters.RecordLocked == 0;
}

}  // namespace

// exclusive_ is read once, here. While it is true the in-process counters alone decide: no lock
// file is asked, so the in_file flags stay false and the release paths that test them skip the
// file too.
TQBXTableLocksManager::TQBXTableLocksManager(TQBXDiskPageManager& pages,
                                             const TQBXLockParams& params,
                                             const TQBXLocksFileSpins& spins)
    : pages_(pages), params_(params), spins_(spins), exclusive_(pages.IsExclusive()) {}

TQBXTableLocksManager::~TQBXTableLocksManager() = default;

// The tables and spare files are dropped before the raise, so the manager is empty even when the
// caller gets 10811. Whether anything was left has to be noted before the clear.
void TQBXTableLocksManager::Close() {
  Guard guard(cs_);
  const bool left = !items_.empty();
  items_.clear();
  spare_files_.clear();
  if (left) {
    throw EQBXException::CreateFmt(10811,
                                   "Error - not all locks were removed from database file '%s'",
                                   {pages_.GetDatabaseFile().GetFileName()});
  }
}

std::size_t TQBXTableLocksManager::TableItemCount() const {
  Guard guard(cs_);
  return items_.size();
}

// A negative session asks for the table whoever holds it; otherwise the item is answered only if
// that session has an entry on it. The name must already be upper case, since the comparison is
// exact.
TQBXTableLocksManager::TableItem* TQBXTableLocksManager::FindTableItem(std::string_view upper_name,
                                                                       std::int32_t session) const {
  for (const auto& item : items_) {
    if (item->name != upper_name) continue;
    if (session < 0 || FindSessionLock(*item, session) != nullptr) return item.get();
  }
  return nullptr;
}

// Destroys the item, so pointers and references to it or its sessions are dead afterwards. An open
// locks file is parked among the spares for the next request on the table; at the limit the one
// parked longest goes first.
void TQBXTableLocksManager::FreeTableItem(TableItem* item) {
  if (item->locks_file != nullptr && item->locks_file->IsOpen()) {
    if (spare_files_.size() >= kSpareFileCount) spare_files_.erase(spare_files_.begin());
    spare_files_.push_back(std::move(item->locks_file));
  }
  std::erase_if(items_, [item](const auto& held) { return held.get() == item; });
}

// Ownership moves to the caller and the emptied slot is erased, so one file object never serves
// two items. The erase invalidates the iterator, hence the return straight after it.
std::unique_ptr<TQBXTableLocksFile> TQBXTableLocksManager::TakeSpareFile(std::int32_t first_page) {
  for (auto spare = spare_files_.begin(); spare != spare_files_.end(); ++spare) {
    if ((*spare)->FirstPage() != first_page) continue;
    std::unique_ptr<TQBXTableLocksFile> file = std::move(*spare);
    spare_files_.erase(spare);
    return file;
  }
  return nullptr;
}

TQBXTableLocksManager::SessionLocks* TQBXTableLocksManager::FindSessionLock(TableItem& item,
                                                                            std::int32_t session) {
  for (const auto& locks : item.sessions) {
    if (locks->session_id == session) return locks.get();
  }
  return nullptr;
}

// Entries are held by pointer, so the reference answered stays valid when later sessions make the
// vector grow. A new entry has no lock yet, but already stands in the way of another session's X
// until DropIfEmpty removes it.
TQBXTableLocksManager::SessionLocks& TQBXTableLocksManager::FindOrAddSessionLock(
    TableItem& item, std::int32_t session) {
  if (SessionLocks* found = FindSessionLock(item, session)) return *found;
  item.sessions.push_back(std::make_unique<SessionLocks>());
  item.sessions.back()->session_id = session;
  return *item.sessions.back();
}

// Ends a session's entry once its five table counters are zero, and the table item with its last
// session. Callers must not touch locks or item afterwards, as both may be destroyed.
void TQBXTableLocksManager::DropIfEmpty(TableItem& item, SessionLocks& locks) {
  if (!HasNoTableLocks(locks.counters)) return;
  // A record lock left without any table lock goes with the record, and so
  // does its byte in the file.
  if (locks.counters.RecordLocked != 0 && locks.in_file[kLockRecord]) {
    if (TQBXTableLocksFile* file = LocksFile(item)) {
      file->UnlockRecord(locks.session_id, {locks.counters.RecordPageNo,
                                            locks.counters.RecordPageItemNo});
    }
  }
  // The mark is a byte lock in the file, known only through this entry. Forgotten here without
  // being released, it would go on telling other processes that a commit waits.
  if (locks.commit_waiting_in_file) {
    if (TQBXTableLocksFile* file = LocksFile(item)) file->MarkCommitWaiting(locks.session_id, false);
  }
  std::erase_if(item.sessions, [&locks](const auto& held) { return held.get() == &locks; });
  if (item.sessions.empty()) FreeTableItem(&item);
}

// Opens the table's locks file on first need, reusing a spare with the same first page. Null means
// the file lock could not be had in time, as when another process holds X; callers treat that as a
// refusal. The item keeps the file only after a successful open, so a later attempt tries again.
TQBXTableLocksFile* TQBXTableLocksManager::LocksFile(TableItem& item) {
  if (item.locks_file != nullptr) return item.locks_file.get();
  std::unique_ptr<TQBXTableLocksFile> file = TakeSpareFile(item.locks_first_page);
  if (file == nullptr) file = std::make_unique<TQBXTableLocksFile>(pages_, params_, spins_);
  if (!file->TryOpenFile(item.locks_first_page)) return nullptr;
  item.locks_file = std::move(file);
  return item.locks_file.get();
}

// Weighs only sessions of this process; the lock bytes speak for the others. The session's own
// entry is skipped, so it can add a stronger type to what it holds, such as RW over its own S.
bool TQBXTableLocksManager::OthersAllow(const TableItem& item, std::int32_t session,
                                        std::uint8_t type) {
  return std::all_of(item.sessions.begin(), item.sessions.end(), [&](const auto& other) {
    return other->session_id == session || IsLockCompatible(type, other->counters);
  });
}

bool TQBXTableLocksManager::UnlockTableInFile(TableItem& item, std::int32_t session,
                                              std::uint8_t type) {
  if (item.locks_file == nullptr) throw EQBXException::Create(10762, "Nil pointer occured");
  return item.locks_file->UnlockTable(session, type);
}

// Finds or creates the table's item and tests the request against this process's other sessions. A
// new item has no sessions, so no conflict is possible. The caller must remove an item reported as
// added if the request leaves nothing in it.
TQBXTableLocksManager::TableItem& TQBXTableLocksManager::ItemForRequest(
    const TQBXTableListRecord& record, std::string_view name, std::int32_t session,
    std::uint8_t type, bool& added, bool& conflict) {
  const std::string upper = UpperName(name);
  TableItem* item = FindTableItem(upper, -1);
  added = item == nullptr;
  conflict = false;
  if (added) {
    items_.push_back(std::make_unique<TableItem>());
    item = items_.back().get();
    item->name = upper;
  } else {
    conflict = !OthersAllow(*item, session, type);
  }
  // Set before any decision runs, because LocksFile opens the file from this page.
  item->locks_first_page = record.LocksFirstPage;
  return *item;
}

// Runs one attempt: decide gets the item, whether it was just added, and whether this process's
// sessions allow the type. It runs even on a conflict, so that it can clean up what the attempt
// added.
template <typename Decide>
bool TQBXTableLocksManager::Attempt(const TQBXTableListRecord& record, std::string_view name,
                                    std::int32_t session, std::uint8_t type, Decide decide) {
  bool conflict = false;
  {
    Guard guard(cs_);
    bool added = false;
    TableItem& item = ItemForRequest(record, name, session, type, added, conflict);
    if (decide(item, added, !conflict)) return true;
  }
  // The pause comes after the guard's scope ends, so that another thread can release the
  // conflicting lock meanwhile. A refusal by the file alone gets no pause here.
  if (conflict) pages_.GetSleep()(params_.Delay);
  return false;
}

void TQBXTableLocksManager::MarkCommitWaiting(std::string_view name, std::int32_t session,
                                              bool waiting) {
  Guard guard(cs_);
  TableItem* item = FindTableItem(UpperName(name), session);
  if (item == nullptr) return;
  SessionLocks* locks = FindSessionLock(*item, session);
  // Asking for the state already set does nothing, so repeated calls are harmless.
  if (locks == nullptr || locks->commit_waiting == waiting) return;
  locks->commit_waiting = waiting;
  // Two flags are kept because the mark may be set in this process without having reached the
  // file. Clearing such a mark then asks the file nothing.
  if (exclusive_ || locks->commit_waiting_in_file == waiting) return;
  TQBXTableLocksFile* file = LocksFile(*item);
  // Without the file (X elsewhere) nobody there can be in the commit's way.
  if (file != nullptr && file->MarkCommitWaiting(session, waiting)) {
    locks->commit_waiting_in_file = waiting;
  }
}

bool TQBXTableLocksManager::OtherCommitWaiting(std::string_view name, std::int32_t session) {
  Guard guard(cs_);
  TableItem* item = FindTableItem(UpperName(name), -1);
  if (item == nullptr) return false;
  // This process's sessions are asked first, from memory; only if none of them waits is the file
  // questioned about other processes.
  for (const auto& other : item->sessions) {
    if (other->session_id != session && other->commit_waiting) return true;
  }
  if (exclusive_) return false;
  TQBXTableLocksFile* file = LocksFile(*item);
  return file != nullptr && file->OtherCommitWaiting(session);
}

bool TQBXTableLocksManager::TryLockTable(std::int32_t attempt, const TQBXTableListRecord& record,
                                         std::string_view name, std::int32_t session,
                                         std::uint8_t type, TQBXTableLockEntry* counters) {
  // The check must come before the attempt: on a new item no compatibility test runs that would
  // refuse type 4, and its in_file slot belongs to the record lock.
  if (!IsTableLockType(type)) {
    throw EQBXException::CreateFmt(10746, "Error - invalid lock type = %d", {type});
  }
  return TryLock(attempt, record, name, session, type, counters, nullptr);
}

// Asks for IS and, where possible, S in the same step. The answer speaks for IS alone: true with
// shared false means the caller still has to ask for S.
bool TQBXTableLocksManager::TryLockTableForRead(std::int32_t attempt,
                                                const TQBXTableListRecord& record,
                                                std::string_view name, std::int32_t session,
                                                bool& shared) {
  return TryLock(attempt, record, name, session, kLockIntentShared, nullptr, &shared);
}

bool TQBXTableLocksManager::TryLock(std::int32_t attempt, const TQBXTableListRecord& record,
                                    std::string_view name, std::int32_t session,
                                    std::uint8_t type, TQBXTableLockEntry* counters,
                                    bool* shared) {
  if (shared != nullptr) *shared = false;
  return Attempt(record, name, session, type, [&](TableItem& item, bool, bool granted) {
    SessionLocks& locks = FindOrAddSessionLock(item, session);
    // S rides along only where a call of its own would ask the file too.
    const bool with_shared = shared != nullptr && granted && !exclusive_ &&
                             locks.counters.XCount == 0 && locks.counters.ISCount == 0 &&
                             locks.counters.SCount == 0 && OthersAllow(item, session, kLockShared);
    try {
      // The file is asked only for the first lock of a type. With SCount 1 and the S byte held, a
      // second S just raises the count to 2. Under the session's own X no byte is needed, since
      // the file lock already keeps other processes out.
      if (granted && !exclusive_ && locks.counters.XCount == 0 && !locks.in_file[type]) {
        TQBXTableLocksFile* file = LocksFile(item);
        granted = file != nullptr &&
                  (with_shared ? file->LockIntentSharedAndShared(attempt, session, *shared)
                               : file->LockTable(attempt, session, type));
        locks.in_file[type] = granted;
        if (with_shared) locks.in_file[kLockShared] = *shared;
      }
    } catch (...) {
      // The entry may have been added just above, and an exception must not leave it behind to
      // block another session's X.
      DropIfEmpty(item, locks);
      throw;
    }
    if (granted) {
      IncLockCount(locks.counters, type);
      if (counters != nullptr) IncLockCount(*counters, type);
      // S taken along is counted in the session's entry like a lock of its own, so it needs its
      // own release later.
      if (shared != nullptr && *shared) IncLockCount(locks.counters, kLockShared);
      return true;
    }
    // A refused attempt leaves nothing behind: a record it added, or the
    // item it created, would count as another session's lock against X.
    DropIfEmpty(item, locks);
    return false;
  });
}

bool TQBXTableLocksManager::CanLockTable(std::int32_t attempt, const TQBXTableListRecord& record,
                                         std::string_view name, std::int32_t session,
                                         std::uint8_t type) {
  // X is refused here: the file's question covers types 0 to 3 only, and in exclusive mode the
  // file would not be there to raise.
  if (type > kLockReadWrite) {
    throw EQBXException::CreateFmt(10746, "Error - invalid lock type = %d", {type});
  }
  return Attempt(record, name, session, type, [&](TableItem& item, bool added, bool granted) {
    try {
      const SessionLocks* own = FindSessionLock(item, session);
      // What the session holds already (X, or the type's own byte) answers
      // for the other processes, as it does when the lock is taken.
      const bool asks_file =
          !exclusive_ && (own == nullptr || (own->counters.XCount == 0 && !own->in_file[type]));
      if (granted && asks_file) {
        TQBXTableLocksFile* file = LocksFile(item);
        granted = file != nullptr && file->CanLockTable(attempt, session, type);
      }
    } catch (...) {
      if (added) FreeTableItem(&item);
      throw;
    }
    // An item made for the question alone would count as a lock.
    if (added) FreeTableItem(&item);
    return granted;
  });
}

bool TQBXTableLocksManager::UnlockTable(std::string_view name, std::int32_t session,
                                        std::uint8_t type, TQBXTableLockEntry* counters,
                                        TQBXLockRelease release) {
  Guard guard(cs_);
  const bool release_all = release == TQBXLockRelease::kAll;
  // A counted release by a caller who holds nothing succeeds before the lookup, which would
  // otherwise raise 10754 for a table without an item.
  if (!release_all && counters != nullptr && AllCountersZero(*counters)) return true;
  const std::string upper = UpperName(name);
  TableItem* item = FindTableItem(upper, session);
  if (item == nullptr) RaiseNoItem(10754);
  SessionLocks* locks = FindSessionLock(*item, session);
  if (locks == nullptr) RaiseNoSession(10755, session, upper);

  // With counters, all the caller's locks of the type go at once; without, a single one. If the
  // session holds 3 S and the caller's counters say 2, then 3 - 2 = 1 remains and the byte stays;
  // a further release of 1 reaches 0 and gives it back.
  const std::int32_t amount = counters != nullptr ? GetLockCount(*counters, type) : 1;
  const std::int32_t held = GetLockCount(locks->counters, type);
  if (!release_all && held < amount) {
    throw EQBXException::CreateFmt(
        10757, "Error - invalid lock counter = %d, lock type = %d, table name = '%s'",
        {held, type, upper});
  }
  const bool last = release_all || held - amount <= 0;
  bool released = true;
  if (last && locks->in_file[type]) {
    if (type == kLockExclusive) {
      // Locks counted under X become bytes of their own while X still
      // keeps every other process out, so they outlive X.
      for (std::uint8_t kept : kTypesUnderExclusive) {
        if (GetLockCount(locks->counters, kept) > 0 && !locks->in_file[kept]) {
          locks->in_file[kept] = item->locks_file->KeepTypeAfterExclusive(session, kept);
        }
      }
    }
    released = UnlockTableInFile(*item, session, type);
    if (released) locks->in_file[type] = false;
  }
  // If the file could not release the lock, counter and in_file flag stay as they were and the
  // answer is false, so the entry still matches what is held.
  if (released) {
    if (release_all) {
      ClearLockCount(locks->counters, type);
    } else {
      DecLockCount(locks->counters, type, amount);
    }
    DropIfEmpty(*item, *locks);
  }
  return released;
}

bool TQBXTableLocksManager::ReleaseTableLocks(std::string_view name, std::int32_t session,
                                              TQBXTableLockEntry* counters) {
  Guard guard(cs_);
  const std::string upper = UpperName(name);
  const TQBXLockRelease release = counters == nullptr ? TQBXLockRelease::kAll : TQBXLockRelease::kCounted;
  // X goes last, so types released just before it have no count left and are not turned into bytes
  // only to be given back.
  for (std::uint8_t type : {kLockShared, kLockIntentReadWrite, kLockReadWrite, kLockIntentShared,
                            kLockExclusive}) {
    // An earlier release may have emptied the session's entry and dropped it; a further
    // UnlockTable would then raise 10754.
    if (FindTableItem(upper, session) == nullptr) break;
    UnlockTable(upper, session, type, counters, release);
  }
  return true;
}

void TQBXTableLocksManager::RaiseNoItem(std::int32_t code) const {
  throw EQBXException::CreateFmt(code, "Invalid item number - ItemNo = %d, ItemCount = %d",
                                 {-1, items_.size()});
}

void TQBXTableLocksManager::RaiseNoSession(std::int32_t code, std::int32_t session,
                                           std::string_view name) {
  throw EQBXException::CreateFmt(code, "Cannot find session %d for locking table '%s'",
                                 {session, name});
}

}  // namespace qbx
