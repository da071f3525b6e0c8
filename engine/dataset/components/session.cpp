// The session component: starting and stopping, automatic names, and the
// database components it finds, makes, opens and releases for datasets.
#include "engine/dataset/components/session.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/core/base/name_case.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/dataset/components/attached_dataset.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/session_list.h"
#include "dataset_base/database_error.h"

namespace qbx {

namespace {

// The comparison is exact, so "memory" does not count here and OpenDatabase expects a file name
// for it.
bool IsMemoryOrTemporaryName(const std::string& name) {
  return name == TQBXDatabase::kMemoryDatabaseName || name == TQBXDatabase::kTemporaryDatabaseName;
}

// Frees a component through its owner, or itself when it has none.
void FreeComponent(host::TComponent* component) {
  if (component->Owner() != nullptr) {
    host::TComponent::Free(component);
  } else {
    delete component;
  }
}

}  // namespace

TQBXSession::TQBXSession(host::TComponent* owner) : TQBXSession(owner, Sessions()) {}

// Taking the list as an argument lets a session be built while StartUp is still running, when a
// call to Sessions() would re-enter the initialisation of its own static.
TQBXSession::TQBXSession(host::TComponent* owner, TQBXSessionList& list) : list_(list) {
  // Validation comes before AddSession, so a refused session leaves no pointer to itself in the
  // list.
  ValidateAutoSession(owner, false);
  list_.AddSession(*this);
}

TQBXSession::~TQBXSession() {
  try {
    if (started_) StartSession(false);
  } catch (...) {
    // A destructor never throws; what could not close is closed by its owner.
  }
  // Owned databases leave their session as they are destroyed, so they must go while databases_
  // still exists.
  FreeOwnedDatabases();
  // The loop below ends because SessionFreed takes the database out of databases_; a change there
  // that kept the entry would make it run forever.
  list_.RemoveSession(*this);
  // The rest belong to other owners; they move to the default session.
  while (!databases_.empty()) databases_.back()->SessionFreed(*this);
  if (auto_session_number_ >= 0) {
    TQBXSessionLockScope lock(list_);
    list_.ReleaseAutoNumber(auto_session_number_);
  }
}

void TQBXSession::FreeOwnedDatabases() {
  for (int i = ComponentCount() - 1; i >= 0; --i) {
    // Freeing one component may take others with it. If freeing index 2 of three leaves one
    // component, index 1 is skipped and index 0 is still visited.
    if (i >= ComponentCount()) continue;
    if (auto* database = dynamic_cast<TQBXDatabase*>(Components(i))) {
      host::TComponent::Free(database);
    }
  }
}

// --- starting and stopping --------------------------------------------------------------

void TQBXSession::SetActive(bool active) {
  if (HasState(host::csLoading)) {
    // Loaded applies the remembered value once the owner's properties have been read.
    streamed_active_ = active;
    return;
  }
  if (active != started_) StartSession(active);
}

void TQBXSession::StartSession(bool start) {
  // The default session's start below, and LockSession's call to SetActive, reach this line with
  // the list already locked by the same thread, so the lock has to be re-entrant.
  TQBXSessionLockScope lock(list_);
  if (start) {
    // The handler runs before the name check and while started_ is false, so it can still supply a
    // SessionName.
    if (OnStartup) OnStartup(*this);
    if (session_name_.empty()) throw host::DatabaseError("Session name missing", this);
    // The default session is started before any other. The test against this ends the recursion
    // when the default session itself is starting.
    TQBXSession* default_session = list_.DefaultSession();
    if (default_session != nullptr && default_session != this) default_session->SetActive(true);
    started_ = true;
    return;
  }
  // Last first; freeing a temporary database takes it out of the list.
  for (std::size_t i = databases_.size(); i-- > 0;) {
    if (i >= databases_.size()) continue;
    TQBXDatabase* database = databases_[i];
    // Temporary databases are freed here whatever their RefCount; the others stay in the list,
    // closed, and can be opened again.
    if (database->Temporary()) {
      FreeComponent(database);
    } else {
      database->Close();
    }
  }
  // Cleared last, so an exception from closing a database leaves the session active.
  started_ = false;
}

void TQBXSession::LockSession() {
  // Only the outermost call takes the list lock and starts the session; nested calls just count.
  // After three LockSession and two UnlockSession calls the count is 1 and the lock is still held.
  if (lock_count_ == 0) {
    list_.Lock();
    // Counted before the start, so that UnlockSession in the handler brings the count back to 0
    // and releases the list.
    ++lock_count_;
    if (!Active()) {
      try {
        SetActive(true);
      } catch (...) {
        UnlockSession();
        throw;
      }
    }
    return;
  }
  // Raised before the increment, because a count that overflowed could no longer be matched by
  // UnlockSession, which ignores values of zero or less.
  if (lock_count_ == std::numeric_limits<std::int32_t>::max()) throw EIntOverflow();
  ++lock_count_;
}

void TQBXSession::UnlockSession() {
  if (lock_count_ <= 0) return;
  if (--lock_count_ == 0) list_.Unlock();
}

void TQBXSession::CheckInactive() const {
  if (started_) {
    throw host::DatabaseError("Cannot perform this operation on an active session", this);
  }
}

// --- names -------------------------------------------------------------------------------

void TQBXSession::SetSessionName(const std::string& name) {
  // UpdateAutoSessionName sets updating_auto_name_ to get its generated name past this refusal.
  if (auto_session_name_ && !updating_auto_name_) {
    throw host::DatabaseError("Cannot modify SessionName while AutoSessionName is enabled", this);
  }
  CheckInactive();
  // Empty names skip the duplicate test, so several sessions may be unnamed, but StartSession
  // refuses to start them.
  if (!name.empty()) {
    TQBXSession* other = list_.FindSession(name);
    if (other != nullptr && other != this) {
      throw host::DatabaseError(host::FormatText("Duplicate session name '%s'", {name}), this);
    }
  }
  session_name_ = name;
}

void TQBXSession::SetAutoSessionName(bool value) {
  if (value == auto_session_name_) return;
  if (value) {
    // Both checks come before a number is taken, so a refusal has nothing to give back.
    CheckInactive();
    ValidateAutoSession(Owner(), true);
    {
      TQBXSessionLockScope lock(list_);
      auto_session_number_ = list_.TakeAutoNumber();
    }
    auto_session_name_ = true;
    UpdateAutoSessionName();
    return;
  }
  if (auto_session_number_ >= 0) {
    TQBXSessionLockScope lock(list_);
    list_.ReleaseAutoNumber(auto_session_number_);
    // Marks the number as returned, so the destructor does not release it a second time. The last
    // generated session name is kept.
    auto_session_number_ = -1;
  }
  auto_session_name_ = false;
}

void TQBXSession::ValidateAutoSession(const host::TComponent* owner, bool enabling) const {
  if (owner == nullptr) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* other = dynamic_cast<const TQBXSession*>(owner->Components(i));
    if (other == nullptr || other == this) continue;
    // With enabling true, one other session on the owner is enough to refuse; with false, a new
    // session is refused only if an existing one has AutoSessionName on.
    if (enabling) {
      throw host::DatabaseError(
          "Cannot enable AutoSessionName property with more than one session on a form or "
          "data-module",
          this);
    }
    if (other->AutoSessionName()) {
      throw host::DatabaseError(
          host::FormatText("Cannot add a session to the form or data-module while session '%s' "
                           "has AutoSessionName enabled",
                           {other->Name()}),
          this);
    }
  }
}

void TQBXSession::UpdateAutoSessionName() {
  updating_auto_name_ = true;
  try {
    // Numbers count from 0 but names from 1: component "Session1" with number 0 becomes
    // "Session1_1".
    SetSessionName(Name() + "_" + std::to_string(auto_session_number_ + 1));
  } catch (...) {
    // Left set, the flag would let later manual changes of SessionName through.
    updating_auto_name_ = false;
    throw;
  }
  updating_auto_name_ = false;
  UpdateSessionNames();
}

void TQBXSession::UpdateSessionNames() {
  host::TComponent* owner = Owner();
  if (owner == nullptr) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    host::TComponent* component = owner->Components(i);
    if (auto* dataset = dynamic_cast<TQBXAttachedDataSet*>(component)) {
      if (!SameName(dataset->DataSetSessionName(), session_name_)) {
        dataset->SetDataSetSessionName(session_name_);
      }
    } else if (auto* database = dynamic_cast<TQBXDatabase*>(component)) {
      // A database's SetSessionName raises while it is connected, so one that already has the
      // right name is left alone.
      if (!SameName(database->SessionName(), session_name_)) {
        database->SetSessionName(session_name_);
      }
    }
  }
}

void TQBXSession::Loaded() {
  host::TComponent::Loaded();
  // Siblings get the generated name before the session starts.
  if (auto_session_name_) UpdateSessionNames();
  if (streamed_active_) SetActive(true);
}

void TQBXSession::SetName(const std::string& name) {
  host::TComponent::SetName(name);
  if (auto_session_name_) UpdateAutoSessionName();
}

void TQBXSession::Notification(host::TComponent* component, host::TOperation operation) {
  host::TComponent::Notification(component, operation);
  if (!auto_session_name_ || operation != host::opInsert || component == this) return;
  // The null test keeps two components without owners from counting as siblings.
  if (component->Owner() == nullptr || component->Owner() != Owner()) return;
  // A component dropped onto the same owner follows the automatic session.
  if (auto* dataset = dynamic_cast<TQBXAttachedDataSet*>(component)) {
    dataset->SetDataSetSessionName(session_name_);
  } else if (auto* database = dynamic_cast<TQBXDatabase*>(component)) {
    database->SetSessionName(session_name_);
  }
}

// --- databases --------------------------------------------------------------------------

TQBXDatabase* TQBXSession::FindDatabase(const std::string& name) const {
  for (TQBXDatabase* database : databases_) {
    // An unnamed component is found only when the session made it.
    if (database->DatabaseName().empty() && !database->Temporary()) continue;
    if (SameName(database->DatabaseName(), name)) return database;
  }
  return nullptr;
}

TQBXDatabase* TQBXSession::FindDatabaseFor(const std::string& name,
                                           const host::TComponent* owner) const {
  // Several HandleShared components may carry one name, so the one with the caller's owner is
  // preferred; otherwise the first match in list order is used.
  if (owner != nullptr) {
    for (TQBXDatabase* database : databases_) {
      if (database->Owner() == owner && database->HandleShared() &&
          SameName(database->DatabaseName(), name)) {
        return database;
      }
    }
  }
  return FindDatabase(name);
}

TQBXDatabase* TQBXSession::FindSharedHandle(const std::string& name) const {
  for (TQBXDatabase* database : databases_) {
    // A closed twin has no session object to lend, so it is passed over.
    if (database->Connected() && database->HandleShared() &&
        SameName(database->DatabaseName(), name)) {
      return database;
    }
  }
  return nullptr;
}

void TQBXSession::AddDatabase(TQBXDatabase& database) {
  if (std::find(databases_.begin(), databases_.end(), &database) == databases_.end()) {
    databases_.push_back(&database);
  }
}

void TQBXSession::RemoveDatabase(TQBXDatabase& database) {
  databases_.erase(std::remove(databases_.begin(), databases_.end(), &database), databases_.end());
}

TQBXDatabase* TQBXSession::OpenDatabase(const std::string& database_name,
                                        host::TComponent* owner) {
  TQBXSessionUse use(*this);
  TQBXDatabase* database = FindDatabaseFor(database_name, owner);
  TQBXDatabase* made = nullptr;
  try {
    if (database == nullptr) {
      // The session owns what it makes, so FreeOwnedDatabases reaches it if no dataset releases it
      // first.
      made = MakeOwned<TQBXDatabase>(this);
      made->SetDatabaseName(database_name);
      // This setting later decides in CloseDatabase whether the database outlives its last user.
      made->SetKeepConnection(keep_connections_);
      made->SetTemporary(true);
      database = made;
    }
    if (!database->Connected() && database->LocalDatabase()) {
      // Nothing to open: no file named, or a named file that is not there.
      const bool names_no_file = database->DatabaseFileName().empty() &&
                                 !IsMemoryOrTemporaryName(database->DatabaseName());
      // The result is null, not an exception, and no use is counted. With no file name set,
      // "MEMORY" goes on to Open while "Sales" ends here.
      if (names_no_file ||
          (!database->DatabaseFileName().empty() && !database->DatabaseFileExists())) {
        if (made != nullptr) FreeComponent(made);
        return nullptr;
      }
    }
    database->Open();
  } catch (...) {
    // The cause (a busy or damaged file, a refused network database) is the
    // caller's to see; only the component made for it goes.
    if (made != nullptr) FreeComponent(made);
    throw;
  }
  // Counted only after Open succeeded, so each non-null result needs one CloseDatabase and a
  // failure needs none.
  database->SetRefCount(database->RefCount() + 1);
  return database;
}

void TQBXSession::CloseDatabase(TQBXDatabase& database) {
  if (database.RefCount() > 0) database.SetRefCount(database.RefCount() - 1);
  // With KeepConnection off, a count going from 2 to 1 returns here and from 1 to 0 goes on to
  // close; with it on, the database stays open even at 0.
  if (database.RefCount() > 0 || database.KeepConnection()) return;
  if (!database.Temporary()) {
    database.Close();
  } else if (!database.destroying_ && !database.closing_) {
    // A temporary database being closed or freed finishes that on its own.
    FreeComponent(&database);
  }
}

}  // namespace qbx
