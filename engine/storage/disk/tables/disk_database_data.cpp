// The disk database object: opening and closing the file with its sessions,
// creating files, header queries and table locks.
#include "engine/storage/disk/tables/disk_database_data.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/core/base/stream.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/managers/index_manager.h"
#include "engine/core/tables/table_data.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/files/active_sessions_file.h"
#include "engine/storage/disk/files/system_directory.h"
#include "engine/storage/disk/files/system_file_ids.h"
#include "engine/storage/disk/files/table_list_file.h"
#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/disk/locks/table_locks_manager.h"
#include "engine/storage/disk/tables/disk_table_data.h"
#include "engine/storage/disk/tables/tables_lock.h"
#include "platform/file_handle.h"

namespace qbx {

namespace {

// The sessions a database file's session slots cannot exceed.
std::int32_t SessionLimit(bool exclusive, std::int32_t slots) {
  const std::int32_t limit = exclusive ? TQBXDiskDatabaseData::kMaxSessionLimit : slots;
  return std::min(limit, TQBXDiskDatabaseData::kMaxSessionLimit);
}

bool SameKey(const TQBXCryptoInfo& a, const TQBXCryptoInfo& b) {
  // Every byte is compared, so the time taken tells nothing of where they differ.
  std::uint8_t difference = a.KeySize != b.KeySize ? 1 : 0;
  for (std::size_t i = 0; i < a.Key.size(); ++i) difference |= a.Key[i] ^ b.Key[i];
  difference |= a.UseInitVector ^ b.UseInitVector;
  for (std::size_t i = 0; i < a.InitVector.size(); ++i) {
    difference |= a.InitVector[i] ^ b.InitVector[i];
  }
  const std::size_t n = std::max(a.Password.size(), b.Password.size());
  difference |= a.Password.size() != b.Password.size() ? 1 : 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char x = i < a.Password.size() ? a.Password[i] : 0;
    const char y = i < b.Password.size() ? b.Password[i] : 0;
    difference |= static_cast<std::uint8_t>(x ^ y);
  }
  return difference == 0;
}

void CopyStream(TQBXStream& from, TQBXStream& to) {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(TQBXStream::kDefaultCopyBlockSize));
  from.SetPosition(0);
  for (;;) {
    const std::int32_t n = from.Read(block.data(), static_cast<std::int32_t>(block.size()));
    if (n <= 0) break;
    to.WriteBuffer(block.data(), n);
  }
}

}  // namespace

TQBXDiskDatabaseData::TQBXDiskDatabaseData(const std::string& file_name,
                                           const TQBXCryptoInfo& crypto, TQBXSleepFunction sleep)
    : TQBXDatabaseData(file_name), sleep_(std::move(sleep)), crypto_(crypto) {}

TQBXDiskDatabaseData::~TQBXDiskDatabaseData() {
  if (pages_ != nullptr) CloseQuietly(kSystemSession);
  crypto_.Wipe();
}

// --- sessions ---------------------------------------------------------------------

void TQBXDiskDatabaseData::OpenDatabase(TQBXBaseSession& session) {
  lock_params_ = TQBXLockParams{session.RetryCount, session.Delay};
  if (pages_ != nullptr) {
    throw EQBXException::CreateFmt(10498, "Error - database file %s is in use.", {FileName()});
  }
  crypto_ = session.CryptoInfo;
  try {
    pages_ = std::make_unique<TQBXDiskPageManager>(lock_params_, sleep_);
    pages_->SetCryptoInfo(session.CryptoInfo);
    bool read_only = session.ReadOnly;
    pages_->OpenDatabaseFile(FileName(), read_only, false, session.Exclusive);
    session.ReadOnly = read_only;
    crypto_.Algorithm = pages_->GetHeader().GetCipherAlgorithm();
    crypto_.Mode = crypto_.Algorithm == 0 ? 0 : pages_->GetHeader().GetCipherMode();
    directory_ = std::make_unique<TQBXSystemDirectory>(*pages_);
    directory_->Load();
    sessions_ = std::make_unique<TQBXActiveSessionsFile>(*pages_, lock_params_);
    sessions_->OpenFile(directory_->FindEntry(TQBXSystemFileKind::kActiveSessions));
    table_list_ = std::make_unique<TQBXTableListFile>(*pages_);
    table_list_->OpenFile(directory_->FindEntry(TQBXSystemFileKind::kTableList));
    locks_ = std::make_unique<TQBXTableLocksManager>(*pages_, lock_params_);
  } catch (...) {
    locks_.reset();
    table_list_.reset();
    sessions_.reset();
    directory_.reset();
    pages_.reset();  // closes the file
    throw;
  }
  SetPageManager(pages_.get());
  exclusive_ = session.Exclusive;
  max_session_count_ = sessions_->SlotCount();
  page_size_ = pages_->GetHeader().GetPageSize();
  extent_page_count_ = pages_->GetHeader().GetExtentPageCount();
  random_search_retry_count_ = session.RandomSearchRetryCount;
}

void TQBXDiskDatabaseData::CloseDatabase(std::int32_t session) {
  std::unique_ptr<TQBXTableLocksManager> locks = std::move(locks_);
  sessions_.reset();
  table_list_.reset();
  directory_.reset();
  // The table objects work on this page manager: they go with it, and the
  // next open makes them anew.
  for (TQBXTableData* table : OpenTables()) {
    if (table->IndexManager() != nullptr) table->IndexManager()->DropTemporaryIndexes(session);
    FreeTableData(table);
  }
  SetPageManager(nullptr);
  std::unique_ptr<TQBXDiskPageManager> pages = std::move(pages_);
  // The locks manager reports locks still held; the file is closed all the same.
  try {
    if (locks != nullptr) locks->Close();
  } catch (...) {
    pages->CloseDatabaseFile();
    throw;
  }
  locks.reset();
  pages->CloseDatabaseFile();
}

void TQBXDiskDatabaseData::CloseQuietly(std::int32_t session) noexcept {
  try {
    CloseDatabase(session);
  } catch (...) {
    // The failure that made us close is the one reported.
  }
}

std::int32_t TQBXDiskDatabaseData::GetFreeSessionNumber() {
  const std::vector<TQBXBaseSession*> sessions = ConnectedSessions();
  for (std::int32_t n = 1;; ++n) {
    const bool used = std::any_of(sessions.begin(), sessions.end(),
                                  [n](const TQBXBaseSession* s) { return s->SessionID == n; });
    if (!used) return n;
  }
}

void TQBXDiskDatabaseData::CheckSessionKey(const TQBXBaseSession& session) const {
  if (crypto_.Algorithm == 0) return;
  if (!SameKey(session.CryptoInfo, crypto_)) {
    throw EQBXException::CreateFmt(10712, "Error opening database file '%s', invalid encryption key",
                                   {FileName()});
  }
}

void TQBXDiskDatabaseData::ConnectSession(TQBXBaseSession& session) {
  TQBXLockScope guard(*this);
  const bool opened_here = pages_ == nullptr;
  if (opened_here) OpenDatabase(session);
  bool slot_taken = false;
  std::int32_t id = -1;
  try {
    // The session that opened the file proved its key there.
    if (!opened_here) CheckSessionKey(session);
    if (!exclusive_) {
      id = sessions_->ConnectSession();
      slot_taken = true;
    } else {
      id = GetFreeSessionNumber();
    }
    const std::int32_t limit = SessionLimit(exclusive_, sessions_->SlotCount());
    session.MaxSessionCount = sessions_->SlotCount();
    session.PageSize = page_size_;
    session.ExtentPageCount = extent_page_count_;
    // The key stays the session's own: only the file's cipher is told.
    session.CryptoInfo.Algorithm = crypto_.Algorithm;
    session.CryptoInfo.Mode = crypto_.Mode;
    const std::int32_t connected = static_cast<std::int32_t>(ConnectedSessions().size());
    if (connected >= limit) {
      throw EQBXException::CreateFmt(
          10843, "Cannot connect session, maximum number of connections exceeded. MaxSessionCount = %d",
          {limit});
    }
    if (id > limit) {
      throw EQBXException::CreateFmt(
          11334, "Cannot connect session, maximum number of connections exceeded. MaxSessionCount = %d",
          {limit});
    }
    session.SessionID = id;
    TQBXDatabaseData::ConnectSession(session);
  } catch (...) {
    if (slot_taken) {
      try {
        sessions_->DisconnectSession(id);
      } catch (...) {
        // The connect's own failure is the one reported.
      }
    }
    if (opened_here) CloseQuietly(id);
    throw;
  }
}

void TQBXDiskDatabaseData::DisconnectSession(TQBXBaseSession& session) {
  TQBXLockScope guard(*this);
  TQBXDatabaseData::DisconnectSession(session);
  if (pages_ == nullptr) return;
  // Locks die with their session, whatever it left held.
  try {
    locks_->RemoveSessionLocks(session.SessionID);
  } catch (...) {
  }
  if (!exclusive_) sessions_->DisconnectSession(session.SessionID);
  if (ConnectedSessions().empty()) CloseDatabase(session.SessionID);
}

void TQBXDiskDatabaseData::ReleaseIfUnused() {
  std::size_t connected;
  {
    TQBXLockScope guard(*this);
    connected = ConnectedSessions().size();
  }
  if (connected != 0) return;
  if (pages_ != nullptr) {
    throw EQBXException::Create(10499, "Error - database file is not closed");
  }
  delete this;
}

// --- the file ------------------------------------------------------------------------

void TQBXDiskDatabaseData::CreateDatabase(TQBXBaseSession& session) {
  lock_params_ = TQBXLockParams{session.RetryCount, session.Delay};
  max_session_count_ = session.MaxSessionCount;
  page_size_ = session.PageSize;
  extent_page_count_ = session.ExtentPageCount;
  random_search_retry_count_ = session.RandomSearchRetryCount;
  TQBXDiskPageManager pages(lock_params_, sleep_);
  pages.SetCryptoInfo(session.CryptoInfo);
  pages.CreateDatabaseFile(FileName(), static_cast<std::uint16_t>(page_size_),
                           static_cast<std::uint16_t>(extent_page_count_));
  try {
    TQBXSystemDirectory directory(pages);
    directory.CreateFile();
    TQBXActiveSessionsFile sessions(pages, lock_params_);
    directory.AddEntry(TQBXSystemFileKind::kActiveSessions, sessions.CreateFile(max_session_count_));
    TQBXTableListFile table_list(pages);
    directory.AddEntry(TQBXSystemFileKind::kTableList, table_list.CreateFile());
    directory.Save();
    pages.CommitSessionPages(kSystemSession, TQBXCommitFlush::kFlush);
    // The new file's name must outlast a power cut as its pages do.
    platform::SyncParentDirectory(FileName());
  } catch (...) {
    try {
      pages.CloseDatabaseFile();
    } catch (...) {
    }
    throw;
  }
  pages.CloseDatabaseFile();
}

void TQBXDiskDatabaseData::Flush() {
  if (pages_ != nullptr) pages_->Flush();
}

std::unique_ptr<TQBXDiskPageManager> TQBXDiskDatabaseData::OpenForQuery() {
  auto pages = std::make_unique<TQBXDiskPageManager>(lock_params_, sleep_);
  bool read_only = true;
  pages->OpenDatabaseFile(FileName(), read_only, true, false);
  return pages;
}

template <typename Answer>
bool TQBXDiskDatabaseData::QueryHeader(Answer answer) {
  TQBXLockScope guard(*this);
  if (pages_ != nullptr) {
    pages_->ReadHeader();
    answer(*pages_);
    return true;
  }
  std::unique_ptr<TQBXDiskPageManager> pages;
  try {
    pages = OpenForQuery();
  } catch (const EQBXException&) {
    return false;
  }
  pages->ReadHeader();
  answer(*pages);
  pages->CloseDatabaseFile();
  return true;
}

double TQBXDiskDatabaseData::GetFormatVersion() {
  double version = 0;
  QueryHeader([&version](TQBXDiskPageManager& pages) { version = pages.GetHeader().GetVersion(); });
  return version;
}

std::int64_t TQBXDiskDatabaseData::GetPageCount() {
  std::int64_t count = 0;
  QueryHeader([&count](TQBXDiskPageManager& pages) { count = pages.GetHeader().GetPageCount(); });
  return count;
}

std::int64_t TQBXDiskDatabaseData::GetFreePageCount() {
  TQBXLockScope guard(*this);
  if (pages_ == nullptr || pages_->GetFreeSpaceManager() == nullptr) return 0;
  return pages_->GetFreeSpaceManager()->GetFreePageCount();
}

bool TQBXDiskDatabaseData::IsEncrypted() {
  bool encrypted = false;
  QueryHeader([&encrypted](TQBXDiskPageManager& pages) {
    encrypted = pages.GetHeader().GetCipherAlgorithm() != 0;
  });
  return encrypted;
}

bool TQBXDiskDatabaseData::HasPassword() {
  bool flag = false;
  QueryHeader([&flag](TQBXDiskPageManager& pages) {
    flag = pages.GetHeader().Bytes()[TQBXFileHeader::kPasswordFlagOffset] == 1;
  });
  return flag;
}

bool TQBXDiskDatabaseData::CheckPassword(TQBXCryptoInfo& crypto) {
  std::uint8_t algorithm = 0;
  std::uint8_t mode = 0;
  // A file that cannot be opened proves nothing: the answer is no.
  if (!QueryHeader([&algorithm, &mode](TQBXDiskPageManager& pages) {
        algorithm = pages.GetHeader().GetCipherAlgorithm();
        mode = pages.GetHeader().GetCipherMode();
      })) {
    return false;
  }
  TQBXLockScope guard(*this);
  if (pages_ != nullptr) return algorithm == 0 || SameKey(crypto, crypto_);
  // Opened for the question: the file says how it is encrypted, the session
  // gives the key. Both the database and the session keep that cipher, so
  // the session opens the file as the test did.
  crypto.Algorithm = algorithm;
  crypto.Mode = mode;
  crypto_ = crypto;
  if (algorithm == 0) return true;
  // The page manager's key check at open is the proof.
  TQBXDiskPageManager pages(lock_params_, sleep_);
  pages.SetCryptoInfo(crypto);
  bool read_only = true;
  try {
    pages.OpenDatabaseFile(FileName(), read_only, false, false);
  } catch (const EQBXException&) {
    return false;
  }
  pages.CloseDatabaseFile();
  return true;
}

void TQBXDiskDatabaseData::AppendDatabaseToFile(const std::string& host_file_name,
                                                const std::string& target_file_name) {
  TQBXFileStream target(target_file_name, fmCreate);
  {
    TQBXFileStream host(host_file_name, fmOpenRead | fmShareDenyNone);
    CopyStream(host, target);
  }
  TQBXFileStream database(FileName(), fmOpenRead | fmShareExclusive);
  CopyStream(database, target);
}

void TQBXDiskDatabaseData::RemoveDatabaseFromFile() {
  TQBXLockScope guard(*this);
  if (pages_ != nullptr) {
    pages_->RemoveDatabaseFromFile(FileName());
    return;
  }
  TQBXDiskPageManager pages(lock_params_, sleep_);
  pages.RemoveDatabaseFromFile(FileName());
}

bool TQBXDiskDatabaseData::IsDatabaseFile() {
  TQBXLockScope guard(*this);
  if (pages_ != nullptr) return true;
  if (!TQBXDiskPageManager::DatabaseFileExists(FileName())) return false;
  TQBXDiskPageManager pages(lock_params_, sleep_);
  return pages.IsDatabaseFile(FileName());
}

// --- tables ---------------------------------------------------------------------------

void TQBXDiskDatabaseData::GetTableNames(std::vector<std::string>& names) {
  TQBXLockScope guard(*this);
  TQBXTablesLockScope tables(Pages(), lock_params_, FileName(), 10612, 10613);
  table_list_->GetTableNames(names);
  tables.Release();
}

bool TQBXDiskDatabaseData::TableExists(const std::string& name) {
  TQBXLockScope guard(*this);
  TQBXTablesLockScope tables(Pages(), lock_params_, FileName(), 10614, 10615);
  const bool exists = table_list_->TableExists(name);
  tables.Release();
  return exists;
}

TQBXTableData* TQBXDiskDatabaseData::CreateTableData(TQBXCursor& cursor) {
  return &AddTableData(std::make_unique<TQBXDiskTableData>(*this, cursor.TableName));
}

// --- table locks --------------------------------------------------------------------------

void TQBXDiskDatabaseData::GetSessionTableLocks(std::int32_t session,
                                                std::vector<TQBXTableLockEntry>& locks) {
  if (locks_ != nullptr) locks_->GetSessionTableLocks(session, locks);
}

namespace {

// A session's commit-waiting mark on a table, given back when the request
// for RW ends, granted or not.
class CommitWaitingMark {
 public:
  CommitWaitingMark(TQBXTableLocksManager& locks, const std::string& table_name,
                    std::int32_t session)
      : locks_(locks), table_name_(table_name), session_(session) {}
  ~CommitWaitingMark() {
    if (!set_) return;
    try {
      locks_.MarkCommitWaiting(table_name_, session_, false);
    } catch (...) {
      // The mark goes with the session's locks at the latest.
    }
  }
  CommitWaitingMark(const CommitWaitingMark&) = delete;
  CommitWaitingMark& operator=(const CommitWaitingMark&) = delete;

  void Set() {
    if (set_) return;
    locks_.MarkCommitWaiting(table_name_, session_, true);
    set_ = true;
  }

 private:
  TQBXTableLocksManager& locks_;
  const std::string& table_name_;
  std::int32_t session_;
  bool set_ = false;
};

}  // namespace

bool TQBXDiskDatabaseData::LockTable(const std::string& table_name, std::int32_t session,
                                     std::uint8_t mode, TQBXTableLockEntry& entry) {
  TQBXTableListRecord record;
  if (!TableList().FindTable(table_name, record)) return false;
  // A transaction's first S on a table queues behind a transaction that
  // writes it (holds IRW): that one's commit needs RW, which every S
  // refuses, so a newcomer's S would keep it from ever committing while
  // transactions come and go. An S already held only counts up.
  const bool behind_writers = mode == kLockShared && entry.SCount == 0 && entry.XCount == 0;
  // A commit asking for RW marks itself so while it asks: a transaction
  // that holds S on the table and waits for IRW (which only the committing
  // one can hold) waits for a commit that waits for it, and gives up at
  // once instead of keeping both waiting until one runs out of tries. The
  // mark misleads nobody: while such an S is held the commit cannot pass.
  const bool commit = mode == kLockReadWrite && entry.IRWCount > 0;
  const bool beside_own_share = mode == kLockIntentReadWrite && entry.SCount > 0;
  CommitWaitingMark mark(*locks_, table_name, session);
  if (commit) mark.Set();
  for (std::int32_t attempt = 1; attempt <= lock_params_.RetryCount; ++attempt) {
    const bool writers_gone =
        !behind_writers ||
        locks_->CanLockTable(attempt, record, table_name, session, kLockIntentReadWrite);
    if (writers_gone && locks_->TryLockTable(attempt, record, table_name, session, mode, &entry)) {
      return true;
    }
    if (beside_own_share && locks_->OtherCommitWaiting(table_name, session)) return false;
    sleep_(lock_params_.Delay);
  }
  return false;
}

bool TQBXDiskDatabaseData::UnlockTable(const std::string& table_name, std::int32_t session,
                                       TQBXTableLockEntry& entry) {
  return LocksManager().ReleaseTableLocks(table_name, session, &entry);
}

void TQBXDiskDatabaseData::RemoveSessionLocks(std::int32_t session) {
  if (locks_ != nullptr) locks_->RemoveSessionLocks(session);
}

namespace {
// Set while this thread commits a transaction that is to be flushed: the
// commit goes through CommitSessionPages, which a database may override.
thread_local bool flushing_commit = false;
}  // namespace

void TQBXDiskDatabaseData::CommitSessionPages(std::int32_t session) {
  if (pages_ == nullptr) return;
  pages_->CommitSessionPages(session, flushing_commit ? TQBXCommitFlush::kFlush
                                                      : TQBXCommitFlush::kLeaveUnflushed);
}

void TQBXDiskDatabaseData::RollbackSessionPages(std::int32_t session) {
  if (pages_ != nullptr) pages_->RollbackSessionPages(session);
}

void TQBXDiskDatabaseData::CommitAndFlushSessionPages(std::int32_t session) {
  struct FlushingCommit {
    FlushingCommit() { flushing_commit = true; }
    ~FlushingCommit() { flushing_commit = false; }
  } flushing;
  CommitSessionPages(session);
  FlushPages();
}

void TQBXDiskDatabaseData::FlushPages() {
  if (pages_ != nullptr) pages_->Flush();
}

// --- what the table objects use -----------------------------------------------------------

namespace {
[[noreturn]] void RaiseClosed(const std::string& file_name) {
  throw EQBXException::CreateFmt(10459, "Error - database file '%s' is not open", {file_name});
}
}  // namespace

TQBXDiskPageManager& TQBXDiskDatabaseData::Pages() const {
  if (pages_ == nullptr) RaiseClosed(FileName());
  return *pages_;
}

TQBXTableListFile& TQBXDiskDatabaseData::TableList() const {
  if (table_list_ == nullptr) RaiseClosed(FileName());
  return *table_list_;
}

TQBXTableLocksManager& TQBXDiskDatabaseData::LocksManager() const {
  if (locks_ == nullptr) RaiseClosed(FileName());
  return *locks_;
}

}  // namespace qbx
