// A cursor for expression tests and benchmarks: a table of fields laid out
// in one record buffer, with every table operation a no-op. Field nodes bind
// to it by name and read the buffer through the cursor's shared bodies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor.h"
#include "engine/core/variant.h"

namespace qbx::testing_support {

// The order of use is AddField for each column, Finish once, then the Set calls. The remaining
// overrides do nothing and return false, zero, null or an empty string, so what an expression sees
// comes from a record buffer and the field definitions alone.
class ExprTestCursor : public TQBXCursor {
 public:
  // AddField and Set use TableFieldDefs without a check, so the list has to exist from
  // construction on. CursorFieldDefs is created too but gets no entries here.
  ExprTestCursor() {
    TableFieldDefs = std::make_unique<TQBXFieldDefs>();
    CursorFieldDefs = std::make_unique<TQBXFieldDefs>();
  }

  // Adds a table field; call Finish once all are added.
  void AddField(const std::string& name, AdvancedFieldType type, std::int32_t size = 0) {
    // The definition is already in the list when it is filled in, and the reference is used only
    // before another one is added.
    TQBXFieldDef& field = TableFieldDefs->AddFieldDef();
    field.Name = name;
    field.SetDataType(type, size);
    // Zero-based position: the new definition is already counted, so the first field gets 1 - 1 =
    // 0. Tests that read a field by number rely on the order of their AddField calls.
    field.TableFieldNo = TableFieldDefs->GetCount() - 1;
  }

  // Lays the fields out and gives the cursor a record buffer with every field NULL.
  void Finish() {
    // The steps build on each other: field offsets, then buffer sizes, then the allocation. A
    // field added after Finish would have no place in the buffer already allocated.
    TableFieldDefs->CalcFieldOffsets();
    CalcBufferSizes();
    buffer_ = AllocRecordBuffer();
    // RecordBuffer is a plain pointer into memory that buffer_ owns. A test may point it at
    // another record for a while but has to put it back, and the memory goes away with the cursor.
    RecordBuffer = buffer_.get();
    // Gives the fields a defined state before the first Set, so a field that a test does not write
    // reads as NULL.
    InitRecord(RecordBuffer, false);
  }

  // Writes value (NULL when null) into the named field of buffer (the
  // cursor's own when null).
  void Set(const std::string& name, const TQBXVariant* value, std::uint8_t* buffer = nullptr) {
    // A variant made without a type stands for NULL, so writing NULL and writing a value take the
    // same path through SetFieldValue.
    TQBXVariant null_value;
    // The name is looked up on each call, and the position found is the field number that
    // SetFieldValue expects. The field must therefore have been added under this name.
    const std::int32_t n = TableFieldDefs->IndexOfName(name);
    SetFieldValue(value != nullptr ? *value : null_value, n, buffer, true);
  }
  // The value travels as a 64-bit integer whatever integer type the field has. Fitting it to a
  // kAdvInteger column is left to SetFieldValue.
  void SetInt(const std::string& name, std::int64_t v, std::uint8_t* buffer = nullptr) {
    TQBXVariant value(kBaseInt64);
    value.SetAsLargeInt(v);
    Set(name, &value, buffer);
  }
  // The text goes in as a string variant for narrow, wide or any other text column alike. The
  // declared size of the column is not looked at here.
  void SetText(const std::string& name, const std::string& v, std::uint8_t* buffer = nullptr) {
    TQBXVariant value(kBaseString);
    value.SetAsString(v);
    Set(name, &value, buffer);
  }
  // Used for floating-point columns such as Ratio. The variant needs the float base type before
  // the value is stored in it.
  void SetDouble(const std::string& name, double v, std::uint8_t* buffer = nullptr) {
    TQBXVariant value(kBaseFloat);
    value.SetAsDouble(v);
    Set(name, &value, buffer);
  }
  // Passes a null pointer, which Set turns into its NULL variant. It is only needed to clear a
  // field that was written before.
  void SetNull(const std::string& name, std::uint8_t* buffer = nullptr) { Set(name, nullptr, buffer); }

  void CreateTable(TQBXFieldDefs&, TQBXIndexDefs&, TQBXConstraintDefs&) override {}
  void DeleteTable(bool) override {}
  void EmptyTable() override {}
  void RenameTable(const std::string&) override {}
  // From here on, return {} gives the zero value of the return type: false, 0, a null pointer or
  // an empty string.
  bool RepairTable(std::string&, TQBXBaseSession*) override { return {}; }
  void AddForeignKey(const TQBXConstraintDefForeignKey&) override {}
  void DeleteConstraint(const std::string&, bool, bool) override {}
  void LoadTableFromStream(TQBXStream&) override {}
  void SaveTableToStream(TQBXStream&, bool, std::int32_t, std::int32_t) override {}
  std::string GetSQLScript() override { return {}; }
  void InitFieldDefs() override {}
  void OpenTable(TQBXFieldDefs*, TQBXIndexDefs*, TQBXConstraintDefs*) override {}
  void CloseTable() override {}
  void AddIndex(const TQBXIndexDef&) override {}
  void DeleteIndex(const std::string&) override {}
  void DeleteAllIndexes() override {}
  std::string FindIndexForFields(const std::vector<std::string>&, const std::vector<std::string>&, const std::vector<std::string>&) override { return {}; }
  bool BookmarkValid() override { return {}; }
  // Reports 0 records even while the buffer holds one. Code that walks the table through the
  // cursor finds nothing, so tests hand records to the expression with SetRecordBuffer.
  std::int64_t GetRecordCount() override { return {}; }
  std::uint8_t GetRecord(std::uint8_t) override { return {}; }
  void SetRecNo(std::int64_t) override {}
  std::int64_t GetRecNo() override { return {}; }
  void BeginInsert() override {}
  void BeginEdit() override {}
  void CancelEdit(bool) override {}
  void PostRecord(bool) override {}
  void DeleteRecord() override {}
  std::int32_t DeleteRecords() override { return {}; }
  std::int32_t UpdateRecords(const std::vector<std::string>&, std::uint8_t, const std::vector<const TQBXVariant*>&) override { return {}; }
  void ClearRecordBitmap() override {}
  void SetProjection(const std::vector<std::string>&, const std::vector<std::string>&) override {}
  // A filter set on the cursor is dropped. Tests parse it into a TQBXExpression of their own and
  // evaluate that.
  void SetFilter(const std::string&, bool, bool) override {}
  void ClearFilter() override {}
  bool Locate(const std::string&, const std::vector<const TQBXVariant*>&, bool, bool) override { return {}; }
  bool GotoKey(std::uint8_t) override { return {}; }
  void CancelRange() override {}
  void SetRange(const std::uint8_t*, const std::uint8_t*, bool, bool, std::int32_t, std::int32_t) override {}
  // The shared pointer is taken by value and released on return, so the cursor does not keep the
  // expression alive.
  void SetFilterExpression(std::shared_ptr<TQBXExpression>) override {}
  // The null stream means a memo column can be declared and named in a condition, but no content
  // can be read through it.
  TQBXStream* OpenBlob(bool, std::int32_t, std::int32_t) override { return {}; }
  void CloseBlob(std::int32_t) override {}
  void FreeBlobs(bool) override {}
  std::int64_t GetLastAutoIncValue(std::int32_t) override { return {}; }
  void SetAutoIncValue(std::int32_t, std::int64_t) override {}
  void BeginRead() override {}
  void EndRead() override {}
  void LockTableShared(std::int32_t) override {}
  void UnlockTableShared(std::int32_t) override {}
  void LockTableIRW(std::int32_t) override {}
  void UnlockTableIRW(std::int32_t) override {}
  void LockTableRW(std::int32_t) override {}
  void UnlockTableRW(std::int32_t) override {}
  // The Try calls report false, as for a lock that was not obtained, whereas the plain lock calls
  // above simply return.
  bool TryLockTableShared() override { return {}; }
  bool TryUnlockTableShared() override { return {}; }
  bool TryLockTableIRW() override { return {}; }
  bool TryUnlockTableIRW() override { return {}; }
  bool TryLockTableRW() override { return {}; }
  bool TryUnlockTableRW() override { return {}; }

 private:
  QBXMemPtr buffer_;  // the record buffer RecordBuffer points at
};

}  // namespace qbx::testing_support
