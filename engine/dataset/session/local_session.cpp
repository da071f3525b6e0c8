// The local session: connecting through the registry, creating database
// files, header questions and transactions.
#include "engine/dataset/session/local_session.h"

#include <exception>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/tables/transaction.h"
#include "engine/dataset/session/database_registry.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/tables/disk_database_data.h"
#include "engine/storage/memory/memory_database_data.h"
#include "engine/storage/temporary/temporary_database_data.h"

namespace qbx {

namespace {

constexpr const char* kNilPointer = "Nil pointer occured";
constexpr const char* kNoTransaction = "Transaction is not started in database '%s'";

// Frees an entry nobody uses, keeping the failure that brought us here.
void ReleaseQuietly(TQBXDatabaseData& database) noexcept {
  try {
    database.ReleaseIfUnused();
  } catch (...) {
  }
}

// Frees the session's transaction on every path out of a scope: a commit or
// rollback that fails has already undone the transaction's work.
class TransactionEnd {
 public:
  explicit TransactionEnd(std::unique_ptr<TQBXTransaction>& transaction)
      : transaction_(transaction) {}
  ~TransactionEnd() { transaction_.reset(); }
  TransactionEnd(const TransactionEnd&) = delete;
  TransactionEnd& operator=(const TransactionEnd&) = delete;

 private:
  std::unique_ptr<TQBXTransaction>& transaction_;  // the session's
};

}  // namespace

TQBXLocalSession::~TQBXLocalSession() {
  try {
    SetConnected(false);
  } catch (...) {
    // A destructor never throws; the session is off all the same.
  }
}

// --- the registry --------------------------------------------------------------------

TQBXDatabaseData* TQBXLocalSession::FindDatabaseData() {
  // Only the database name chooses these two: a file called "memory" is a file.
  if (DatabaseName == kMemoryDatabaseName) return &MemoryDatabase();
  if (DatabaseName == kTemporaryDatabaseName) return &TemporaryDatabase();
  return FindDiskDatabaseData(DatabaseFileName);
}

std::unique_ptr<TQBXDiskDatabaseData> TQBXLocalSession::CreateDiskDatabaseData() {
  auto database = std::make_unique<TQBXDiskDatabaseData>(DatabaseFileName, CryptoInfo);
  DatabaseDataList().Add(database.get());
  return database;
}

TQBXDatabaseData* TQBXLocalSession::FindOrCreateDatabaseData() {
  TQBXRegistryScope registry(DatabaseDataList());
  if (TQBXDatabaseData* found = FindDatabaseData()) return found;
  // The registry owns disk entries from here on; the last session frees it.
  return CreateDiskDatabaseData().release();
}

template <typename Ask>
auto TQBXLocalSession::AskDatabase(Ask ask) {
  TQBXRegistryScope registry(DatabaseDataList());
  if (database_data_ != nullptr) return ask(*database_data_);
  if (TQBXDatabaseData* found = FindDatabaseData()) return ask(*found);
  // Made for this one question; freeing it takes it out of the registry.
  const std::unique_ptr<TQBXDiskDatabaseData> transient = CreateDiskDatabaseData();
  return ask(*transient);
}

std::string TQBXLocalSession::DatabaseDataName() const {
  return database_data_ != nullptr ? database_data_->DatabaseName() : std::string();
}

// --- connecting ------------------------------------------------------------------------

void TQBXLocalSession::SetConnected(bool connected) {
  if (connected == GetConnected()) return;
  // Held throughout, so no other thread finds an entry while its file opens or closes.
  TQBXRegistryScope registry(DatabaseDataList());
  if (!connected) {
    Disconnect();
    return;
  }
  transaction_.reset();
  TQBXDatabaseData* database = FindOrCreateDatabaseData();
  try {
    database->ConnectSession(*this);
  } catch (...) {
    ReleaseQuietly(*database);
    throw;
  }
  database_data_ = database;
}

void TQBXLocalSession::Disconnect() {
  std::exception_ptr failure;
  if (transaction_ != nullptr) {
    TransactionEnd end(transaction_);
    try {
      transaction_->Rollback();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  TQBXDatabaseData* database = std::exchange(database_data_, nullptr);
  // Each step is tried, so the entry is freed even after a failed close.
  try {
    database->DisconnectSession(*this);
  } catch (...) {
    if (failure == nullptr) failure = std::current_exception();
  }
  try {
    database->ReleaseIfUnused();
  } catch (...) {
    if (failure == nullptr) failure = std::current_exception();
  }
  if (failure != nullptr) std::rethrow_exception(failure);
}

void TQBXLocalSession::CreateDatabase() {
  TQBXRegistryScope registry(DatabaseDataList());
  if (FindDatabaseData() != nullptr) {
    throw EQBXException::Create(20092, "Cannot create database. Database is already open");
  }
  // The entry only carries the creation and leaves the registry with it.
  const std::unique_ptr<TQBXDiskDatabaseData> database = CreateDiskDatabaseData();
  database->CreateDatabase(*this);
}

// --- questions to the database --------------------------------------------------------------

void TQBXLocalSession::FlushBuffers() {
  if (database_data_ == nullptr) throw EQBXException::Create(11235, kNilPointer);
  database_data_->Flush();
}

double TQBXLocalSession::GetFormatVersion() {
  return AskDatabase([](TQBXDatabaseData& database) { return database.GetFormatVersion(); });
}

std::int64_t TQBXLocalSession::GetPageCount() {
  return AskDatabase([](TQBXDatabaseData& database) { return database.GetPageCount(); });
}

std::int64_t TQBXLocalSession::GetFreePageCount() {
  return AskDatabase([](TQBXDatabaseData& database) { return database.GetFreePageCount(); });
}

bool TQBXLocalSession::IsEncrypted() {
  return AskDatabase([](TQBXDatabaseData& database) { return database.IsEncrypted(); });
}

bool TQBXLocalSession::HasPassword() {
  return AskDatabase([](TQBXDatabaseData& database) { return database.HasPassword(); });
}

bool TQBXLocalSession::CheckPassword() {
  return AskDatabase(
      [this](TQBXDatabaseData& database) { return database.CheckPassword(CryptoInfo); });
}

bool TQBXLocalSession::DatabaseFileExists() {
  return TQBXDiskPageManager::DatabaseFileExists(DatabaseFileName);
}

void TQBXLocalSession::GetTableNames(std::vector<std::string>& names) {
  AskDatabase([&names](TQBXDatabaseData& database) { database.GetTableNames(names); });
}

bool TQBXLocalSession::TableExists(const std::string& name) {
  return AskDatabase([&name](TQBXDatabaseData& database) { return database.TableExists(name); });
}

void TQBXLocalSession::AppendDatabaseToFile(const std::string& host_file_name,
                                            const std::string& target_file_name) {
  AskDatabase([&](TQBXDatabaseData& database) {
    database.AppendDatabaseToFile(host_file_name, target_file_name);
  });
}

void TQBXLocalSession::RemoveDatabaseFromFile() {
  AskDatabase([](TQBXDatabaseData& database) { database.RemoveDatabaseFromFile(); });
}

bool TQBXLocalSession::IsDatabaseFile() {
  return AskDatabase([](TQBXDatabaseData& database) { return database.IsDatabaseFile(); });
}

// --- transactions ----------------------------------------------------------------------------

void TQBXLocalSession::StartTransaction() {
  TQBXRegistryScope registry(DatabaseDataList());
  if (database_data_ == nullptr) throw EQBXException::Create(10813, kNilPointer);
  if (transaction_ != nullptr) {
    throw EQBXException::CreateFmt(10814, "Transaction already started in database '%s'",
                                   {DatabaseDataName()});
  }
  if (dynamic_cast<TQBXDiskDatabaseData*>(database_data_) == nullptr) {
    throw EQBXException::Create(
        10831, "Cannot start transaction. Only disk databases are allowed for this");
  }
  transaction_ = std::make_unique<TQBXTransaction>(*this, *database_data_);
}

void TQBXLocalSession::Commit(bool flush) {
  if (database_data_ == nullptr) throw EQBXException::Create(10815, kNilPointer);
  if (transaction_ == nullptr) {
    throw EQBXException::CreateFmt(10816, kNoTransaction, {DatabaseDataName()});
  }
  TransactionEnd end(transaction_);
  transaction_->Commit(flush);
}

void TQBXLocalSession::Rollback() {
  if (database_data_ == nullptr) throw EQBXException::Create(10817, kNilPointer);
  if (transaction_ == nullptr) {
    throw EQBXException::CreateFmt(10818, kNoTransaction, {DatabaseDataName()});
  }
  TransactionEnd end(transaction_);
  transaction_->Rollback();
}

void TQBXLocalSession::ReleaseSessionLocks() {
  if (database_data_ != nullptr) database_data_->RemoveSessionLocks(SessionID);
}

}  // namespace qbx
