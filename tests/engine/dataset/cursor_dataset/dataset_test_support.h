// A small dataset descendant that opens one table through a local cursor,
// and a fixture with database components on a database file in a scratch
// folder and on the process's in-memory database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/components/session_list.h"
#include "engine/dataset/cursor/local_cursor.h"
#include "engine/dataset/cursor_dataset/dataset.h"
#include "engine/dataset/definitions/field_def_conversion.h"
#include "dataset_base/field.h"
#include "tests/engine/support/engine_test_cursor.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::dataset_testing {

using engine_testing::AddField;

// The dataset on one table of its database, as the table component will
// open it: a local cursor of the database's session object.
class TestTable : public TQBXDataSet {
 public:
  TestTable(const std::string& database_name, const std::string& table_name)
      : table_name_(table_name) {
    SetDatabaseName(database_name);
  }
  ~TestTable() override { Close(); }

  // Orders the records by the index ("" storage order).
  void UseIndex(const std::string& name) {
    CheckBrowseMode();
    SwitchToIndex(name);
    First();
  }
  // A range on the current index's first column, both ends inclusive.
  void UseRange(const host::Variant& low, const host::Variant& high) {
    host::TField* key = Fields().FieldByNumber(IndexFieldNumbers.at(0));
    WriteKey(kKeyRangeStart, *key, low);
    WriteKey(kKeyRangeEnd, *key, high);
    const TQBXRecordLayout layout = Layout();
    Cursor()->SetRange(KeyBuffer(kKeyRangeStart), KeyBuffer(kKeyRangeEnd), false, false, 1, 1);
    std::memcpy(KeyBuffer(kKeyCurrentRangeStart), KeyBuffer(kKeyRangeStart),
                static_cast<std::size_t>(layout.DataSize() + kKeyTrailerSize));
    std::memcpy(KeyBuffer(kKeyCurrentRangeEnd), KeyBuffer(kKeyRangeEnd),
                static_cast<std::size_t>(layout.DataSize() + kKeyTrailerSize));
    First();
  }
  using TQBXDataSet::ActiveRecordBuffer;
  using TQBXDataSet::IndexFieldCount;
  using TQBXDataSet::ResetCursorRange;
  using TQBXDataSet::SwitchToIndex;

 protected:
  std::unique_ptr<TQBXCursor> CreateHandle() override {
    auto cursor = std::make_unique<TQBXLocalCursor>();
    cursor->Session = Database()->Handle();
    cursor->TableName = table_name_;
    cursor->InMemory = InMemory();
    cursor->ReadOnly = ReadOnly();
    cursor->OpenTable(nullptr, nullptr, nullptr);
    return cursor;
  }

 private:
  // Enters value into a key buffer as the table component's key entry does.
  void WriteKey(int n, host::TField& field, const host::Variant& value) {
    InitKeyBuffer(n);
    CurrentKeyBuffer = KeyBuffer(n);
    const host::TDataSetState previous = SetTempState(host::dsSetKey);
    field.SetAsVariant(value);
    RestoreState(previous);
    Layout().SetKeyModified(KeyBuffer(n), true);
    CurrentKeyBuffer = nullptr;
  }

  std::string table_name_;
};

// One index: name, columns (name, descending, case-insensitive), flags.
struct WantedIndex {
  std::string name;
  std::vector<TQBXIndexColumn> columns;
  bool primary = false;
};

class DataSetTest : public ::testing::Test {
 protected:
  DataSetTest() : previous_folder_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.path());
    StartEngine();
  }
  ~DataSetTest() override {
    disk_databases_.clear();
    for (const std::string& table : memory_tables_) DropMemoryTable(table);
    memory_database_.reset();
    std::filesystem::current_path(previous_folder_);
  }

  // A connected component on a new database file, locks tried twice.
  std::unique_ptr<TQBXDatabase> DiskDatabase(const std::string& database_name,
                                             const std::string& file_name, bool create = true) {
    auto database = std::make_unique<TQBXDatabase>();
    database->SetDatabaseName(database_name);
    database->SetDatabaseFileName(folder_.path() + "/" + file_name);
    database->LockParams().SetRetryCount(2);
    database->LockParams().SetDelay(1);
    if (create) database->CreateDatabase();
    database->Open();
    return database;
  }
  // A database file of the test's (kept until the test ends) or the
  // in-memory database, for tests run on both.
  TQBXDatabase& DiskOrMemoryDatabase(bool on_disk, const std::string& file_name) {
    if (!on_disk) return MemoryDatabase();
    disk_databases_.push_back(DiskDatabase("DB", file_name));
    return *disk_databases_.back();
  }
  // The component datasets named "MEMORY" use; tables made through it are
  // dropped when the test ends.
  TQBXDatabase& MemoryDatabase() {
    if (!memory_database_) {
      memory_database_ = std::make_unique<TQBXDatabase>();
      memory_database_->SetDatabaseName(TQBXDatabase::kMemoryDatabaseName);
      memory_database_->Open();
    }
    return *memory_database_;
  }
  // Creates the table in the database through a cursor of its own.
  void CreateTable(TQBXDatabase& database, const std::string& table,
                   const std::function<void(TQBXFieldDefs&)>& fields,
                   const std::vector<WantedIndex>& indexes = {}) {
    TQBXFieldDefs field_defs;
    fields(field_defs);
    TQBXConstraintDefs constraints;
    CreateTable(database, table, field_defs, constraints, indexes);
  }
  // Creates the table from engine-specific definitions, with the NOT NULL
  // and CHECK constraints they carry.
  void CreateTable(TQBXDatabase& database, const std::string& table,
                   const TQBXAdvFieldDefs& fields, const std::vector<WantedIndex>& indexes = {}) {
    TQBXFieldDefs field_defs;
    TQBXConstraintDefs constraints;
    TQBXIndexDefs no_indexes;
    AdvFieldDefsToEngineDefs(fields, no_indexes, TableLifetime::kPermanent, field_defs, constraints);
    CreateTable(database, table, field_defs, constraints, indexes);
  }
  void CreateTable(TQBXDatabase& database, const std::string& table, TQBXFieldDefs& field_defs,
                   TQBXConstraintDefs& constraints, const std::vector<WantedIndex>& indexes) {
    TQBXIndexDefs index_defs;
    for (const WantedIndex& wanted : indexes) {
      TQBXIndexDef& index = index_defs.AddIndexDef();
      index.Name = wanted.name;
      index.Columns = wanted.columns;
      index.Primary = index.Unique = wanted.primary;
    }
    TQBXLocalCursor cursor;
    cursor.Session = database.Handle();
    cursor.TableName = table;
    cursor.InMemory = &database == memory_database_.get();
    cursor.Exclusive = true;
    cursor.CreateTable(field_defs, index_defs, constraints);
    cursor.CloseTable();
    if (cursor.InMemory) memory_tables_.push_back(table);
  }

  std::string Path(const std::string& name) const { return folder_.path() + "/" + name; }

 private:
  void DropMemoryTable(const std::string& table) {
    try {
      TQBXLocalCursor cursor;
      cursor.Session = MemoryDatabase().Handle();
      cursor.TableName = table;
      cursor.InMemory = true;
      cursor.DeleteTable(true);
    } catch (...) {
      ADD_FAILURE() << "could not drop memory table " << table;
    }
  }

  test::ScratchFolder folder_;
  std::filesystem::path previous_folder_;
  std::unique_ptr<TQBXDatabase> memory_database_;
  std::vector<std::unique_ptr<TQBXDatabase>> disk_databases_;
  std::vector<std::string> memory_tables_;
};

// Field values of the current record as text, "<null>" for NULL.
inline std::string Text(host::TDataSet& dataset, const std::string& field) {
  host::TField* f = dataset.FieldByName(field);
  return f->IsNull() ? "<null>" : f->AsString();
}

}  // namespace qbx::dataset_testing
