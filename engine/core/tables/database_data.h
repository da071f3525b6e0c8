// TQBXDatabaseData: the engine's object for one open database (the memory
// database, the temporary database, each open database file), shared by
// every session of the process that uses it. It keeps the connected
// sessions, the open table objects, the object-ID sequence and the page
// manager; the storage engines override its virtual operations.
//
// DatabaseDataList is the process-wide list of every database object.
//
// Thread safety: the critical section (Lock/Unlock, re-entrant) guards the
// session and table lists. Lock order: DatabaseDataList's lock, then a
// database object's lock, then a table object's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/cursor/crypto_info.h"
#include "engine/core/schema/sequence_defs.h"
#include "engine/core/tables/table_lock_entry.h"

namespace qbx {

class TQBXBaseSession;
class TQBXCursor;
class TQBXPageManager;
class TQBXTableData;

class TQBXDatabaseData {
 public:
  // Not in DatabaseDataList; whoever makes the object adds it.
  explicit TQBXDatabaseData(std::string name);
  // Frees every open table object and leaves DatabaseDataList.
  virtual ~TQBXDatabaseData();
  TQBXDatabaseData(const TQBXDatabaseData&) = delete;
  TQBXDatabaseData& operator=(const TQBXDatabaseData&) = delete;

  // --- virtual operations ----------------------------------------------------
  virtual void ConnectSession(TQBXBaseSession& session);
  virtual void DisconnectSession(TQBXBaseSession& session);
  // Frees the object when no session is connected.
  virtual void ReleaseIfUnused() {}
  // Appends the names of the database's tables (base: the open ones).
  virtual void GetTableNames(std::vector<std::string>& names);
  // Whether GetTableNames holds the name (without regard to case).
  virtual bool TableExists(const std::string& name);
  virtual void CreateDatabase() {}
  // A new table object for the cursor's table, added to the open list.
  virtual TQBXTableData* CreateTableData(TQBXCursor& cursor) = 0;
  // The open table object of the cursor's table name, or null.
  virtual TQBXTableData* FindTableData(const TQBXCursor& cursor);
  // FindTableData, else CreateTableData.
  virtual TQBXTableData* GetTableData(TQBXCursor& cursor);
  virtual void Flush() {}
  virtual double GetFormatVersion() { return 0; }
  virtual std::int64_t GetPageCount() { return 0; }
  virtual std::int64_t GetFreePageCount() { return 0; }
  virtual bool IsEncrypted() { return false; }
  virtual bool HasPassword() { return true; }
  // Whether crypto opens the database; may set crypto's cipher to the file's.
  virtual bool CheckPassword(TQBXCryptoInfo& /*crypto*/) { return true; }
  virtual void AppendDatabaseToFile(const std::string& /*host_file_name*/,
                                    const std::string& /*target_file_name*/) {}
  virtual void RemoveDatabaseFromFile() {}
  virtual bool IsDatabaseFile() { return false; }
  // Appends one entry per table the session holds a lock on.
  virtual void GetSessionTableLocks(std::int32_t /*session*/,
                                    std::vector<TQBXTableLockEntry>& /*locks*/) {}
  // Takes a table lock of a TQBXTableLockMode; false when refused.
  virtual bool LockTable(const std::string& /*table_name*/, std::int32_t /*session*/,
                         std::uint8_t /*mode*/, TQBXTableLockEntry& /*entry*/) {
    return true;
  }
  // Releases the session's locks that the entry records; false when refused.
  virtual bool UnlockTable(const std::string& /*table_name*/, std::int32_t /*session*/,
                           TQBXTableLockEntry& /*entry*/) {
    return true;
  }
  virtual void RemoveSessionLocks(std::int32_t /*session*/) {}
  // The page manager's commit, rollback and flush of a session's pages. The
  // engines forward them to their page manager, which lives in the storage
  // layer; a database without pages does nothing.
  virtual void CommitSessionPages(std::int32_t session) = 0;
  virtual void RollbackSessionPages(std::int32_t session) = 0;
  virtual void FlushPages() = 0;
  // A commit that survives a power cut once it returns; an engine whose
  // commit can order its writes for that overrides it.
  virtual void CommitAndFlushSessionPages(std::int32_t session) {
    CommitSessionPages(session);
    FlushPages();
  }

  // --- non-virtual operations ----------------------------------------------
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  // The object-ID sequence's next value. Raises ERangeError beyond int32.
  std::int32_t GetNextObjectID();
  // The sequence's current value (the last one handed out).
  std::int64_t CurrentObjectIDValue();
  // Raises the sequence's current value to value when it is lower (a table
  // image carries the value its ObjectIDs were drawn up to).
  void RaiseObjectIDValue(std::int64_t value);
  // Takes ownership of a new table object and lists it as open.
  TQBXTableData& AddTableData(std::unique_ptr<TQBXTableData> table);
  // Unlists and frees a table object (deleted table, temporary table whose
  // last cursor closed). Unknown objects are ignored.
  void FreeTableData(TQBXTableData* table);
  // Open table object of that name (without regard to case), or null.
  TQBXTableData* FindTableByName(const std::string& name);
  // A snapshot of the open table objects, taken under the lock.
  std::vector<TQBXTableData*> OpenTables();
  // A snapshot of the connected sessions, taken under the lock.
  std::vector<TQBXBaseSession*> ConnectedSessions();

  const std::string& DatabaseName() const { return name_; }
  TQBXPageManager* PageManager() const { return page_manager_; }
  void SetPageManager(TQBXPageManager* manager) { page_manager_ = manager; }

 private:
  std::recursive_mutex lock_;                      // guards the two lists
  std::string name_;                               // "MEMORY" for the memory database
  std::vector<TQBXBaseSession*> sessions_;         // borrowed
  std::vector<std::unique_ptr<TQBXTableData>> tables_;  // owned, open table objects
  std::unique_ptr<TQBXSequenceDef> object_ids_;    // the object-ID sequence
  TQBXPageManager* page_manager_ = nullptr;        // set by the engine; borrowed
};

// The process-wide list of database objects. Every operation locks it.
class TQBXDatabaseDataList {
 public:
  TQBXDatabaseDataList() = default;
  TQBXDatabaseDataList(const TQBXDatabaseDataList&) = delete;
  TQBXDatabaseDataList& operator=(const TQBXDatabaseDataList&) = delete;

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  void Add(TQBXDatabaseData* database);
  // Removing an object not in the list does nothing.
  void Remove(TQBXDatabaseData* database);
  bool Contains(const TQBXDatabaseData* database);
  // The first object of that database name (without regard to case), or null.
  TQBXDatabaseData* FindByName(const std::string& name);
  // A snapshot of the list.
  std::vector<TQBXDatabaseData*> Items();

 private:
  std::recursive_mutex lock_;               // guards items_
  std::vector<TQBXDatabaseData*> items_;    // borrowed; engine shutdown frees them
};

// The process's one list; it lives until the process ends.
TQBXDatabaseDataList& DatabaseDataList();

}  // namespace qbx
