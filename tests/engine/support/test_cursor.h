// The tests' cursor: the engine's local cursor with record buffers of its
// own and its record's fields read and written by name, as the dataset
// layer would hand them over. The storage engine tests (EngineTestCursor),
// the local cursor tests and the statistics tests all reach their tables
// through it.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/stream.h"
#include "engine/core/cursor/session.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/cursor/local_cursor.h"

namespace qbx::engine_testing {

class TestCursor : public TQBXLocalCursor {
 public:
  TestCursor() = default;
  TestCursor(TQBXBaseSession& session, const std::string& table_name) {
    Session = &session;
    TableName = table_name;
  }

  // The open table object; null while no table is open.
  TQBXTableData* Table() const { return TableData(); }
  // The session's database object.
  TQBXDatabaseData& Database() const {
    TQBXDatabaseData* database = Session != nullptr ? Session->GetDatabaseData() : nullptr;
    if (database == nullptr) throw std::logic_error("test cursor without a database");
    return *database;
  }

  // OpenTable, InitFieldDefs and fresh record buffers (new and old).
  void Open() {
    OpenTable(nullptr, nullptr, nullptr);
    InitFieldDefs();
    record_ = AllocRecordBuffer();
    old_record_ = AllocRecordBuffer();
    RecordBuffer = record_.get();
    OldRecordBuffer = old_record_.get();
    InitRecord(RecordBuffer, false);
  }

  // Reads the first record the cursor sees.
  void First() {
    SetBOF();
    GetRecord(kGetNext);
  }
  // Reads the records from the first, in the cursor's order, until one whose
  // integer field name holds value; false when none does (at EOF).
  bool ScanTo(const std::string& name, std::int64_t value) {
    SetBOF();
    while (GetRecord(kGetNext) == kGetRecordOk) {
      if (Int(name) == value) return true;
    }
    return false;
  }
  // As the dataset starts an edit: the record as it was, then BeginEdit.
  void Edit() {
    std::memcpy(OldRecordBuffer, RecordBuffer, static_cast<std::size_t>(RecordBufferSize));
    BeginEdit();
  }

  // --- fields by name --------------------------------------------------------
  // Raises std::invalid_argument for a name the cursor does not show.
  std::int32_t FieldNo(const std::string& name) const {
    const std::int32_t n = CursorFieldDefs->IndexOfName(name);
    if (n < 0) throw std::invalid_argument("no field " + name);
    return n;
  }
  void SetInt(const std::string& name, std::int64_t value) {
    TQBXVariant v;
    v.SetAsLargeInt(value);
    SetFieldValue(v, FieldNo(name), nullptr, false);
  }
  void SetText(const std::string& name, const std::string& value) {
    TQBXVariant v;
    v.SetAsString(value);
    SetFieldValue(v, FieldNo(name), nullptr, false);
  }
  void SetNull(const std::string& name) {
    TQBXVariant v;
    SetFieldValue(v, FieldNo(name), nullptr, false);
  }
  bool IsNull(const std::string& name) {
    TQBXVariant v;
    GetFieldValue(v, FieldNo(name), true, false);
    return v.IsNull();
  }
  // 0 for NULL.
  std::int64_t Int(const std::string& name) {
    TQBXVariant v;
    GetFieldValue(v, FieldNo(name), true, false);
    return v.IsNull() ? 0 : v.GetAsLargeInt();
  }
  // "<null>" for NULL.
  std::string Text(const std::string& name) {
    TQBXVariant v;
    GetFieldValue(v, FieldNo(name), true, false);
    return v.IsNull() ? std::string("<null>") : v.GetAsString();
  }
  // Every record the cursor sees, from the first, as the named integer field
  // (NULL as -1); leaves the cursor at EOF.
  std::vector<std::int64_t> Column(const std::string& name) {
    std::vector<std::int64_t> values;
    SetBOF();
    while (GetRecord(kGetNext) == kGetRecordOk) values.push_back(IsNull(name) ? -1 : Int(name));
    return values;
  }

  // --- BLOB fields by name ---------------------------------------------------
  // Writes bytes as the value of the BLOB field in the record buffer.
  void WriteBlob(const std::string& name, const std::string& bytes) {
    const std::int32_t n = FieldNo(name);
    TQBXStream* stream = OpenBlob(false, n, kBlobWrite);
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    stream->Modified = 1;
    CloseBlob(n);
  }
  // The whole value of the BLOB field in the record buffer ("<null>" for NULL).
  std::string ReadBlob(const std::string& name) {
    const std::int32_t n = FieldNo(name);
    if (!GetFieldData(n, nullptr, RecordBuffer)) return "<null>";
    TQBXStream* stream = OpenBlob(false, n, kBlobRead);
    std::string bytes(static_cast<std::size_t>(stream->GetSize()), '\0');
    stream->SetPosition(0);
    if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    CloseBlob(n);
    return bytes;
  }

 private:
  QBXMemPtr record_;      // RecordBuffer, when Open made it
  QBXMemPtr old_record_;  // OldRecordBuffer, when Open made it
};

}  // namespace qbx::engine_testing
