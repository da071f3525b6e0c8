// The database component: connecting through a session object, creating
// database files, table questions, transactions and the attached datasets.
#include "engine/dataset/components/database.h"

#include <algorithm>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/base/unique_temp_name.h"
#include "engine/core/cursor/session.h"
// TQBXLocalSession frees its transaction inline.
#include "engine/core/tables/transaction.h"
#include "engine/dataset/components/attached_dataset.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/components/session.h"
#include "engine/dataset/components/session_list.h"
#include "engine/dataset/session/local_session.h"
#include "engine/dataset/session_params.h"
#include "dataset_base/database_error.h"

namespace qbx {

namespace {

// Connects a database component to an engine session object and manages everything that depends on
// the connection. Open binds the component to its named session, then either borrows the session
// object of a shared database of the same name or builds and connects its own. handle_ points to
// the object in use and is null while closed; owned_handle_ is set only in the database that must
// free it. Close works inward: datasets first, then borrowers, then the session object. Properties
// read during loading are only stored, and Loaded acts on them.
constexpr const char* kOpenDatabase = "Cannot perform this operation on an open database";

// Clears a flag on every path out of a scope.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  // The flag goes back to false, not to its earlier value, so scopes on one flag must not nest;
  // Close ensures this by testing closing_ first.
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;  // borrowed; outlives the scope
};

}  // namespace

TQBXDatabase::TQBXDatabase(host::TComponent* owner)
    : backup_params_(std::make_unique<TQBXBackupParamsEditor>()),
      lock_params_(std::make_unique<TQBXLockParamsEditor>()),
      options_(std::make_unique<TQBXOptionsEditor>()),
      crypto_params_(std::make_unique<TQBXCryptoParamsEditor>()),
      connection_params_(std::make_unique<TQBXConnectionParamsEditor>()) {
  auto* owner_session = dynamic_cast<TQBXSession*>(owner);
  // Without a session as owner the database joins the session found under the empty name. session_
  // is set before SetSessionName runs, so BindToSession normally finds nothing to move and the
  // registration is left to AddDatabase below.
  session_ = owner_session != nullptr ? owner_session : &Sessions().GetSession("");
  SetSessionName(session_->SessionName());
  session_->AddDatabase(*this);
  database_name_ = UniqueTempName(kDefaultNamePrefix);
  if (owner != nullptr && owner->HasState(host::csDesigning)) SetDesignTimeFlag();
}

TQBXDatabase::~TQBXDatabase() {
  // Keeps SetSessionName from binding to a session again while the object is going away.
  destroying_ = true;
  try {
    Close();
  } catch (...) {
    // A destructor never throws; the session object is freed below all the same.
  }
  // Needed when Close threw before it reached the session object. After a normal Close both
  // pointers are already null.
  owned_handle_.reset();
  handle_ = nullptr;
  // The session keeps plain pointers to its databases, so this one has to leave the list before
  // its memory goes.
  if (session_ != nullptr) session_->RemoveDatabase(*this);
}

bool TQBXDatabase::IsDesigning() const { return HasState(host::csDesigning); }

// --- session binding ---------------------------------------------------------------------

void TQBXDatabase::BindToSession(SessionBinding binding) {
  // With kRequired the session comes from GetSession and is made active; with kIfKnown an unknown
  // name leaves the database where it is, and a later Open binds it.
  TQBXSessionList& sessions = Sessions();
  TQBXSession* target = binding == SessionBinding::kRequired ? &sessions.GetSession(session_name_)
                                                             : sessions.FindSession(session_name_);
  if (target != nullptr && target != session_) {
    if (session_ != nullptr) session_->RemoveDatabase(*this);
    session_ = target;
    target->AddDatabase(*this);
    try {
      // The check searches session_, so it can only run after the move. On a clash the database
      // stays in the new session but loses its name, and Open then refuses it until it is given
      // another, unless it is temporary.
      CheckDuplicateName(database_name_);
    } catch (...) {
      database_name_.clear();
      throw;
    }
  }
  if (binding == SessionBinding::kRequired && session_ != nullptr) session_->SetActive(true);
}

void TQBXDatabase::CheckDuplicateName(const std::string& name) {
  if (name.empty() || session_ == nullptr) return;
  TQBXDatabase* other = session_->FindDatabase(name);
  // Two databases may carry one name only when both share their handle, which is what lets Open
  // find a twin to borrow from.
  if (other == nullptr || other == this || (other->handle_shared_ && handle_shared_)) return;
  // A database the session made for datasets that are gone gives way.
  if (other->temporary_ && other->ref_count_ == 0 && other->Owner() != nullptr) {
    // Freeing runs the destructor, which takes the other database out of the session and so
    // releases the name. The pointer must not be used after this.
    host::TComponent::Free(other);
    return;
  }
  throw host::DatabaseError(kOpenDatabase, this);
}

void TQBXDatabase::SessionFreed(TQBXSession& session) {
  try {
    Close();
  } catch (...) {
    // The session is going; what failed to close is dropped with it.
  }
  session.RemoveDatabase(*this);
  // Cleared before binding again, so that BindToSession does not call RemoveDatabase on the
  // session that is being freed.
  session_ = nullptr;
  // When the default session itself goes there is nothing to fall back on, and the database stays
  // without a session. Otherwise the emptied name below leads to the default session.
  if (session.IsDefault()) return;
  session_name_.clear();
  try {
    BindToSession(SessionBinding::kIfKnown);
  } catch (...) {
    // The default session has a database of this name: this one keeps none.
  }
}

// --- connecting ---------------------------------------------------------------------------

std::unique_ptr<TQBXBaseSession> TQBXDatabase::MakeSessionObject() const {
  if (!local_database_) {
    throw EQBXException::CreateFmt(
        20003, "Cannot open database '%s': only local databases are supported", {database_name_});
  }
  // Each call builds a new, unconnected object carrying the names and parameters. The read-only
  // and exclusive modes are added by Open alone.
  auto session = std::make_unique<TQBXLocalSession>();
  session->DatabaseName = database_name_;
  session->DatabaseFileName = database_file_name_;
  ExportParamsToSession(*lock_params_, *options_, *crypto_params_, *session);
  return session;
}

void TQBXDatabase::FreeSessionObject() {
  // Ownership moves to a local and handle_ is cleared before disconnecting. If disconnecting
  // throws, the component already counts as closed and the object is still freed. A borrower has
  // nothing owned, so it merely forgets the pointer.
  std::unique_ptr<TQBXBaseSession> owned = std::move(owned_handle_);
  handle_ = nullptr;
  if (owned != nullptr && owned->GetConnected()) owned->SetConnected(false);
}

void TQBXDatabase::CloseBorrowers() {
  // Only the owner has borrowers to close. This must run before FreeSessionObject, because
  // borrowers are recognized by having the same handle_.
  if (owned_handle_ == nullptr || session_ == nullptr) return;
  for (int i = session_->DatabaseCount() - 1; i >= 0; --i) {
    // Closing a database can run event handlers that remove others, so the list may have shrunk by
    // more than one since the last step.
    if (i >= session_->DatabaseCount()) continue;
    TQBXDatabase* other = session_->Databases(i);
    // A twin's borrowed session object must not outlive its owner.
    if (other != this && other->owned_handle_ == nullptr && other->handle_ == handle_) {
      other->Close();
    }
  }
}

void TQBXDatabase::Open() {
  if (handle_ != nullptr) return;
  // The event comes before the name check, so a handler can still supply the name.
  if (BeforeConnect) BeforeConnect(*this);
  CheckDatabaseName();
  BindToSession(SessionBinding::kRequired);
  // A database that does not share its handle never looks for a twin, even if one of the same name
  // is open.
  TQBXDatabase* twin = handle_shared_ ? session_->FindSharedHandle(database_name_) : nullptr;
  if (twin != nullptr && twin != this && twin->handle_ != nullptr) {
    handle_ = twin->handle_;  // borrowed: dropped, never freed, on close
  } else {
    TQBXSessionUse use(*session_);
    std::unique_ptr<TQBXBaseSession> session = MakeSessionObject();
    // Both modes have to be set before connecting, as they govern how the file is opened.
    session->ReadOnly = read_only_;
    session->Exclusive = exclusive_;
    // A failed connect frees the session object here; the cause passes on.
    session->SetConnected(true);
    // Ownership is taken only after connecting succeeded, so handle_ never points to an object
    // that failed to connect.
    owned_handle_ = std::move(session);
    handle_ = owned_handle_.get();
    // The engine may have opened the file read-only; options and encryption
    // are now the file's own.
    read_only_ = handle_->ReadOnly;
    ImportParamsFromSession(*handle_, *options_, *crypto_params_);
  }
  if (AfterConnect) AfterConnect(*this);
}

void TQBXDatabase::Close() {
  // A dataset or event handler that calls Close during closing returns here at once, instead of
  // starting a second round over the same lists.
  if (handle_ == nullptr || closing_) return;
  FlagScope closing(closing_);
  if (BeforeDisconnect) BeforeDisconnect(*this);
  // Datasets close while handle_ is still valid, since they may need the connection to finish
  // their work. An exception from here leaves the database open and clears closing_.
  CloseDataSets();
  CloseBorrowers();
  FreeSessionObject();
  ref_count_ = 0;
  if (AfterDisconnect) AfterDisconnect(*this);
}

void TQBXDatabase::SetConnected(bool connected) {
  // While properties are being loaded the file or session name may not have been read yet, so the
  // wish to connect is kept for Loaded.
  if (HasState(host::csLoading)) {
    streamed_connected_ = connected;
    return;
  }
  if (connected == Connected()) return;
  if (connected) {
    Open();
  } else {
    Close();
  }
}

void TQBXDatabase::CreateDatabase() {
  CheckDatabaseName();
  BindToSession(SessionBinding::kRequired);
  CheckNotConnected();
  TQBXSessionUse use(*session_);
  // The session object lives for the creation only; the component stays closed.
  MakeSessionObject()->CreateDatabase();
}

bool TQBXDatabase::DatabaseFileExists() {
  if (handle_ != nullptr) return handle_->DatabaseFileExists();
  // A closed database asks a temporary session object, which is never connected, so no connect
  // events fire.
  return MakeSessionObject()->DatabaseFileExists();
}

bool TQBXDatabase::TableExists(const std::string& table_name) {
  // Remembers whether the connection was there before the question, so that only a connection
  // opened here is closed again.
  const bool was_connected = Connected();
  if (!was_connected) {
    // A database file that is not there holds no table; any other reason
    // the file does not open is not an answer and passes on.
    const bool memory_or_temporary =
        database_name_ == kMemoryDatabaseName || database_name_ == kTemporaryDatabaseName;
    // In-memory and temporary databases have no file to look for and go straight to Open.
    if (local_database_ && !memory_or_temporary && !DatabaseFileExists()) return false;
    Open();
  }
  bool exists = false;
  try {
    exists = handle_->TableExists(table_name);
  } catch (...) {
    if (!was_connected) {
      try {
        Close();
      } catch (...) {
        // The question's own failure is the one to report.
      }
    }
    throw;
  }
  // Stands outside the try block, so a failure to close after a successful answer is reported to
  // the caller.
  if (!was_connected) Close();
  return exists;
}

// --- transactions -------------------------------------------------------------------------

bool TQBXDatabase::InTransaction() {
  CheckActive();
  return handle_->InTransaction();
}

void TQBXDatabase::StartTransaction() {
  CheckActive();
  // Databases that share a handle share its transaction too: one started here is also the one that
  // a twin sees, commits or rolls back.
  handle_->StartTransaction();
}

void TQBXDatabase::Commit(bool flush) {
  CheckActive();
  handle_->Commit(flush);
}

void TQBXDatabase::Rollback() {
  CheckActive();
  handle_->Rollback();
}

// --- attached datasets --------------------------------------------------------------------

void TQBXDatabase::AttachDataSet(TQBXAttachedDataSet& dataset) {
  // A dataset is listed at most once, so attaching it again is harmless and a single detach
  // removes it.
  if (std::find(datasets_.begin(), datasets_.end(), &dataset) == datasets_.end()) {
    datasets_.push_back(&dataset);
  }
}

void TQBXDatabase::DetachDataSet(TQBXAttachedDataSet& dataset) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), &dataset), datasets_.end());
}

void TQBXDatabase::CloseDataSets() {
  // Disconnect normally shrinks the list through DetachDataSet, possibly by several entries, so
  // the loop looks at the back afresh instead of keeping an iterator.
  while (!datasets_.empty()) {
    TQBXAttachedDataSet* last = datasets_.back();
    last->Disconnect();
    // A dataset that stayed attached is let go, so closing always ends.
    if (!datasets_.empty() && datasets_.back() == last) datasets_.pop_back();
  }
}

// --- record and SQL events ------------------------------------------------------------------

void TQBXDatabase::DoBeforeInsertRecord(TQBXDataSet& sender, const std::string& table_name,
                                        const TQBXArrayOfTQBXVariant& values, bool& abort) {
  // Reset here so that an old value in the caller's variable cannot stop the operation: without a
  // handler the answer is to go on. The other Before events do the same.
  abort = false;
  if (BeforeInsertRecord) BeforeInsertRecord(sender, table_name, values, abort);
}

void TQBXDatabase::DoBeforeUpdateRecord(TQBXDataSet& sender, const std::string& table_name,
                                        const TQBXArrayOfTQBXVariant& old_values,
                                        const TQBXArrayOfTQBXVariant& new_values, bool& abort) {
  abort = false;
  if (BeforeUpdateRecord) BeforeUpdateRecord(sender, table_name, old_values, new_values, abort);
}

void TQBXDatabase::DoBeforeDeleteRecord(TQBXDataSet& sender, const std::string& table_name,
                                        const TQBXArrayOfTQBXVariant& values, bool& abort) {
  abort = false;
  if (BeforeDeleteRecord) BeforeDeleteRecord(sender, table_name, values, abort);
}

void TQBXDatabase::DoBeforeExecuteSQL(TQBXQuery& sender, bool& abort) {
  abort = false;
  if (BeforeExecuteSQL) BeforeExecuteSQL(sender, abort);
}

void TQBXDatabase::DoAfterInsertRecord(TQBXDataSet& sender, const std::string& table_name,
                                       const TQBXArrayOfTQBXVariant& values) {
  if (AfterInsertRecord) AfterInsertRecord(sender, table_name, values);
}

void TQBXDatabase::DoAfterUpdateRecord(TQBXDataSet& sender, const std::string& table_name,
                                       const TQBXArrayOfTQBXVariant& old_values,
                                       const TQBXArrayOfTQBXVariant& new_values) {
  if (AfterUpdateRecord) AfterUpdateRecord(sender, table_name, old_values, new_values);
}

void TQBXDatabase::DoAfterDeleteRecord(TQBXDataSet& sender, const std::string& table_name,
                                       const TQBXArrayOfTQBXVariant& values) {
  if (AfterDeleteRecord) AfterDeleteRecord(sender, table_name, values);
}

void TQBXDatabase::DoAfterExecuteSQL(TQBXQuery& sender) {
  if (AfterExecuteSQL) AfterExecuteSQL(sender);
}

// --- checks -------------------------------------------------------------------------------

void TQBXDatabase::CheckActive() const {
  if (handle_ == nullptr) throw host::DatabaseError("Database is not opened", this);
}

void TQBXDatabase::CheckNotConnected() const {
  if (handle_ != nullptr) throw host::DatabaseError(kOpenDatabase, this);
}

void TQBXDatabase::CheckInactive() {
  if (handle_ == nullptr) return;
  // In the designer an open database is simply closed so the property can change; at run time the
  // caller has to close it first.
  if (IsDesigning()) {
    Close();
    return;
  }
  throw host::DatabaseError(kOpenDatabase, this);
}

void TQBXDatabase::CheckDatabaseName() const {
  // A temporary database may go without a name.
  if (database_name_.empty() && !temporary_) {
    throw host::DatabaseError("Database name missing", this);
  }
}

// --- properties ---------------------------------------------------------------------------

double TQBXDatabase::FormatVersion() {
  // An open database reports its file's own version, a closed one the version this engine writes.
  return handle_ != nullptr ? handle_->GetFormatVersion() : kEngineFormatVersion;
}

void TQBXDatabase::SetDatabaseFileName(const std::string& file_name) {
  if (HasState(host::csLoading)) {
    database_file_name_ = file_name;
    return;
  }
  if (file_name == database_file_name_) return;
  // Unlike a change of name or session, a new file closes an open database instead of raising. If
  // closing fails, the old file name stays.
  SetConnected(false);
  database_file_name_ = file_name;
}

void TQBXDatabase::SetDatabaseName(const std::string& name) {
  if (name == database_name_) return;
  if (!HasState(host::csLoading)) {
    CheckInactive();
    // Checked before the assignment, so a refused name leaves the old one in place.
    CheckDuplicateName(name);
  }
  database_name_ = name;
}

void TQBXDatabase::SetKeepConnection(bool keep) {
  if (keep == keep_connection_) return;
  keep_connection_ = keep;
  // With no users left nothing else would end the connection later, so it is closed at once; with
  // users it stays open.
  if (!keep && ref_count_ == 0) Close();
}

void TQBXDatabase::SetSessionName(const std::string& name) {
  if (HasState(host::csLoading)) {
    session_name_ = name;
    return;
  }
  // Comes before the comparison, so at run time an open database raises even when given the name
  // it already has.
  CheckInactive();
  if (name == session_name_) return;
  session_name_ = name;
  // The session need not exist yet; the name is kept and Open asks for it again as required.
  if (!destroying_) BindToSession(SessionBinding::kIfKnown);
}

void TQBXDatabase::Loaded() {
  host::TComponent::Loaded();
  // Open binds to the session itself. Otherwise the binding is made up for here, because
  // SetSessionName only stored the name during loading.
  if (streamed_connected_) {
    Open();
  } else {
    BindToSession(SessionBinding::kIfKnown);
  }
}

}  // namespace qbx
