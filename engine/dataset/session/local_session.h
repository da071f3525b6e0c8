// TQBXLocalSession: the session of a database that lives in this process.
// Connecting finds or makes the database's one object in the process-wide
// registry and joins it; local cursors reach their tables through it.
//
// "MEMORY" and "TEMP" as the database name choose the process's in-memory
// and temporary databases; any other name connects to the file
// DatabaseFileName, found in the registry by the file's identity.
//
// Thread safety: a session is used by one thread at a time and has no lock
// of its own. The registry lock is taken first, then the database object's
// own locks inside it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/session.h"

namespace qbx {

class TQBXDiskDatabaseData;
class TQBXTransaction;

class TQBXLocalSession : public TQBXBaseSession {
 public:
  static constexpr const char* kMemoryDatabaseName = "MEMORY";
  static constexpr const char* kTemporaryDatabaseName = "TEMP";

  // Not connected, SessionID -1, no transaction.
  TQBXLocalSession() = default;
  // Disconnects (rolling back an open transaction); failures are dropped.
  ~TQBXLocalSession() override;

  bool GetConnected() override { return database_data_ != nullptr; }
  // On: joins the registry entry of the database, opening the file for the
  // first session. Off: rolls back, leaves, and frees a disk entry nobody
  // uses. A failed connect leaves the session off and the registry as it was.
  void SetConnected(bool connected) override;
  // Creates the database file from the session's settings. Raises 20092
  // when the database is open in this process (or is "MEMORY" / "TEMP");
  // the session stays off either way.
  void CreateDatabase() override;
  void ReservedOperation3() override {}
  void ReservedOperation4(const std::string& /*name*/) override {}
  // Raises 11235 when not connected.
  void FlushBuffers() override;
  double GetFormatVersion() override;
  std::int64_t GetPageCount() override;
  std::int64_t GetFreePageCount() override;
  bool IsEncrypted() override;
  bool HasPassword() override;
  // Whether CryptoInfo opens the file (true for a file without encryption).
  bool CheckPassword() override;
  // Whether the file DatabaseFileName exists; touches nothing else.
  bool DatabaseFileExists() override;
  // The database's table names; what stops the database answering is raised.
  void GetTableNames(std::vector<std::string>& names) override;
  // Whether the table exists; what stops the database answering (a busy
  // file, a missing one) is raised, never taken for "no table".
  bool TableExists(const std::string& name) override;
  void AppendDatabaseToFile(const std::string& host_file_name,
                            const std::string& target_file_name) override;
  void RemoveDatabaseFromFile() override;
  bool IsDatabaseFile() override;
  bool InTransaction() override { return transaction_ != nullptr; }
  TQBXTransaction* Transaction() override { return transaction_.get(); }
  // Raises 10813 when not connected, 10814 with a transaction open, 10831
  // on a database that is not a disk file.
  void StartTransaction() override;
  // Raises 10815 when not connected, 10816 without a transaction. The
  // transaction ends whether the commit succeeds or fails (a failed commit
  // has rolled back), so later writes take their locks again.
  void Commit(bool flush) override;
  // Raises 10817 when not connected, 10818 without a transaction.
  void Rollback() override;
  // Drops every table and record lock of the session; nothing when off.
  void ReleaseSessionLocks() override;
  TQBXDatabaseData* GetDatabaseData() override { return database_data_; }

 private:
  // The registry entry this session's settings name, or null.
  // REQUIRES: the registry lock is held.
  TQBXDatabaseData* FindDatabaseData();
  // A new, closed disk database of DatabaseFileName, added to the registry;
  // it leaves the registry when freed.
  std::unique_ptr<TQBXDiskDatabaseData> CreateDiskDatabaseData();
  // The entry of this session's database, a new disk one when none.
  // REQUIRES: the registry lock is held.
  TQBXDatabaseData* FindOrCreateDatabaseData();
  // Runs ask on the connected database, else on the registry entry of the
  // file, else on a disk entry made for the one question and freed after.
  template <typename Ask>
  auto AskDatabase(Ask ask);
  void Disconnect();
  // The database's name for messages ("MEMORY", "TEMP" or the file name).
  std::string DatabaseDataName() const;

  TQBXDatabaseData* database_data_ = nullptr;      // registry entry; null when off
  std::unique_ptr<TQBXTransaction> transaction_;  // the open transaction, if any
};

}  // namespace qbx
