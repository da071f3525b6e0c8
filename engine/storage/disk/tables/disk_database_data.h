// TQBXDiskDatabaseData: the disk engine's object for one database file,
// shared by every session of the process that connects to the file. The
// first session opens the file, the last one closes it; while open the
// object owns the page manager, the system directory, the active sessions
// file, the table list and the table-locks manager, and the table objects
// (TQBXDiskTableData). Sessions of other processes reach the same file
// through its byte locks: the active sessions file numbers the sessions,
// the Tables lock guards the table list, the locks manager the tables.
//
// It also creates database files, answers questions about a file's header
// and copies a database after a host file.
//
// Thread safety: the object's critical section guards connecting,
// disconnecting and the table-list queries. Lock order: the process list's
// lock, this object's, a table object's, then the page manager's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/crypto_info.h"
#include "engine/core/tables/database_data.h"
#include "engine/storage/disk/lock_retry.h"
#include "engine/storage/disk/tables/session_change_units.h"

namespace qbx {

class TQBXActiveSessionsFile;
class TQBXDiskPageManager;
class TQBXSystemDirectory;
class TQBXTableListFile;
class TQBXTableLocksManager;

class TQBXDiskDatabaseData : public TQBXDatabaseData {
 public:
  static constexpr std::int32_t kMaxSessionLimit = 1000000;

  // Closed; the name is the database file's. crypto is the creator's
  // encryption settings (kept only for the life of the object).
  TQBXDiskDatabaseData(const std::string& file_name, const TQBXCryptoInfo& crypto,
                       TQBXSleepFunction sleep = SleepMilliseconds);
  // Closes a file still open (ignoring failures) and wipes the stored
  // encryption settings.
  ~TQBXDiskDatabaseData() override;

  // --- sessions ----------------------------------------------------------------
  // Opens the file for the first session; numbers the session (its slot in
  // the active sessions file, or the lowest free number when the file is
  // open exclusively) and gives it the file's settings. A session that
  // connects to a file opened by another must prove the same key. A failed
  // connect releases the slot it took and closes a file it opened.
  void ConnectSession(TQBXBaseSession& session) override;
  // Frees the session's slot; the last session closes the file.
  void DisconnectSession(TQBXBaseSession& session) override;
  // Deletes the object when no session is connected. Raises 10499 when the
  // file is still open then.
  void ReleaseIfUnused() override;

  // --- the file ------------------------------------------------------------------
  // Creates the file with the session's page size, extent size and session
  // slots, and its system files; the object is left closed. The base's
  // session-less overload stays reachable beside it.
  using TQBXDatabaseData::CreateDatabase;
  void CreateDatabase(TQBXBaseSession& session);
  bool IsOpen() const { return pages_ != nullptr; }
  void Flush() override;
  double GetFormatVersion() override;
  std::int64_t GetPageCount() override;
  std::int64_t GetFreePageCount() override;
  bool IsEncrypted() override;
  bool HasPassword() override;
  // Whether crypto opens the file; False when the file cannot be opened.
  // When the file is not open here, crypto takes the file's cipher
  // algorithm and mode (its key and password stay).
  bool CheckPassword(TQBXCryptoInfo& crypto) override;
  void AppendDatabaseToFile(const std::string& host_file_name,
                            const std::string& target_file_name) override;
  void RemoveDatabaseFromFile() override;
  bool IsDatabaseFile() override;

  // --- tables ---------------------------------------------------------------------
  // The table list's names, read under the Tables lock.
  void GetTableNames(std::vector<std::string>& names) override;
  bool TableExists(const std::string& name) override;
  TQBXTableData* CreateTableData(TQBXCursor& cursor) override;

  // --- table locks -----------------------------------------------------------------
  void GetSessionTableLocks(std::int32_t session, std::vector<TQBXTableLockEntry>& locks) override;
  // One table lock, RetryCount attempts with Delay after each failure;
  // false at once for a table the list does not hold. The entry's first S
  // is refused while another session holds IRW on the table; IRW asked
  // beside the entry's S is refused at once while another session's commit
  // waits for RW there (the two would wait for each other).
  bool LockTable(const std::string& table_name, std::int32_t session, std::uint8_t mode,
                 TQBXTableLockEntry& entry) override;
  bool UnlockTable(const std::string& table_name, std::int32_t session,
                   TQBXTableLockEntry& entry) override;
  void RemoveSessionLocks(std::int32_t session) override;

  void CommitSessionPages(std::int32_t session) override;
  void RollbackSessionPages(std::int32_t session) override;
  void FlushPages() override;
  void CommitAndFlushSessionPages(std::int32_t session) override;

  // --- what the table objects use ----------------------------------------------------
  TQBXDiskPageManager& Pages() const;
  TQBXTableListFile& TableList() const;
  TQBXTableLocksManager& LocksManager() const;
  const TQBXLockParams& LockParams() const { return lock_params_; }
  const TQBXSleepFunction& Sleep() const { return sleep_; }
  std::int32_t MaxSessionCount() const { return max_session_count_; }
  std::int32_t RandomSearchRetryCount() const { return random_search_retry_count_; }
  bool OpenedExclusively() const { return exclusive_; }
  const std::string& FileName() const { return DatabaseName(); }
  TQBXSessionChangeUnits& ChangeUnits() { return change_units_; }

 private:
  void OpenDatabase(TQBXBaseSession& session);
  // Frees the system files and the locks manager, drops temporary indexes,
  // closes the page manager. Raises what the locks manager reports (10811).
  void CloseDatabase(std::int32_t session);
  void CloseQuietly(std::int32_t session) noexcept;
  std::int32_t GetFreeSessionNumber();
  // Raises 10712 when the session's key differs from the one the file was
  // opened with.
  void CheckSessionKey(const TQBXBaseSession& session) const;
  // A page manager that opens the file read-only without the key check for
  // a header query; null when the file is open here already.
  std::unique_ptr<TQBXDiskPageManager> OpenForQuery();
  // The header query against the open file or a temporary open; absent
  // answers when the file cannot be opened.
  template <typename Answer>
  bool QueryHeader(Answer answer);

  TQBXLockParams lock_params_;
  TQBXSleepFunction sleep_;
  TQBXCryptoInfo crypto_;
  std::int32_t max_session_count_ = 0;
  std::int32_t page_size_ = 0;
  std::int32_t extent_page_count_ = 0;
  std::int32_t random_search_retry_count_ = 0;
  bool exclusive_ = false;
  std::unique_ptr<TQBXDiskPageManager> pages_;        // while open
  std::unique_ptr<TQBXSystemDirectory> directory_;    // while open
  std::unique_ptr<TQBXActiveSessionsFile> sessions_;  // while open
  std::unique_ptr<TQBXTableListFile> table_list_;     // while open
  std::unique_ptr<TQBXTableLocksManager> locks_;      // while open
  TQBXSessionChangeUnits change_units_;
};

}  // namespace qbx
