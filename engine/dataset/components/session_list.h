// TQBXSessionList: the session components of the process, in creation order
// (the first one added is the default session "Default"), the numbers taken
// by automatically named sessions, and the process-wide session lock.
//
// Thread safety: the list has its own lock, held for one list operation.
// The session lock (Lock/Unlock, re-entrant) serialises
// session start and stop, database opening and database creation. Lock
// order: the session lock, then the database registry's lock, then the
// locks inside a database object.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/base/lock_scope.h"

namespace qbx {

class TQBXSession;

class TQBXSessionList {
 public:
  TQBXSessionList() = default;
  // FreeSessions.
  ~TQBXSessionList();
  TQBXSessionList(const TQBXSessionList&) = delete;
  TQBXSessionList& operator=(const TQBXSessionList&) = delete;

  // Appends the session; the first session ever added becomes the default.
  void AddSession(TQBXSession& session);
  // Takes the session out of the list (a session being freed).
  void RemoveSession(TQBXSession& session);
  // Empty name: the default session; else the first session whose
  // SessionName equals name without regard to case; null when none.
  TQBXSession* FindSession(const std::string& name);
  // FindSession; raises EQBXException 20002 "Invalid session name '%s'"
  // when there is none.
  TQBXSession& GetSession(const std::string& name);
  // The default session; null before start-up made it or after shutdown.
  TQBXSession* DefaultSession();
  // A snapshot of the sessions, in creation order.
  std::vector<TQBXSession*> List();
  int Count();

  // Makes the first session, without owner and named name, which becomes
  // the default; the list keeps it until FreeSessions. REQUIRES: no session
  // was added yet.
  TQBXSession& MakeDefaultSession(const std::string& name);
  // From the last session to the first: frees the adopted ones and stops
  // the others (their owners free them); either way their databases close.
  void FreeSessions();

  // The lowest free number of an automatic session name, now taken.
  // REQUIRES: the session lock is held.
  std::int32_t TakeAutoNumber();
  // Gives a number back. REQUIRES: the session lock is held.
  void ReleaseAutoNumber(std::int32_t number);

  // The process-wide session lock.
  void Lock() { session_lock_.lock(); }
  void Unlock() { session_lock_.unlock(); }

 private:
  std::recursive_mutex list_lock_;                 // guards sessions_ and default_
  std::vector<TQBXSession*> sessions_;             // borrowed, in creation order
  TQBXSession* default_ = nullptr;                 // the first session ever added
  bool had_session_ = false;                       // a session was ever added
  std::vector<bool> auto_numbers_;                 // bit n: suffix n + 1 in use
  std::vector<std::unique_ptr<TQBXSession>> owned_;  // the sessions it made and keeps
  std::recursive_mutex session_lock_;              // the process-wide session lock
};

// Holds the process-wide session lock for the span of a scope.
using TQBXSessionLockScope = TQBXLockScope<TQBXSessionList>;

// The process's session list. The first call starts the engine: the
// database registry with "MEMORY" then "TEMP", local cursors, the list and
// the default session "Default".
TQBXSessionList& Sessions();

}  // namespace qbx
