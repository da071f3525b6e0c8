// TQBXTransaction: one session's transaction on a database. It holds the
// session's table locks for its duration (IS and S, or X, when a table is
// registered; IRW before the table's first change; RW at commit), lets the
// tables and the page cache keep the session's changes apart, and commits
// or rolls them back.
//
// The tables of a transaction are those on which the session has a cursor
// attached, together with every table the transaction has met before (so a
// table whose cursor closed mid-transaction is still committed or rolled
// back).
//
// Thread safety: used by its session's thread only. The database object's
// lock is held while the open tables and their cursors are walked, never
// while a table operation runs.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/tables/table_lock_entry.h"

namespace qbx {

class TQBXBaseSession;
class TQBXDatabaseData;
class TQBXTableData;

class TQBXTransaction {
 public:
  // Adopts the session's current table locks, begins the transaction on the
  // session's tables and saves its cursors' states. Raises 10824 when the
  // session holds an S, IRW, RW or record lock; any failure releases what
  // the transaction took and passes the error on.
  TQBXTransaction(TQBXBaseSession& session, TQBXDatabaseData& database);
  // An unfinished transaction is rolled back quietly.
  ~TQBXTransaction();
  TQBXTransaction(const TQBXTransaction&) = delete;
  TQBXTransaction& operator=(const TQBXTransaction&) = delete;

  // Registers the table and locks it X (exclusive) or IS and S. Raises
  // 10827, 10828, 10829 when refused.
  void LockTable(const std::string& table_name, bool exclusive);
  // Locks a registered table IRW before its first change. Raises 10830 for
  // an unregistered table, 10831 when refused.
  void LockTableForWrite(const std::string& table_name);
  // Locks every changed table RW, commits the tables and the session's
  // pages. A refused lock or a failed table commit rolls back and raises
  // (10826 for the lock).
  void Commit(bool flush);
  // Forgets the session's changes; cursors get their states back and every
  // lock is released, also when a step fails (which is then raised).
  void Rollback();
  // Raises 10819 when neither committed nor rolled back.
  void Close() const;

  // Whether the table is registered with the transaction.
  bool HasTable(const std::string& table_name) const { return FindEntry(table_name) != nullptr; }
  bool Finished() const { return finished_; }
  std::int32_t SessionID() const { return session_id_; }
  const std::vector<std::unique_ptr<TQBXTableLockEntry>>& Entries() const { return entries_; }

 private:
  TQBXTableLockEntry* FindEntry(const std::string& table_name) const;
  // The transaction's tables (see the top of this file), remembered by name.
  std::vector<TQBXTableData*> SessionTables();
  // Runs hook on each of the session's tables; with swallow a failing table
  // does not stop the others, else the first failure is raised.
  template <typename Hook>
  void ForEachTable(Hook hook, bool swallow);
  void SaveCursorStates();
  void RestoreCursorStates();
  // Releases every entry's locks; raises 10825 at the first refusal.
  void UnlockEntries();
  // Rollback steps without raising: the first error is returned.
  std::exception_ptr RollbackQuietly();

  TQBXBaseSession& session_;                         // borrowed
  std::int32_t session_id_;
  TQBXDatabaseData& database_;                       // borrowed
  std::vector<std::unique_ptr<TQBXTableLockEntry>> entries_;  // one per registered table
  std::set<std::string> met_tables_;                 // upper-case names of tables met
  bool finished_ = false;                            // committed or rolled back
};

}  // namespace qbx
