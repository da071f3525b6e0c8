// One session's transaction: lock steps, commit and rollback.
#include "engine/core/tables/transaction.h"

#include <exception>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/table_data_cursor_state.h"

namespace qbx {

namespace {

// Runs one session's transaction on a database from its first lock to its last unlock. The
// constructor takes over the locks the session already holds, begins the transaction on the
// session's tables and saves cursor states. Each locked table has an entry in entries_, which a
// first write raises to IRW and Commit raises to RW before any table is committed. A failed
// Commit, Rollback and the destructor share RollbackQuietly, which undoes pages, tables and
// cursors in that order and then unlocks. finished_ tells the destructor that nothing is left to
// undo.
constexpr const char* kCannotLock = "Error - cannot lock table in '%s' mode, table name = '%s'";

bool HasSessionCursor(const TQBXTableData& table, std::int32_t session_id) {
  for (const TQBXCursor* cursor : table.AttachedCursors()) {
    if (cursor->Session != nullptr && cursor->Session->SessionID == session_id) return true;
  }
  return false;
}

}  // namespace

// Locks are taken table by table inside the check loop, so a later table's refusal finds earlier
// ones already locked. The cleanup has to happen here, because C++ runs no destructor for an
// object whose constructor throws.
TQBXTransaction::TQBXTransaction(TQBXBaseSession& session, TQBXDatabaseData& database)
    : session_(session), session_id_(session.SessionID), database_(database) {
  std::vector<TQBXTableLockEntry> held;
  database_.GetSessionTableLocks(session_id_, held);
  std::vector<TQBXTableData*> begun;
  try {
    for (const TQBXTableLockEntry& lock : held) {
      if (lock.SCount > 0 || lock.IRWCount > 0 || lock.RWCount > 0 || lock.RecordLocked != 0) {
        throw EQBXException::CreateFmt(
            10824, "Cannot start transaction due to remaining table locks in table '%s'",
            {lock.TableName()});
      }
      // A session holding X keeps exclusive access; with XCount 0 the table gets IS and then S.
      LockTable(lock.TableName(), lock.XCount > 0);
    }
    for (TQBXTableData* table : SessionTables()) {
      table->BeginTransaction(session_id_);
      // Noted only after the begin succeeded, so the cleanup does not roll back a table that never
      // began.
      begun.push_back(table);
    }
    SaveCursorStates();
  } catch (...) {
    // No transaction comes into being: nothing it began or locked may stay.
    for (TQBXTableData* table : begun) {
      try {
        table->RollbackTransaction(session_id_);
      } catch (...) {
      }
    }
    try {
      UnlockEntries();
    } catch (...) {
    }
    finished_ = true;
    throw;
  }
}

TQBXTransaction::~TQBXTransaction() {
  // The returned error is dropped, since an exception leaving a destructor would end the program.
  if (!finished_) RollbackQuietly();
}

void TQBXTransaction::Close() const {
  if (!finished_) throw EQBXException::Create(10819, "Transaction is not finished");
}

// Upper-cases only the name asked for, so the lookup relies on entries holding upper-case names.
// The pointer survives growth of entries_, which owns each entry separately, but not the entry's
// removal by UnlockEntries.
TQBXTableLockEntry* TQBXTransaction::FindEntry(const std::string& table_name) const {
  const std::string upper = UpperName(table_name);
  for (const auto& entry : entries_) {
    if (entry->TableName() == upper) return entry.get();
  }
  return nullptr;
}

// The entry is registered before any lock is asked for. If S is refused after IS was granted, the
// entry is therefore still there for UnlockEntries to visit.
void TQBXTransaction::LockTable(const std::string& table_name, bool exclusive) {
  TQBXTableLockEntry* entry = FindEntry(table_name);
  if (entry == nullptr) {
    entries_.push_back(std::make_unique<TQBXTableLockEntry>());
    entry = entries_.back().get();
    entry->SetTableName(table_name);
  }
  met_tables_.insert(entry->TableName());
  if (exclusive) {
    if (!database_.LockTable(table_name, session_id_, kLockExclusive, *entry)) {
      throw EQBXException::CreateFmt(10827, kCannotLock, {"X", table_name});
    }
    return;
  }
  if (!database_.LockTable(table_name, session_id_, kLockIntentShared, *entry)) {
    throw EQBXException::CreateFmt(10828, kCannotLock, {"IS", table_name});
  }
  if (!database_.LockTable(table_name, session_id_, kLockShared, *entry)) {
    throw EQBXException::CreateFmt(10829, kCannotLock, {"S", table_name});
  }
}

void TQBXTransaction::LockTableForWrite(const std::string& table_name) {
  TQBXTableLockEntry* entry = FindEntry(table_name);
  if (entry == nullptr) {
    throw EQBXException::CreateFmt(10830, "Error - table '%s' is not opened", {table_name});
  }
  // Later changes to the same table end here without asking the database again.
  if (entry->IRWCount > 0) return;
  if (!database_.LockTable(table_name, session_id_, kLockIntentReadWrite, *entry)) {
    throw EQBXException::CreateFmt(10831, kCannotLock, {"IRW", table_name});
  }
  // Reaches all of the session's tables, not just the one locked, and a table that fails does not
  // stop the rest.
  ForEachTable([this](TQBXTableData& table) { table.SetActiveTransaction(session_id_); }, true);
}

// Every RW lock is obtained before the first table is committed, so a refusal can still be
// answered with a full rollback. With IRWCount 1, 0 and 1 in three entries, RW is asked for the
// first and third; if the third is refused, all three are rolled back and released.
void TQBXTransaction::Commit(bool flush) {
  for (const auto& entry : entries_) {
    if (entry->IRWCount <= 0) continue;
    if (!database_.LockTable(entry->TableName(), session_id_, kLockReadWrite, *entry)) {
      RollbackQuietly();
      throw EQBXException::Create(
          10826,
          "Commit operation failed - rollback called. Some of modified tables are locked by other sessions");
    }
  }
  try {
    ForEachTable([this](TQBXTableData& table) { table.CommitTransaction(session_id_); }, false);
    if (flush) {
      database_.CommitAndFlushSessionPages(session_id_);
    } else {
      database_.CommitSessionPages(session_id_);
    }
    // Counted once the pages are in: the other sessions see the changes now.
    ForEachTable([](TQBXTableData& table) { table.NoteRecordsChanged(); }, true);
  } catch (...) {
    // The rollback's own error is dropped; the rethrow below passes on the failure that caused it.
    RollbackQuietly();
    throw;
  }
  // Set before unlocking: the changes are already in, so a refused unlock must neither lead to a
  // rollback nor be reported as a failed commit.
  finished_ = true;
  try {
    UnlockEntries();
  } catch (...) {
  }
}

void TQBXTransaction::Rollback() {
  if (const std::exception_ptr error = RollbackQuietly()) std::rethrow_exception(error);
}

// Each step has its own try block so that a failure does not keep the later ones from running,
// above all the unlocking. Cursors come after the tables, so their states return to tables already
// rolled back. The first error is kept; a single table's failure is swallowed by ForEachTable and
// not recorded.
std::exception_ptr TQBXTransaction::RollbackQuietly() {
  std::exception_ptr error;
  try {
    database_.RollbackSessionPages(session_id_);
  } catch (...) {
    error = std::current_exception();
  }
  try {
    ForEachTable([this](TQBXTableData& table) { table.RollbackTransaction(session_id_); }, true);
    // The session's own reads see the state before the transaction again.
    ForEachTable([](TQBXTableData& table) { table.NoteRecordsChanged(); }, true);
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  try {
    RestoreCursorStates();
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  // Set even after errors, so the destructor does not roll back a second time.
  finished_ = true;
  try {
    UnlockEntries();
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  return error;
}

void TQBXTransaction::UnlockEntries() {
  while (!entries_.empty()) {
    TQBXTableLockEntry& entry = *entries_.front();
    const std::string name = entry.TableName();
    if (!database_.UnlockTable(name, session_id_, entry)) {
      throw EQBXException::CreateFmt(10825, "Cannot unlock table '%s' in transaction", {name});
    }
    // Erased only once unlocked: a refusal leaves this entry and those behind it in place. The
    // reference entry is dead after this line.
    entries_.erase(entries_.begin());
  }
}

// Collects pointers under the database's lock and releases it before returning, so hooks run
// without it. Tables seen through a cursor are added to met_tables_ here, which keeps them in
// later calls after that cursor has gone.
std::vector<TQBXTableData*> TQBXTransaction::SessionTables() {
  std::vector<TQBXTableData*> tables;
  database_.Lock();
  try {
    for (TQBXTableData* table : database_.OpenTables()) {
      const std::string name = UpperName(table->TableName());
      if (HasSessionCursor(*table, session_id_) || met_tables_.count(name) > 0) {
        met_tables_.insert(name);
        tables.push_back(table);
      }
    }
  } catch (...) {
    database_.Unlock();
    throw;
  }
  database_.Unlock();
  return tables;
}

// Asks SessionTables afresh on each call, so a table opened since the previous step is included.
template <typename Hook>
void TQBXTransaction::ForEachTable(Hook hook, bool swallow) {
  for (TQBXTableData* table : SessionTables()) {
    if (!swallow) {
      hook(*table);
      continue;
    }
    try {
      hook(*table);
    } catch (...) {
    }
  }
}

namespace {

// Unlike ForEachTable, this runs the action while the database's lock is held. Cursors without a
// session or without the state-keeping interface are passed over.
template <typename Action>
void ForEachSessionCursor(TQBXDatabaseData& database, std::int32_t session_id, Action action) {
  database.Lock();
  try {
    for (TQBXTableData* table : database.OpenTables()) {
      for (TQBXCursor* cursor : table->AttachedCursors()) {
        if (cursor->Session == nullptr || cursor->Session->SessionID != session_id) continue;
        if (auto* keeper = dynamic_cast<TQBXCursorStateKeeper*>(cursor)) action(*keeper);
      }
    }
  } catch (...) {
    database.Unlock();
    throw;
  }
  database.Unlock();
}

}  // namespace

void TQBXTransaction::SaveCursorStates() {
  ForEachSessionCursor(database_, session_id_, [](TQBXCursorStateKeeper& c) { c.SaveState(); });
}

// Visits the cursors attached now, which need not be the ones SaveCursorStates met.
void TQBXTransaction::RestoreCursorStates() {
  ForEachSessionCursor(database_, session_id_, [](TQBXCursorStateKeeper& c) { c.RestoreState(); });
}

}  // namespace qbx
