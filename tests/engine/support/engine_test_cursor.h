// A working cursor for the storage engines' tests (and benchmarks): it does
// what the dataset layer's local cursor does with a table object — opens the
// table through its session's database object, keeps the field lists and a
// record buffer, reads, inserts, edits and deletes through the table object,
// filters, ranges, BLOB streams — so the engines and the table layer can be
// driven end to end before that layer exists. ScopedTestCursorFactory makes
// the table layer open its constraint cursors as this class.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/lock_scope.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/local_cursor_factory.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/cursor/session.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/database_data.h"
#include "engine/core/tables/table_data.h"
#include "engine/core/tables/transaction.h"
#include "engine/core/values/variant.h"
#include "engine/storage/blobs/local_blob_stream.h"
#include "tests/engine/support/cursor_named_fields.h"
#include "tests/engine/support/inert_cursor.h"
#include "tests/engine/support/inert_session.h"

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

class EngineTestCursor : public testing_support::NamedFieldAccess<testing_support::InertCursor> {
 public:
  EngineTestCursor() = default;
  EngineTestCursor(TQBXBaseSession& session, const std::string& table_name) {
    Session = &session;
    TableName = table_name;
  }
  ~EngineTestCursor() override {
    try {
      CloseTable();
    } catch (...) {
    }
  }

  TQBXTableData* Table() const { return table_; }
  TQBXDatabaseData& Database() const {
    auto* session = dynamic_cast<EngineTestSession*>(Session);
    if (session == nullptr) throw std::logic_error("test cursor without a test session");
    return session->Database();
  }

  // --- table operations ----------------------------------------------------
  void CreateTable(TQBXFieldDefs& fields, TQBXIndexDefs& indexes,
                   TQBXConstraintDefs& constraints) override {
    TQBXDatabaseData& database = Database();
    TQBXLockScope guard(database);
    TQBXTableData* table = database.CreateTableData(*this);
    try {
      table->CreateTable(this, fields, indexes, constraints);
    } catch (...) {
      database.FreeTableData(table);
      throw;
    }
  }

  void OpenTable(TQBXFieldDefs* fields, TQBXIndexDefs* indexes,
                 TQBXConstraintDefs* constraints) override {
    if (TableOpen) return;
    TQBXDatabaseData& database = Database();
    TQBXLockScope guard(database);
    TQBXTableData* table = (InMemory || TemporaryTable) ? database.FindTableData(*this)
                                                         : database.GetTableData(*this);
    if (table == nullptr) {
      if (!InMemory) {
        throw EQBXException::CreateFmt(10028, "Table not found, table name = %s", {TableName});
      }
      TQBXFieldDefs no_fields;
      TQBXIndexDefs no_indexes;
      TQBXConstraintDefs no_constraints;
      table = database.CreateTableData(*this);
      table->CreateTable(this, fields ? *fields : no_fields, indexes ? *indexes : no_indexes,
                         constraints ? *constraints : no_constraints);
    }
    table->OpenTable(*this);
    table_ = table;
    AtBOF = true;
    AtEOF = false;
    CursorIndexDefs = std::make_unique<TQBXIndexDefs>();
    CursorIndexDefs->Assign(table->IndexDefs());
    RecordSet = std::make_shared<TQBXRecordBitmap>(table);
    TableOpen = true;
  }

  void InitFieldDefs() override {
    TableFieldDefs = std::make_unique<TQBXFieldDefs>();
    TableFieldDefs->Assign(table_->FieldDefs());
    TableFieldDefs->CalcFieldOffsets();
    CursorFieldDefs = std::make_unique<TQBXFieldDefs>();
    CursorFieldDefs->Assign(table_->FieldDefs());
    CursorFieldDefs->CalcFieldOffsets();
    for (std::int32_t i = 0; i < CursorFieldDefs->GetCount(); ++i) {
      CursorFieldDefs->GetFieldDef(i).TableFieldNo = i;
    }
    CalcBufferSizes();
    CursorConstraintDefs = std::make_unique<TQBXConstraintDefs>();
    if (table_->ConstraintManager() != nullptr) {
      CursorConstraintDefs->Assign(table_->ConstraintManager()->ConstraintDefs());
    }
  }

  void CloseTable() override {
    if (table_ == nullptr) return;
    blobs_.clear();
    RecordSet.reset();
    FilterTextExpression.reset();
    FilterExpression.reset();
    TQBXTableData* table = table_;
    table_ = nullptr;
    TableOpen = false;
    table->CloseTable(*this);  // a temporary table may free itself here
  }

  TQBXIndexDefs& GetIndexDefs() override {
    if (!CursorIndexDefs) CursorIndexDefs = std::make_unique<TQBXIndexDefs>();
    if (table_ != nullptr) CursorIndexDefs->Assign(table_->IndexDefs());
    return *CursorIndexDefs;
  }

  void DeleteTable(bool force) override {
    TQBXTableData* table = Database().FindTableData(*this);
    if (table == nullptr) {
      throw EQBXException::CreateFmt(10028, "Table not found, table name = %s", {TableName});
    }
    table->DeleteTable(Session, force, false);
  }
  void EmptyTable() override { table_->EmptyTable(this); }
  void RenameTable(const std::string& new_name) override {
    TQBXTableData* table = Database().FindTableData(*this);
    if (table == nullptr) {
      throw EQBXException::CreateFmt(10028, "Table not found, table name = %s", {TableName});
    }
    table->RenameTable(this, new_name);
    TableName = new_name;
  }
  void AddForeignKey(const TQBXConstraintDefForeignKey& definition) override {
    table_->AddForeignKey(*this, definition);
  }
  void DeleteConstraint(const std::string& name, bool keep_pair, bool force) override {
    if (table_ == nullptr) {
      throw EQBXException::CreateFmt(11484, "Table not found, table name = %s", {TableName});
    }
    if (!Exclusive) {
      throw EQBXException::CreateFmt(11486, "Error - table '%s' is not opened in exclusive mode",
                                     {TableName});
    }
    table_->DeleteConstraint(*this, name, keep_pair, force);
  }
  void AddIndex(const TQBXIndexDef& definition) override {
    TQBXIndexDef copy;
    copy.Assign(definition);
    table_->AddIndex(copy, *this);
  }
  void DeleteIndex(const std::string& name) override {
    const TQBXIndexDef* definition = table_->IndexDefs().FindIndexDef(name);
    if (definition == nullptr) throw std::invalid_argument("no index " + name);
    table_->DeleteIndex(definition->ObjectID, this);
  }

  // --- records ---------------------------------------------------------------
  std::int64_t GetRecordCount() override { return table_->GetRecordCount(*this); }
  std::uint8_t GetRecord(std::uint8_t direction) override {
    return table_->GetRecord(*this, direction);
  }
  void SetRecNo(std::int64_t n) override { table_->SetRecNo(*this, n); }
  std::int64_t GetRecNo() override { return table_->GetRecNo(*this); }
  void First() {
    SetBOF();
    GetRecord(kGetNext);
  }

  // A new record: every field NULL, then the defaults and autoincrement
  // values (not on a temporary table, which has no sequences).
  void BeginInsert() override {
    inserting_ = true;
    InitRecord(RecordBuffer, false);
    if (!table_->TemporaryTable) table_->ApplyFieldDefaults(*this, RecordBuffer, true);
  }
  void BeginEdit() override {
    inserting_ = false;
    std::memcpy(OldRecordBuffer, RecordBuffer, static_cast<std::size_t>(RecordBufferSize));
  }
  void CancelEdit(bool cancelling_insert) override {
    table_->CancelEdit(*this, cancelling_insert);
    if (!inserting_) {
      std::memcpy(RecordBuffer, OldRecordBuffer, static_cast<std::size_t>(RecordBufferSize));
    }
  }
  // Checks the constraints and stores the record; Status tells the result.
  void PostRecord(bool /*append*/) override {
    const std::int32_t session = Session->SessionID;
    Status = kCursorStatusOk;
    if (inserting_) {
      table_->CheckConstraints(this, session, false, RecordID, true, nullptr, RecordBuffer);
      if (!table_->InsertRecord(*this)) Status = kCursorStatusInsertFailed;
    } else {
      table_->CheckConstraints(this, session, false, RecordID, false, OldRecordBuffer,
                               RecordBuffer);
      if (!table_->UpdateRecord(*this)) Status = kCursorStatusUpdateFailed;
    }
  }
  void DeleteRecord() override {
    Status = table_->DeleteRecord(*this) ? kCursorStatusOk : kCursorStatusDeleteFailed;
  }
  std::int32_t DeleteRecords() override {
    table_->DeleteRecords(*this);
    return 0;
  }
  std::int32_t UpdateRecords(const std::vector<std::string>& names, std::uint8_t flag,
                             const TQBXBulkUpdateValues& values) override {
    table_->UpdateRecords(*this, names, values, flag != 0);
    return 0;
  }
  void ClearRecordBitmap() override {
    if (RecordSet) RecordSet->SetValid(false);
  }

  // --- filters, ranges, searches -------------------------------------------
  void SetFilter(const std::string& text, bool case_insensitive, bool partial) override {
    auto expression = std::make_shared<TQBXExpression>();
    expression->ParseFilter(this, text, case_insensitive, partial);
    FilterTextExpression = std::move(expression);
    ClearRecordBitmap();
  }
  void ClearFilter() override {
    FilterTextExpression.reset();
    ClearRecordBitmap();
  }
  void SetFilterExpression(std::shared_ptr<TQBXExpression> expression) override {
    FilterExpression = std::move(expression);
    ClearRecordBitmap();
  }
  bool Locate(const std::string& field_names, const std::vector<const TQBXVariant*>& values,
              bool case_insensitive, bool partial) override {
    return table_->Locate(*this, field_names, values, case_insensitive, partial);
  }
  bool GotoKey(SearchCondition condition_type) override {
    return table_->GotoKey(*this, condition_type);
  }
  void CancelRange() override { SetRange(nullptr, nullptr, false, false, 0, 0); }

  // --- BLOB streams ----------------------------------------------------------
  TQBXStream* OpenBlob(bool for_new_record, std::int32_t n, std::int32_t mode) override {
    const std::int32_t field_no = CursorFieldDefs->GetFieldDef(n).TableFieldNo;
    std::unique_ptr<TQBXStream> stream =
        table_->OpenBLOBStream(*this, for_new_record, mode, field_no);
    blobs_.push_back({field_no, mode, std::move(stream)});
    return blobs_.back().stream.get();
  }
  void CloseBlob(std::int32_t n) override {
    const std::int32_t field_no = CursorFieldDefs->GetFieldDef(n).TableFieldNo;
    for (auto it = blobs_.begin(); it != blobs_.end();) {
      if (it->field_no != field_no) {
        ++it;
        continue;
      }
      if (it->mode == kBlobWrite || it->mode == kBlobReadWrite) {
        table_->WriteBLOBToRecord(*this, field_no, *it->stream);
      }
      it = blobs_.erase(it);
    }
  }
  void FreeBlobs(bool only_writable) override {
    for (auto it = blobs_.begin(); it != blobs_.end();) {
      const bool writable = it->mode == kBlobWrite || it->mode == kBlobReadWrite;
      it = (!only_writable || writable) ? blobs_.erase(it) : it + 1;
    }
  }
  // Writes bytes as the value of BLOB field n of the record buffer.
  void WriteBlob(std::int32_t n, const std::string& bytes) {
    TQBXStream* stream = OpenBlob(false, n, kBlobWrite);
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    stream->Modified = 1;
    CloseBlob(n);
  }
  // The whole value of BLOB field n of the record buffer ("" when NULL).
  std::string ReadBlob(std::int32_t n) {
    TQBXStream* stream = OpenBlob(false, n, kBlobRead);
    std::string bytes(static_cast<std::size_t>(stream->GetSize()), '\0');
    stream->SetPosition(0);
    if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    CloseBlob(n);
    return bytes;
  }

  std::int64_t GetLastAutoIncValue(std::int32_t n) override {
    return table_->GetLastAutoIncValue(n, Session->SessionID);
  }
  void SetAutoIncValue(std::int32_t n, std::int64_t value) override {
    table_->SetAutoIncValue(n, this, value);
  }
  void BeginRead() override { table_->BeginRead(Session->SessionID); }
  void EndRead() override { table_->EndRead(Session->SessionID); }

  // Every record the cursor sees, from the first, as the named integer field
  // (NULL as -1); leaves the cursor at EOF.
  std::vector<std::int64_t> Column(const std::string& name) {
    std::vector<std::int64_t> values;
    SetBOF();
    while (GetRecord(kGetNext) == kGetRecordOk) values.push_back(IsNull(name) ? -1 : Int(name));
    return values;
  }

 private:
  struct OpenStream {
    std::int32_t field_no;                // table field number
    std::int32_t mode;                    // TQBXBlobMode
    std::unique_ptr<TQBXStream> stream;
  };

  TQBXTableData* table_ = nullptr;  // borrowed: the database object owns it
  bool inserting_ = false;
  std::vector<OpenStream> blobs_;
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
