// Sessions and cursors for the storage engines' tests (and benchmarks and
// fuzz targets): a session bound to one database object, and a test cursor
// that lets the table layer's errors raise. ScopedTestCursorFactory makes the
// table layer open its constraint cursors as that cursor.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/local_cursor_factory.h"
#include "engine/core/cursor/session.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/transaction.h"
#include "engine/storage/memory/memory_database_data.h"
#include "tests/engine/support/inert_session.h"
#include "tests/engine/support/test_cursor.h"

namespace qbx::engine_testing {

// Appends a field definition; size for the types that take one, else 0.
inline TQBXFieldDef& AddField(TQBXFieldDefs& fields, const std::string& name,
                              AdvancedFieldType type, std::int32_t size = 0) {
  TQBXFieldDef& field = fields.AddFieldDef();
  field.Name = name;
  field.SetDataType(type, size);
  return field;
}

// A session bound to one database object; connected for its lifetime.
class EngineTestSession : public testing_support::InertSession {
 public:
  explicit EngineTestSession(TQBXDatabaseData& database) : EngineTestSession(database, nullptr) {}
  // configure sets the connection settings (lock tries, flags) before the
  // session connects.
  EngineTestSession(TQBXDatabaseData& database,
                    const std::function<void(TQBXBaseSession&)>& configure)
      : database_(database) {
    DatabaseName = database.DatabaseName();
    if (configure) configure(*this);
    database_.ConnectSession(*this);
  }
  ~EngineTestSession() override {
    transaction_.reset();
    database_.DisconnectSession(*this);
  }

  TQBXDatabaseData& Database() { return database_; }
  TQBXTransaction* Transaction() override { return transaction_.get(); }
  TQBXDatabaseData* GetDatabaseData() override { return &database_; }

  bool GetConnected() override { return true; }
  bool DatabaseFileExists() override { return true; }
  void GetTableNames(std::vector<std::string>& names) override { database_.GetTableNames(names); }
  bool TableExists(const std::string& name) override { return database_.TableExists(name); }
  bool InTransaction() override { return transaction_ != nullptr; }
  void StartTransaction() override {
    transaction_ = std::make_unique<TQBXTransaction>(*this, database_);
  }
  // As the local session: a failed commit has rolled back, and the
  // transaction ends either way.
  void Commit(bool flush) override {
    const std::unique_ptr<TQBXTransaction> transaction = std::move(transaction_);
    transaction->Commit(flush);
  }
  void Rollback() override {
    transaction_->Rollback();
    transaction_.reset();
  }

 private:
  TQBXDatabaseData& database_;                    // borrowed
  std::unique_ptr<TQBXTransaction> transaction_;  // the open transaction, if any
};

// The storage engines' tests (and benchmarks and fuzz targets) see the
// table layer's own answers through the local cursor: its errors raise
// instead of becoming a status, every read goes to the table object (no
// reading ahead), an edit takes no record lock of its own (the tests take
// it where they want one) and a temporary table is asked rather than
// refused. The rest is the local cursor's.
class EngineTestCursor : public TestCursor {
 public:
  // The table layer opens its constraint cursors this way, and sets them up.
  EngineTestCursor() = default;
  // A cursor on a table of the memory database opens it as an in-memory
  // table, as the dataset layer does.
  EngineTestCursor(TQBXBaseSession& session, const std::string& table_name)
      : TestCursor(session, table_name) {
    InMemory = dynamic_cast<TQBXMemoryDatabaseData*>(session.GetDatabaseData()) != nullptr;
  }

  std::uint8_t GetRecord(std::uint8_t direction) override {
    return Table()->GetRecord(*this, direction);
  }
  // A new record: every field NULL, then the defaults and autoincrement
  // values (not on a temporary table, which has no sequences).
  void BeginInsert() override {
    inserting_ = true;
    InitRecord(RecordBuffer, true);
  }
  // Edit (TestCursor) keeps the record as it was first.
  void BeginEdit() override { inserting_ = false; }
  void CancelEdit(bool cancelling_insert) override {
    Table()->CancelEdit(*this, cancelling_insert);
    if (!inserting_) {
      std::memcpy(RecordBuffer, OldRecordBuffer, static_cast<std::size_t>(RecordBufferSize));
    }
  }
  // Checks the constraints and stores the record; Status tells the result.
  void PostRecord(bool /*append*/) override {
    TQBXTableData& table = *Table();
    const std::int32_t session = Session->SessionID;
    Status = kCursorStatusOk;
    table.CheckConstraints(this, session, false, RecordID, inserting_,
                           inserting_ ? nullptr : OldRecordBuffer, RecordBuffer);
    if (inserting_) {
      if (!table.InsertRecord(*this)) Status = kCursorStatusInsertFailed;
    } else if (!table.UpdateRecord(*this)) {
      Status = kCursorStatusUpdateFailed;
    }
  }
  // Deletes the record last read.
  void DeleteRecord() override {
    Status = Table()->DeleteRecord(*this) ? kCursorStatusOk : kCursorStatusDeleteFailed;
  }

 private:
  bool inserting_ = false;  // BeginInsert, not BeginEdit, came last
};

// Registers EngineTestCursor as the local cursor for the scope's lifetime.
class ScopedTestCursorFactory : public TQBXLocalCursorFactory {
 public:
  ScopedTestCursorFactory() { RegisterLocalCursorFactory(this); }
  ~ScopedTestCursorFactory() override { RegisterLocalCursorFactory(nullptr); }
  ScopedTestCursorFactory(const ScopedTestCursorFactory&) = delete;
  ScopedTestCursorFactory& operator=(const ScopedTestCursorFactory&) = delete;

  std::unique_ptr<TQBXCursor> NewLocalCursor() override {
    return std::make_unique<EngineTestCursor>();
  }
};

}  // namespace qbx::engine_testing
