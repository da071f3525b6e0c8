// Test doubles for the record, field and index managers and the indexes
// built on them: a session, a cursor whose reads walk a record store, a
// record manager holding records in a map in storage order, and a table
// that offers all three to an index manager and a record set.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/cursor/session.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/tables/managers/index_manager.h"
#include "tests/engine/support/inert_cursor.h"
#include "tests/engine/support/inert_session.h"

namespace qbx::index_testing {

inline TQBXRecordID Id(std::int32_t n) { return TQBXRecordID{n, static_cast<std::uint16_t>(n % 7)}; }

// A session that only knows its ID and whether a transaction is open.
class TestSession : public testing_support::InertSession {
 public:
  explicit TestSession(std::int32_t id) { SessionID = id; }
  bool GetConnected() override { return true; }
  double GetFormatVersion() override { return 4.2; }
  bool DatabaseFileExists() override { return true; }
  bool TableExists(const std::string&) override { return true; }
  bool IsDatabaseFile() override { return true; }
  bool InTransaction() override { return in_transaction; }
  void StartTransaction() override { in_transaction = true; }
  void Commit(bool) override { in_transaction = false; }
  void Rollback() override { in_transaction = false; }

  bool in_transaction = false;
};

// Records in storage order (by PageNo), IDs handed out ascending.
class MapRecordManager : public TQBXBaseRecordManager {
 public:
  explicit MapRecordManager(std::int32_t record_size) : record_size_(record_size) {}

  void EmptyRecords(std::int32_t) override {
    records.clear();
    record_count_ = 0;
  }
  bool InsertRecord(std::int32_t, const std::uint8_t* record, TQBXRecordID& id) override {
    id = Id(next_++);
    records[id.PageNo] = {id, std::vector<std::uint8_t>(record, record + record_size_)};
    record_count_ = static_cast<std::int64_t>(records.size());
    return true;
  }
  bool UpdateRecord(std::int32_t, const TQBXRecordID& id, const std::uint8_t* record) override {
    auto found = records.find(+id.PageNo);
    if (found == records.end()) return false;
    found->second.data.assign(record, record + record_size_);
    return true;
  }
  bool DeleteRecord(std::int32_t, const TQBXRecordID& id) override {
    const bool erased = records.erase(+id.PageNo) != 0;
    record_count_ = static_cast<std::int64_t>(records.size());
    return erased;
  }
  bool RecordExists(std::int32_t, const TQBXRecordID& id) override {
    return records.count(+id.PageNo) != 0;
  }
  void GetRecord(TQBXGetRecordRequest& request) override {
    ++reads;
    auto at = records.end();
    if (request.Direction == kGetCurrent) {
      at = request.AtBOF || request.AtEOF ? records.end() : records.find(+request.PageNo);
      if (at == records.end()) {
        request.Result = kGetRecordNone;
        return;
      }
    } else if (request.Direction == kGetNext) {
      at = request.AtBOF ? records.begin() : records.upper_bound(+request.PageNo);
      if (request.AtEOF || at == records.end()) {
        request.Result = kGetRecordEOF;
        request.AtEOF = 1;
        return;
      }
    } else {
      at = request.AtEOF ? records.end() : records.lower_bound(+request.PageNo);
      if (request.AtBOF || at == records.begin()) {
        request.Result = kGetRecordBOF;
        request.AtBOF = 1;
        return;
      }
      --at;
    }
    request.SetPosition(at->second.id);
    request.AtBOF = 0;
    request.AtEOF = 0;
    if (request.RecordBuffer != nullptr) {
      std::memcpy(request.RecordBuffer, at->second.data.data(), at->second.data.size());
    }
    request.Result = kGetRecordOk;
  }
  std::int64_t GetRecNoByPosition(const TQBXRecordID&) override { return -1; }

  struct Stored {
    TQBXRecordID id;
    std::vector<std::uint8_t> data;
  };
  std::map<std::int32_t, Stored> records;  // by PageNo, which is storage order
  std::int64_t reads = 0;

 private:
  std::int32_t record_size_;
  std::int32_t next_ = 1;
};

// A cursor over a table's fields whose GetRecord walks a record manager in
// storage order; every other operation does nothing.
class TableCursor : public testing_support::UnlockedCursor {
 public:
  TableCursor(const TQBXFieldDefs& fields, TQBXBaseRecordManager* records, TQBXBaseSession* session)
      : records_(records) {
    Session = session;
    TableFieldDefs = std::make_unique<TQBXFieldDefs>();
    TableFieldDefs->Assign(fields);
    TableFieldDefs->CalcFieldOffsets();
    CalcBufferSizes();
    AtBOF = true;
  }

  // Gives the cursor record buffers of its own (new and old).
  void OwnBuffers() {
    own_ = AllocRecordBuffer();
    old_ = AllocRecordBuffer();
    std::memset(own_.get(), 0, static_cast<std::size_t>(RecordBufferSize));
    std::memset(old_.get(), 0, static_cast<std::size_t>(RecordBufferSize));
    RecordBuffer = own_.get();
    OldRecordBuffer = old_.get();
  }

  std::uint8_t GetRecord(std::uint8_t direction) override {
    TQBXGetRecordRequest request;
    request.SessionID = Session != nullptr ? Session->SessionID : -1;
    request.Direction = direction;
    request.SetPosition(RecordID);
    request.AtBOF = AtBOF;
    request.AtEOF = AtEOF;
    request.RecordBuffer = RecordBuffer;
    records_->GetRecord(request);
    if (request.Result == kGetRecordOk) {
      RecordID = request.Position();
      AtBOF = AtEOF = false;
    } else if (request.Result == kGetRecordEOF) {
      AtEOF = true;
    } else if (request.Result == kGetRecordBOF) {
      AtBOF = true;
    }
    return request.Result;
  }

  TQBXStream* OpenBlob(bool, std::int32_t, std::int32_t) override { return nullptr; }

 private:
  TQBXBaseRecordManager* records_;  // borrowed
  QBXMemPtr own_;                   // RecordBuffer when OwnBuffers was called
  QBXMemPtr old_;                   // OldRecordBuffer likewise
};

// A table of integer fields over a map record manager, serving an index
// manager (through the given engine) and record sets.
class IndexedTestTable : public TQBXIndexedTable, public TQBXRecordSetTable {
 public:
  IndexedTestTable(const std::vector<std::string>& field_names, TQBXIndexEngine& engine,
                   TQBXPageManager* pages = nullptr)
      : engine_(engine), pages_(pages) {
    for (const std::string& name : field_names) {
      TQBXFieldDef& field = fields.AddFieldDef();
      field.Name = name;
      field.SetDataType(kAdvInteger, 0);
    }
    fields.CalcFieldOffsets();
    records = std::make_unique<MapRecordManager>(fields.RecordDataSize());
  }

  TQBXIndexEngine& IndexEngine() override { return engine_; }
  TQBXPageManager* IndexPageManager() override { return pages_; }
  const TQBXFieldDefs* IndexFieldDefs() override { return &fields; }
  TQBXBaseRecordManager* IndexRecordManager() override { return records.get(); }
  std::int32_t NextIndexObjectID() override { return next_object_id++; }
  std::unique_ptr<TQBXCursor> NewScanCursor(TQBXCursor& like) override {
    ++scan_cursors;
    return std::make_unique<TableCursor>(fields, records.get(), like.Session);
  }

  bool RecordIDsCompareByPage() const override { return memory_table; }
  bool RecordIDsComparePacked() const override { return temporary_table; }
  std::int64_t RecordSetTableRecordCount() override { return records->GetRecordCount(); }

  // A zeroed record buffer with the given values (NULL where absent).
  std::vector<std::uint8_t> Record(const std::vector<std::int32_t>& values) const {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(fields.RecordDataSize()) + 7, 0);
    for (std::size_t n = 0; n < values.size(); ++n) {
      std::memcpy(record.data() + fields.GetFieldDef(static_cast<std::int32_t>(n)).DataOffset,
                  &values[n], 4);
    }
    return record;
  }
  std::int32_t Value(const std::uint8_t* record, std::int32_t n) const {
    std::int32_t v;
    std::memcpy(&v, record + fields.GetFieldDef(n).DataOffset, 4);
    return v;
  }

  TQBXFieldDefs fields;
  std::unique_ptr<MapRecordManager> records;
  std::int32_t next_object_id = 100;
  std::int32_t scan_cursors = 0;
  bool memory_table = false;
  bool temporary_table = false;

 private:
  TQBXIndexEngine& engine_;
  TQBXPageManager* pages_;  // borrowed; null when the engine needs none
};

// Changes a test table's records as the table layer does: the record store
// and the keys of every index of the manager, through the cursor.
class RecordChanges {
 public:
  RecordChanges(IndexedTestTable& table, TQBXBaseIndexManager& manager, TableCursor& cursor,
                std::int32_t session)
      : table_(table), manager_(manager), cursor_(cursor), session_(session) {}

  TQBXRecordID Insert(const std::vector<std::int32_t>& values) {
    const auto record = table_.Record(values);
    std::memcpy(cursor_.RecordBuffer, record.data(), record.size());
    TQBXRecordID id;
    table_.records->InsertRecord(session_, cursor_.RecordBuffer, id);
    cursor_.RecordID = id;
    manager_.InsertRecordKeys(cursor_);
    return id;
  }
  // Sets field to value in the record id.
  void Update(const TQBXRecordID& id, std::int32_t field, std::int32_t value) {
    const auto& stored = table_.records->records.at(+id.PageNo).data;
    std::memcpy(cursor_.OldRecordBuffer, stored.data(), stored.size());
    std::memcpy(cursor_.RecordBuffer, stored.data(), stored.size());
    std::memcpy(cursor_.RecordBuffer + table_.fields.GetFieldDef(field).DataOffset, &value, 4);
    cursor_.RecordID = id;
    manager_.UpdateRecordKeys(cursor_);
    table_.records->UpdateRecord(session_, id, cursor_.RecordBuffer);
  }
  void Delete(const TQBXRecordID& id) {
    cursor_.RecordID = id;
    manager_.DeleteRecordKeys(cursor_);
    table_.records->DeleteRecord(session_, id);
  }

 private:
  IndexedTestTable& table_;
  TQBXBaseIndexManager& manager_;
  TableCursor& cursor_;
  std::int32_t session_;
};

}  // namespace qbx::index_testing
