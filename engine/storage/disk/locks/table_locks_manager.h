// TQBXTableLocksManager: every table and record lock the sessions of this
// process hold on one database file. A request is decided first against the
// process's other sessions on the same table (table_lock_counters.h), then,
// unless the file is open exclusively, against the sessions of other
// processes through the table's locks file. One call is one attempt; the
// callers repeat attempts with the lock parameters.
//
// Each session remembers which of its lock types it took in the locks file,
// so a release gives back exactly the bytes this process took: a type taken
// while the session held X lives in the counters only, and one taken before
// X keeps its byte.
//
// Thread safety: cs_ (re-entrant) guards items_ and everything in them; the
// locks-file work runs inside it, so a wait inside a locks-file attempt holds
// the manager for that time. Lock order: the table's critical section, then
// cs_, then the locks file's file lock and bytes, then the page manager's.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/base/record_id.h"
#include "engine/core/tables/table_lock_entry.h"
#include "engine/storage/disk/files/table_list_record.h"
#include "engine/storage/disk/locks/table_locks_file.h"

namespace qbx {

// How UnlockTable lowers a counter.
enum class TQBXLockRelease {
  kCounted,  // by the transaction counters' value, or by one without them
  kAll,      // to zero
};

// The record locks the sessions other than one hold on a table.
struct TQBXForeignRecordLocks {
  bool all = false;  // the locks file stayed locked (X elsewhere): every record counts as held
  std::vector<TQBXRecordID> records;

  bool None() const { return !all && records.empty(); }
  bool Holds(const TQBXRecordID& record) const;
};

class TQBXTableLocksManager {
 public:
  // The exclusive flag is taken from the page manager now.
  TQBXTableLocksManager(TQBXDiskPageManager& pages, const TQBXLockParams& params,
                        const TQBXLocksFileSpins& spins = {});
  // Frees every item; never throws (see Close).
  ~TQBXTableLocksManager();
  TQBXTableLocksManager(const TQBXTableLocksManager&) = delete;
  TQBXTableLocksManager& operator=(const TQBXTableLocksManager&) = delete;

  // Frees every item; raises 10811 when any was left.
  void Close();

  // One attempt at a table lock of type 0, 1, 2, 3 or 5 for the session;
  // record names the table's locks file. Adds one to the session's counter
  // and to counters (may be null) when granted. After an in-process conflict
  // sleeps Delay before answering false. Raises 10746 for another type.
  bool TryLockTable(std::int32_t attempt, const TQBXTableListRecord& record, std::string_view name,
                    std::int32_t session, std::uint8_t type, TQBXTableLockEntry* counters);
  // TryLockTable for IS at a table's open whose read begins at once, asking
  // the locks file for S in the same question: shared tells whether S was
  // taken and counted too, as a TryLockTable for S would have left it. S
  // goes along only where both types would ask the file (the session holds
  // neither, nor X, and the file is not open exclusively) and no other
  // session of the process holds what S conflicts with; it never waits and
  // its refusal costs IS nothing.
  bool TryLockTableForRead(std::int32_t attempt, const TQBXTableListRecord& record,
                           std::string_view name, std::int32_t session, bool& shared);
  // One attempt at the question whether the session would get a table lock
  // of type 0 to 3 now, decided as TryLockTable decides but taking nothing:
  // for a lock that would be released at once, it costs no byte to take and
  // give back. Sleeps Delay after an in-process conflict, as TryLockTable.
  bool CanLockTable(std::int32_t attempt, const TQBXTableListRecord& record, std::string_view name,
                    std::int32_t session, std::uint8_t type);
  // Releases the type by counters' amount (one without them) or wholly.
  // Raises 10754/10755 when the session holds nothing on the table, 10757
  // when it holds fewer than it releases.
  bool UnlockTable(std::string_view name, std::int32_t session, std::uint8_t type,
                   TQBXTableLockEntry* counters, TQBXLockRelease release);
  // Releases S, IRW, RW, IS, X in that order while the session holds
  // anything on the table; wholly when counters is null. Answers true.
  bool ReleaseTableLocks(std::string_view name, std::int32_t session, TQBXTableLockEntry* counters);

  // One attempt at the session's one record lock on the table. Raises
  // 10765/10766 when the session holds no table lock there, 10767 when it
  // already holds a record lock there.
  bool LockRecord(std::string_view name, std::int32_t session, const TQBXRecordID& record);
  // One attempt at CanLockTable's question for type (0 to 3) and, when the
  // table is free, at LockRecord, asking the locks file once for both: an
  // edit's question and record lock. False takes nothing, also where
  // LockRecord would raise: the caller then asks and locks apart.
  bool LockRecordIfTableFree(std::string_view name, std::int32_t session, std::uint8_t type,
                             const TQBXRecordID& record);
  // One attempt at a table lock of type (0 to 3) together with the
  // session's record lock, asking the locks file once for both: a change
  // of one record. Counts as TryLockTable and LockRecord would. False
  // takes nothing, also where either would wait or raise (the session
  // holds X, the type's byte or a record lock already; another session of
  // the process is in the way): the caller then locks apart.
  bool LockTableAndRecord(const TQBXTableListRecord& record, std::string_view name,
                          std::int32_t session, std::uint8_t type, const TQBXRecordID& row);
  // False when the session holds no record lock there or the file refuses.
  // Raises 10768/10769 as LockRecord.
  bool UnlockRecord(std::string_view name, std::int32_t session, const TQBXRecordID& record);
  // Whether any session of any process holds the record (10770 when no
  // session of the process holds anything on the table).
  bool IsRecordLocked(std::string_view name, std::int32_t session, const TQBXRecordID& record);
  // Whether the session itself holds the record's lock; asks no file.
  bool HoldsRecordLock(std::string_view name, std::int32_t session, const TQBXRecordID& record);
  // The record locks all other sessions of any process hold on the table,
  // with one question to the locks file, as IsRecordLocked would answer for
  // each record: for a bulk change. Raises 10770 as IsRecordLocked.
  TQBXForeignRecordLocks RecordsLockedByOthers(std::string_view name, std::int32_t session);

  // Marks, or unmarks, that the session's commit waits for RW on the table
  // (in this process and in the locks file); nothing where the session
  // holds nothing there. Raises as the locks file.
  void MarkCommitWaiting(std::string_view name, std::int32_t session, bool waiting);
  // Whether another session of any process marked its commit on the table
  // as waiting.
  bool OtherCommitWaiting(std::string_view name, std::int32_t session);

  // Appends one entry per table the session holds anything on.
  void GetSessionTableLocks(std::int32_t session, std::vector<TQBXTableLockEntry>& locks);
  // Releases everything the session holds; failures do not stop the walk
  // and are raised together at the end (11570).
  void RemoveSessionLocks(std::int32_t session);

  // Tables with an item (tests and diagnostics).
  std::size_t TableItemCount() const;

 private:
  static constexpr int kLockTypeCount = 6;
  static constexpr std::size_t kSpareFileCount = 16;

  struct SessionLocks {
    std::int32_t session_id;
    TQBXTableLockEntry counters;           // counter group; the name is unused
    bool in_file[kLockTypeCount] = {};     // types (and 4: the record lock) taken in the file
    bool commit_waiting = false;           // MarkCommitWaiting's mark is set
    bool commit_waiting_in_file = false;   // and taken in the locks file
  };
  struct TableItem {
    std::string name;                                    // upper case
    std::int32_t locks_first_page = -1;                  // from the table-list record
    std::unique_ptr<TQBXTableLocksFile> locks_file;      // opened on first file use
    std::vector<std::unique_ptr<SessionLocks>> sessions;  // in order of first lock
  };

  // The first item with the name that, when session >= 0, has a record for
  // it; null when none.
  TableItem* FindTableItem(std::string_view upper_name, std::int32_t session) const;
  void FreeTableItem(TableItem* item);
  static SessionLocks* FindSessionLock(TableItem& item, std::int32_t session);
  static SessionLocks& FindOrAddSessionLock(TableItem& item, std::int32_t session);
  // Drops the session's record when it holds nothing, and the item with its
  // last record.
  void DropIfEmpty(TableItem& item, SessionLocks& locks);
  // The item's locks file, opened on first use; null while another process
  // holds the file lock beyond the wait.
  TQBXTableLocksFile* LocksFile(TableItem& item);
  // A locks file an item left behind, on that first page; null when none.
  std::unique_ptr<TQBXTableLocksFile> TakeSpareFile(std::int32_t first_page);
  // TryLockTable's attempt; with shared, TryLockTableForRead's.
  bool TryLock(std::int32_t attempt, const TQBXTableListRecord& record, std::string_view name,
               std::int32_t session, std::uint8_t type, TQBXTableLockEntry* counters,
               bool* shared);
  // Whether every other session of the process holding a lock on the table
  // leaves room for type.
  static bool OthersAllow(const TableItem& item, std::int32_t session, std::uint8_t type);
  // The table's item, made when the process holds nothing there yet (added
  // tells so), with the locks file's first page from the record; conflict
  // tells whether another session of the process holds a lock type cannot
  // live with.
  TableItem& ItemForRequest(const TQBXTableListRecord& record, std::string_view name,
                            std::int32_t session, std::uint8_t type, bool& added, bool& conflict);
  // One attempt under cs_: decide(item, added, no in-process conflict)
  // answers whether it is granted; after an in-process conflict the refusal
  // comes after Delay.
  template <typename Decide>
  bool Attempt(const TQBXTableListRecord& record, std::string_view name, std::int32_t session,
               std::uint8_t type, Decide decide);
  bool UnlockTableInFile(TableItem& item, std::int32_t session, std::uint8_t type);
  // The item of the table (raising no_item_code when no session of the
  // process holds anything there) and the session's record on it (raising
  // no_session_code when it has none).
  std::pair<TableItem*, SessionLocks*> SessionRecordOf(const std::string& upper_name,
                                                       std::int32_t session,
                                                       std::int32_t no_item_code,
                                                       std::int32_t no_session_code);
  static void NoteRecordLock(SessionLocks& locks, const TQBXRecordID& record, bool in_file);
  [[noreturn]] void RaiseNoItem(std::int32_t code) const;
  [[noreturn]] static void RaiseNoSession(std::int32_t code, std::int32_t session,
                                          std::string_view name);

  TQBXDiskPageManager& pages_;
  TQBXLockParams params_;
  TQBXLocksFileSpins spins_;
  bool exclusive_;                                 // no locks file is ever touched
  mutable std::recursive_mutex cs_;                // guards items_
  std::vector<std::unique_ptr<TableItem>> items_;  // one per table with locks
  // Locks files of freed items, newest last: a table locked again, as each
  // statement does, opens its file without reading the chain anew.
  std::vector<std::unique_ptr<TQBXTableLocksFile>> spare_files_;
};

}  // namespace qbx
