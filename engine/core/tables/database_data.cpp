// The database object and the process-wide list of database objects.
#include "engine/core/tables/database_data.h"

#include <algorithm>

#include "engine/core/base/name_case.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/table_data.h"

namespace qbx {

// Keeps one database's sessions, open table objects and object-ID sequence behind a re-entrant
// lock, and the process's list of databases behind a second one. A cursor's request for a table
// goes through GetTableData, which looks among the open tables by name and has the engine create a
// table object on a miss. The lock must be re-entrant because such methods call others that take
// it again. Table objects are owned here, while sessions and listed databases are borrowed
// pointers.
TQBXDatabaseData::TQBXDatabaseData(std::string name)
    : name_(std::move(name)), object_ids_(std::make_unique<TQBXSequenceDef>()) {}

TQBXDatabaseData::~TQBXDatabaseData() {
  // Runs before this object's lock is taken: the lock order is list first, then database, and the
  // reverse could deadlock with a thread that holds the list and waits for this object.
  DatabaseDataList().Remove(this);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  tables_.clear();
}

void TQBXDatabaseData::ConnectSession(TQBXBaseSession& session) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  sessions_.push_back(&session);
}

void TQBXDatabaseData::DisconnectSession(TQBXBaseSession& session) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Erases one entry only, so a session connected twice stays listed until its second disconnect.
  // An unknown session changes nothing.
  const auto it = std::find(sessions_.begin(), sessions_.end(), &session);
  if (it != sessions_.end()) sessions_.erase(it);
}

void TQBXDatabaseData::GetTableNames(std::vector<std::string>& names) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& table : tables_) names.push_back(table->TableName());
}

bool TQBXDatabaseData::TableExists(const std::string& name) {
  std::vector<std::string> names;
  // The call is virtual, so an engine that overrides GetTableNames to report more than the open
  // tables changes this answer as well.
  GetTableNames(names);
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& each) { return SameName(each, name); });
}

TQBXTableData* TQBXDatabaseData::FindTableData(const TQBXCursor& cursor) {
  return FindTableByName(cursor.TableName);
}

TQBXTableData* TQBXDatabaseData::GetTableData(TQBXCursor& cursor) {
  // Held across both the search and the creation; otherwise two threads could both miss and each
  // create an object for the same table.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  TQBXTableData* table = FindTableData(cursor);
  return table != nullptr ? table : CreateTableData(cursor);
}

std::int32_t TQBXDatabaseData::GetNextObjectID() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const std::int64_t value = object_ids_->NextValue();
  // Checked before the cast, which would turn 2147483648 into a negative ID.
  if (value > INT32_MAX || value < INT32_MIN) throw ERangeError();
  return static_cast<std::int32_t>(value);
}

std::int64_t TQBXDatabaseData::CurrentObjectIDValue() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return object_ids_->CurrentValue;
}

void TQBXDatabaseData::RaiseObjectIDValue(std::int64_t value) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Never lowers the sequence: with a current value of 80, a value of 50 is ignored, so IDs up to
  // 80 are not handed out again.
  if (value > object_ids_->CurrentValue) object_ids_->CurrentValue = value;
}

TQBXTableData& TQBXDatabaseData::AddTableData(std::unique_ptr<TQBXTableData> table) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  tables_.push_back(std::move(table));
  return *tables_.back();
}

void TQBXDatabaseData::FreeTableData(TQBXTableData* table) {
  // Declared outside the locked block, so the table object's destructor runs after the lock is
  // released.
  std::unique_ptr<TQBXTableData> doomed;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = std::find_if(tables_.begin(), tables_.end(),
                                 [&](const auto& each) { return each.get() == table; });
    if (it == tables_.end()) return;
    doomed = std::move(*it);
    tables_.erase(it);
  }
}

TQBXTableData* TQBXDatabaseData::FindTableByName(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The pointer returned is borrowed and stays valid only until FreeTableData or this object's
  // destructor frees the table.
  for (const auto& table : tables_) {
    if (SameName(table->TableName(), name)) return table.get();
  }
  return nullptr;
}

std::vector<TQBXTableData*> TQBXDatabaseData::OpenTables() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::vector<TQBXTableData*> tables;
  for (const auto& table : tables_) tables.push_back(table.get());
  return tables;
}

std::vector<TQBXBaseSession*> TQBXDatabaseData::ConnectedSessions() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sessions_;
}

// --- DatabaseDataList ----------------------------------------------------------

void TQBXDatabaseDataList::Add(TQBXDatabaseData* database) {
  // Duplicates are not looked for and Remove takes out one entry, so an object is to be added
  // once.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  items_.push_back(database);
}

void TQBXDatabaseDataList::Remove(TQBXDatabaseData* database) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const auto it = std::find(items_.begin(), items_.end(), database);
  if (it != items_.end()) items_.erase(it);
}

bool TQBXDatabaseDataList::Contains(const TQBXDatabaseData* database) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Compares addresses without following them, so the pointer asked about need not point to a live
  // object.
  return std::find(items_.begin(), items_.end(), database) != items_.end();
}

TQBXDatabaseData* TQBXDatabaseDataList::FindByName(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (TQBXDatabaseData* database : items_) {
    if (SameName(database->DatabaseName(), name)) return database;
  }
  return nullptr;
}

std::vector<TQBXDatabaseData*> TQBXDatabaseDataList::Items() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return items_;
}

TQBXDatabaseDataList& DatabaseDataList() {
  // Never destroyed: database objects may leave it during static destruction.
  static auto* list = new TQBXDatabaseDataList();
  return *list;
}

}  // namespace qbx
