// TQBXDatabase: the component through which an application names and opens
// one database. It belongs to one session component; while connected it
// owns a session object (a TQBXLocalSession for a database of this process)
// that it hands the file name, the open flags, the lock parameters, the
// options and the encryption settings. Datasets find it by DatabaseName
// through their session and attach while open. It also carries the record
// and SQL events that datasets and queries fire.
//
// Only local databases are built: with LocalDatabase false, Open and
// CreateDatabase raise EQBXException 20003, and the network-only events
// (messages, errors, server shutdown, lost connection) are held, never fired.
//
// Thread safety: used by the thread that owns the components; Open and
// CreateDatabase run under the process-wide session lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/components/record_events.h"
#include "engine/dataset/connection_params.h"
#include "engine/dataset/crypto_params.h"
#include "engine/dataset/lock_params.h"
#include "engine/dataset/options_params.h"
#include "dataset_base/component.h"
#include "dataset_base/stream.h"

namespace qbx {

class TQBXAttachedDataSet;
class TQBXBaseSession;
class TQBXSession;

class TQBXDatabase : public host::TComponent {
 public:
  static constexpr const char* kDefaultNamePrefix = "QuillbaseDB_";
  // Database names that choose the process's in-memory and temporary databases.
  static constexpr const char* kMemoryDatabaseName = "MEMORY";
  static constexpr const char* kTemporaryDatabaseName = "TEMP";
  // What FormatVersion reads while not connected.
  static constexpr double kEngineFormatVersion = 4.2;

  using TNotifyEvent = std::function<void(TQBXDatabase& sender)>;
  using TReceiveTextMessage = std::function<void(TQBXDatabase& sender, const std::string& text)>;
  using TReceiveBinaryMessage =
      std::function<void(TQBXDatabase& sender, const void* buffer, std::int32_t size)>;
  using TReceiveStreamMessage = std::function<void(TQBXDatabase& sender, host::TStream& stream)>;
  using TErrorEvent = std::function<void(TQBXDatabase& sender, std::int32_t error_code,
                                         std::int32_t native_error, const std::string& message)>;

  // A database of owner's session when owner is a TQBXSession, else of the
  // default session; named kDefaultNamePrefix and a random number.
  // REQUIRES: a component with an owner is inserted into that owner by the
  // caller (owner.MakeOwned<TQBXDatabase>(&owner)).
  explicit TQBXDatabase(host::TComponent* owner = nullptr);
  // Closes (closing the attached datasets) and leaves its session.
  ~TQBXDatabase() override;

  // --- connecting ----------------------------------------------------------
  // Connects; nothing when connected. Raises host DatabaseError "Database
  // name missing" for an unnamed, non-temporary component, EQBXException
  // 20002 for an unknown SessionName, and whatever stops the session object
  // connecting (missing file, file in use, format); the component then
  // stays closed.
  void Open();
  // Closes the attached datasets, then disconnects; nothing when closed.
  void Close();
  bool Connected() const { return handle_ != nullptr; }
  // Open or Close; while loading only remembered.
  void SetConnected(bool connected);
  // Creates the database file from the settings; leaves the component
  // closed. Raises "Cannot perform this operation on an open database"
  // when connected, and what the creation raises (20092 file in use).
  void CreateDatabase();
  // Whether the table exists, opening and closing again a closed database;
  // false when it cannot be opened. What stops an open database answering
  // (a busy file, a damaged list) is raised, never taken for "no table".
  bool TableExists(const std::string& table_name);
  // Whether the file DatabaseFileName exists (asked of a session object
  // made for the question when closed).
  bool DatabaseFileExists();

  // --- transactions (raise "Database is not opened" when closed) ----------------
  bool InTransaction();
  void StartTransaction();
  // flush: write the file's buffers to disk after the commit.
  void Commit(bool flush);
  void Rollback();

  // --- attached datasets -------------------------------------------------------
  int GetDataSetCount() const { return static_cast<int>(datasets_.size()); }
  TQBXAttachedDataSet* GetDataSet(int index) const { return datasets_[index]; }
  // Appends a dataset that opened on this database (its attach step).
  void AttachDataSet(TQBXAttachedDataSet& dataset);
  // Removes it (its detach step); unknown datasets are ignored.
  void DetachDataSet(TQBXAttachedDataSet& dataset);
  // Disconnects the attached datasets, last first, until none is left.
  void CloseDataSets();

  // --- record and SQL events ------------------------------------------------------
  // Abort starts false; the handler, when assigned, may set it.
  void DoBeforeInsertRecord(TQBXDataSet& sender, const std::string& table_name,
                            const TQBXArrayOfTQBXVariant& values, bool& abort);
  void DoBeforeUpdateRecord(TQBXDataSet& sender, const std::string& table_name,
                            const TQBXArrayOfTQBXVariant& old_values,
                            const TQBXArrayOfTQBXVariant& new_values, bool& abort);
  void DoBeforeDeleteRecord(TQBXDataSet& sender, const std::string& table_name,
                            const TQBXArrayOfTQBXVariant& values, bool& abort);
  void DoBeforeExecuteSQL(TQBXQuery& sender, bool& abort);
  void DoAfterInsertRecord(TQBXDataSet& sender, const std::string& table_name,
                           const TQBXArrayOfTQBXVariant& values);
  void DoAfterUpdateRecord(TQBXDataSet& sender, const std::string& table_name,
                           const TQBXArrayOfTQBXVariant& old_values,
                           const TQBXArrayOfTQBXVariant& new_values);
  void DoAfterDeleteRecord(TQBXDataSet& sender, const std::string& table_name,
                           const TQBXArrayOfTQBXVariant& values);
  void DoAfterExecuteSQL(TQBXQuery& sender);

  // --- checks --------------------------------------------------------------------
  // Raises host DatabaseError "Database is not opened" when closed.
  void CheckActive() const;
  // Raises "Cannot perform this operation on an open database" when connected.
  void CheckNotConnected() const;
  // As CheckNotConnected, but at design time closes instead.
  void CheckInactive();
  // Raises "Database name missing" for an unnamed, non-temporary component.
  void CheckDatabaseName() const;

  // --- session binding ---------------------------------------------------------------
  // Moves the component to the session SessionName names (empty: the
  // default); required: an unknown name raises 20002 and the session is
  // started; otherwise an unknown name leaves it where it is.
  enum class SessionBinding { kIfKnown, kRequired };
  void BindToSession(SessionBinding binding);
  // The session component it belongs to. REQUIRES: the engine was not shut
  // down (a database outliving the default session belongs to none).
  TQBXSession& Session() const { return *session_; }
  // The session object while connected (owned, or borrowed from a
  // HandleShared twin); null while closed.
  TQBXBaseSession* Handle() const { return handle_; }

  // --- published properties ------------------------------------------------------------
  // The open file's format version; kEngineFormatVersion while closed.
  double FormatVersion();
  bool LocalDatabase() const { return local_database_; }
  void SetLocalDatabase(bool local) { local_database_ = local; }
  const std::string& DatabaseFileName() const { return database_file_name_; }
  // Disconnects first when the name changes.
  void SetDatabaseFileName(const std::string& file_name);
  const std::string& DatabaseName() const { return database_name_; }
  // Raises "Cannot perform this operation on an open database" when
  // connected or when another component of the session has the name
  // (a temporary one nobody uses is freed instead).
  void SetDatabaseName(const std::string& name);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive) { exclusive_ = exclusive; }
  bool ReadOnly() const { return read_only_; }
  // Takes effect at the next Open.
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool HandleShared() const { return handle_shared_; }
  void SetHandleShared(bool shared) { handle_shared_ = shared; }
  bool KeepConnection() const { return keep_connection_; }
  // Turning it off with no user left closes the database.
  void SetKeepConnection(bool keep);
  const std::string& SessionName() const { return session_name_; }
  // Raises when connected; binds to the named session when known.
  void SetSessionName(const std::string& name);

  TQBXBackupParamsEditor& BackupParams() { return *backup_params_; }
  TQBXConnectionParamsEditor& ConnectionParams() { return *connection_params_; }
  TQBXLockParamsEditor& LockParams() { return *lock_params_; }
  TQBXOptionsEditor& Options() { return *options_; }
  TQBXCryptoParamsEditor& CryptoParams() { return *crypto_params_; }

  // --- state the session component keeps ------------------------------------------------
  // Made by a session for a dataset and freed by it when no longer used.
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool temporary) { temporary_ = temporary; }
  // Datasets that opened the database through the session and still use it.
  std::int32_t RefCount() const { return ref_count_; }
  void SetRefCount(std::int32_t count) { ref_count_ = count; }

  // --- events ------------------------------------------------------------------------------
  TReceiveTextMessage OnReceiveTextMessage;
  TReceiveBinaryMessage OnReceiveBinaryMessage;
  TReceiveStreamMessage OnReceiveStreamMessage;
  TErrorEvent OnError;
  TQBXBeforeInsertRecord BeforeInsertRecord;
  TQBXBeforeUpdateRecord BeforeUpdateRecord;
  TQBXBeforeDeleteRecord BeforeDeleteRecord;
  TQBXBeforeExecuteSQL BeforeExecuteSQL;
  TQBXAfterInsertRecord AfterInsertRecord;
  TQBXAfterUpdateRecord AfterUpdateRecord;
  TQBXAfterDeleteRecord AfterDeleteRecord;
  TQBXAfterExecuteSQL AfterExecuteSQL;
  TNotifyEvent AfterConnect;
  TNotifyEvent BeforeConnect;
  TNotifyEvent AfterDisconnect;
  TNotifyEvent BeforeDisconnect;
  TNotifyEvent AfterServerShutdown;
  TNotifyEvent BeforeServerShutdown;
  TNotifyEvent AfterConnectionLost;
  TNotifyEvent BeforeConnectionLost;

  // --- host overrides ------------------------------------------------------------------------
  void Loaded() override;

 private:
  friend class TQBXSession;

  // Frees another component of the session with that name when it is a
  // temporary one nobody uses; raises when it is any other.
  void CheckDuplicateName(const std::string& name);
  // A new session object carrying this component's settings. Raises
  // EQBXException 20003 for a network database.
  std::unique_ptr<TQBXBaseSession> MakeSessionObject() const;
  // Switches an owned session object off and frees it; a borrowed one is
  // only dropped.
  void FreeSessionObject();
  // Closes the components of the session that borrow this one's session object.
  void CloseBorrowers();
  // The session component is going away: close and move to the default
  // session (or to none when the default itself goes).
  void SessionFreed(TQBXSession& session);
  bool IsDesigning() const;

  TQBXBaseSession* handle_ = nullptr;              // the session object; null when closed
  std::unique_ptr<TQBXBaseSession> owned_handle_;  // handle_ when not borrowed
  TQBXSession* session_ = nullptr;                 // its session component; borrowed
  std::vector<TQBXAttachedDataSet*> datasets_;     // attached datasets, in attach order
  bool temporary_ = false;
  std::int32_t ref_count_ = 0;
  bool streamed_connected_ = false;                // Connected as read while loading
  bool closing_ = false;                           // Close is running (datasets detach)
  bool destroying_ = false;                        // the destructor is running
  bool local_database_ = true;
  bool exclusive_ = false;
  bool read_only_ = false;
  bool handle_shared_ = false;
  bool keep_connection_ = true;
  std::string database_file_name_;
  std::string database_name_;
  std::string session_name_;
  std::unique_ptr<TQBXBackupParamsEditor> backup_params_;
  std::unique_ptr<TQBXLockParamsEditor> lock_params_;
  std::unique_ptr<TQBXOptionsEditor> options_;
  std::unique_ptr<TQBXCryptoParamsEditor> crypto_params_;
  std::unique_ptr<TQBXConnectionParamsEditor> connection_params_;
};

}  // namespace qbx
