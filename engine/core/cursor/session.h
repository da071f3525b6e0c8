// The abstract session: one connection of a client to one database.
//
// Thread safety: a session is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/cursor/crypto_info.h"

namespace qbx {

class TQBXDatabaseData;
class TQBXStream;
class TQBXTransaction;

// A named object a session keeps (compared case-sensitively).
class TQBXSessionNamedObject {
 public:
  explicit TQBXSessionNamedObject(std::string name) : Name(std::move(name)) {}
  TQBXSessionNamedObject(const TQBXSessionNamedObject&) = delete;
  TQBXSessionNamedObject& operator=(const TQBXSessionNamedObject&) = delete;
  virtual ~TQBXSessionNamedObject() = default;

  std::string Name;
};

// The session's last value of the sequence called Name.
class TQBXSessionNamedObjectSequenceValue : public TQBXSessionNamedObject {
 public:
  using TQBXSessionNamedObject::TQBXSessionNamedObject;

  std::int64_t Value = 0;
};

class TQBXBaseSession {
 public:
  TQBXBaseSession() = default;
  TQBXBaseSession(const TQBXBaseSession&) = delete;
  TQBXBaseSession& operator=(const TQBXBaseSession&) = delete;
  // Wipes the crypto settings. Derived classes disconnect in their own
  // destructor (SetConnected(false)), since this one cannot reach them.
  virtual ~TQBXBaseSession();

  // --- the 25 operations, in slot order ----------------------------------
  virtual bool GetConnected() = 0;
  virtual void SetConnected(bool connected) = 0;
  // Base raises 10888.
  virtual void CreateDatabase();
  // Base raises 10889.
  virtual void ReservedOperation3();
  // Base raises 10890.
  virtual void ReservedOperation4(const std::string& name);
  virtual void FlushBuffers() = 0;
  virtual double GetFormatVersion() = 0;
  virtual std::int64_t GetPageCount() = 0;
  virtual std::int64_t GetFreePageCount() = 0;
  virtual bool IsEncrypted() = 0;
  virtual bool HasPassword() = 0;
  virtual bool CheckPassword() = 0;
  virtual bool DatabaseFileExists() = 0;
  virtual void GetTableNames(std::vector<std::string>& names) = 0;
  virtual bool TableExists(const std::string& name) = 0;
  virtual void AppendDatabaseToFile(const std::string& host_file_name,
                                    const std::string& target_file_name) = 0;
  virtual void RemoveDatabaseFromFile() = 0;
  virtual bool IsDatabaseFile() = 0;
  virtual bool InTransaction() = 0;
  virtual void StartTransaction() = 0;
  virtual void Commit(bool flush) = 0;
  virtual void Rollback() = 0;
  // Hands a received network command to the session. Base: returns this session.
  virtual TQBXBaseSession* ReceiveCommand(TQBXStream& command);
  // Base: nothing.
  virtual void ResetConnection() {}
  // Base: nothing.
  virtual void ReleaseSessionLocks() {}
  // The database object the session is connected to; local cursors find
  // their tables there. Base: none.
  virtual TQBXDatabaseData* GetDatabaseData() { return nullptr; }
  // The session's open transaction, or none. The tables the session uses
  // register with it and lock through it before their first change. Base:
  // none.
  virtual TQBXTransaction* Transaction() { return nullptr; }

  // The first named object called name (case-sensitive), or null.
  TQBXSessionNamedObject* FindNamedObject(std::string_view name) const;
  // Stores value as the session's last value of the sequence called name.
  void SetSequenceValue(const std::string& name, std::int64_t value);

  std::vector<std::unique_ptr<TQBXSessionNamedObject>> NamedObjects;
  std::string DatabaseName;
  std::string DatabaseFileName;
  std::int32_t SessionID = -1;  // -1 until a database object registers the session
  bool ReadOnly = false;
  bool Exclusive = false;
  std::int32_t MaxSessionCount = 0;
  std::int32_t PageSize = 0;
  std::int32_t ExtentPageCount = 0;
  std::int32_t RandomSearchRetryCount = 0;
  std::int32_t RetryCount = 0;  // lock attempts
  std::int32_t Delay = 0;       // ms after a refused attempt
  TQBXCryptoInfo CryptoInfo;
};

}  // namespace qbx
