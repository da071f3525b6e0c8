// TQBXSession: a session component groups database components. A dataset
// names a session and a database; the session finds the database component
// of that name (or makes a temporary one), opens it and counts its users.
// Every database component not owned by another session belongs to the
// default session "Default".
//
// Thread safety: components are used by the thread that owns them; the
// process-wide session lock (TQBXSessionList) is held while a session
// starts or stops and while a database opens or is created.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset_base/component.h"

namespace qbx {

class TQBXDatabase;
class TQBXSessionList;

class TQBXSession : public host::TComponent {
 public:
  using TNotifyEvent = std::function<void(TQBXSession& sender)>;

  // A session for owner (null: none). REQUIRES: a session with an owner is
  // inserted into that owner by the caller (owner.MakeOwned<TQBXSession>(&owner)).
  // Raises host DatabaseError when owner already has a session with
  // AutoSessionName. The session joins the session list, inactive.
  explicit TQBXSession(host::TComponent* owner = nullptr);
  // Stops the session (closing its databases, freeing the temporary ones),
  // hands its other databases to the default session and leaves the list.
  ~TQBXSession() override;

  // --- published properties -----------------------------------------------
  bool Active() const { return started_; }
  // Starts or stops the session; while loading only remembered.
  void SetActive(bool active);
  bool AutoSessionName() const { return auto_session_name_; }
  void SetAutoSessionName(bool value);
  bool KeepConnections() const { return keep_connections_; }
  void SetKeepConnections(bool keep) { keep_connections_ = keep; }
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(const std::string& name);
  TNotifyEvent OnStartup;

  // --- databases -----------------------------------------------------------
  // The open database component of that name, made (temporary) when the
  // session has none; each success counts one user (RefCount). Null when
  // there is nothing to open: its file does not exist, or a local component
  // other than "MEMORY" / "TEMP" names no file. Any other failure to open
  // (a busy or damaged file, a refused network database) is raised as it
  // came, after a component made here was freed again.
  TQBXDatabase* OpenDatabase(const std::string& database_name, host::TComponent* owner = nullptr);
  // Releases one user; closes (or frees, when temporary) the database when
  // it has no user left and KeepConnection is off.
  void CloseDatabase(TQBXDatabase& database);
  // The first database component of that name (case-insensitive); an
  // unnamed one counts only when temporary.
  TQBXDatabase* FindDatabase(const std::string& name) const;
  // With an owner: its shared-handle component of that name first; else FindDatabase.
  TQBXDatabase* FindDatabaseFor(const std::string& name, const host::TComponent* owner) const;
  // A connected shared-handle component of that name, or null.
  TQBXDatabase* FindSharedHandle(const std::string& name) const;
  void AddDatabase(TQBXDatabase& database);
  void RemoveDatabase(TQBXDatabase& database);
  int DatabaseCount() const { return static_cast<int>(databases_.size()); }
  TQBXDatabase* Databases(int index) const { return databases_[index]; }

  // Takes the process-wide session lock (nestable) and starts the session
  // when inactive; a failed start releases the lock and passes on.
  void LockSession();
  void UnlockSession();
  // Raises host DatabaseError "Cannot perform this operation on an active session".
  void CheckInactive() const;
  bool IsDefault() const { return is_default_; }

  // --- host overrides --------------------------------------------------------
  void Loaded() override;
  void SetName(const std::string& name) override;

 protected:
  void Notification(host::TComponent* component, host::TOperation operation) override;

 private:
  friend class TQBXSessionList;

  TQBXSession(host::TComponent* owner, TQBXSessionList& list);

  void StartSession(bool start);
  // Frees the database components this session owns (temporary or made
  // with it as owner) while the session is still whole.
  void FreeOwnedDatabases();
  // Raises when another session of owner stands in the way of an
  // automatic name (enabling: any other session at all).
  void ValidateAutoSession(const host::TComponent* owner, bool enabling) const;
  void UpdateAutoSessionName();
  // Hands this session's name to the datasets and databases of its owner.
  void UpdateSessionNames();

  TQBXSessionList& list_;                 // the process's list; outlives the session
  std::vector<TQBXDatabase*> databases_;  // its database components; temporary ones it owns
  bool is_default_ = false;               // the first session of the list
  bool started_ = false;                  // Active
  bool streamed_active_ = false;          // Active as read while loading
  bool auto_session_name_ = false;
  bool keep_connections_ = true;
  bool updating_auto_name_ = false;       // the session writes its own name
  std::int32_t auto_session_number_ = -1;  // number held in the list; -1 none
  std::int32_t lock_count_ = 0;           // LockSession nesting depth
  std::string session_name_;
};

// Holds a session's LockSession (starting it when inactive) for the span
// of a scope.
class TQBXSessionUse {
 public:
  explicit TQBXSessionUse(TQBXSession& session) : session_(session) { session_.LockSession(); }
  ~TQBXSessionUse() { session_.UnlockSession(); }
  TQBXSessionUse(const TQBXSessionUse&) = delete;
  TQBXSessionUse& operator=(const TQBXSessionUse&) = delete;

 private:
  TQBXSession& session_;  // borrowed; outlives the scope
};

}  // namespace qbx
