// A cursor for expression tests and benchmarks: a table of fields laid out
// in one record buffer, with every table operation a no-op. Field nodes bind
// to it by name and read the buffer through the cursor's shared bodies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/cursor.h"
#include "engine/core/values/variant.h"
#include "tests/engine/support/inert_cursor.h"

namespace qbx::testing_support {

class ExprTestCursor : public testing_support::InertCursor {
 public:
  ExprTestCursor() {
    TableFieldDefs = std::make_unique<TQBXFieldDefs>();
    CursorFieldDefs = std::make_unique<TQBXFieldDefs>();
  }

  // Adds a table field; call Finish once all are added.
  void AddField(const std::string& name, AdvancedFieldType type, std::int32_t size = 0) {
    TQBXFieldDef& field = TableFieldDefs->AddFieldDef();
    field.Name = name;
    field.SetDataType(type, size);
    field.TableFieldNo = TableFieldDefs->GetCount() - 1;
  }

  // Lays the fields out and gives the cursor a record buffer with every field NULL.
  void Finish() {
    TableFieldDefs->CalcFieldOffsets();
    CalcBufferSizes();
    buffer_ = AllocRecordBuffer();
    RecordBuffer = buffer_.get();
    InitRecord(RecordBuffer, false);
  }

  // Writes value (NULL when null) into the named field of buffer (the
  // cursor's own when null).
  void Set(const std::string& name, const TQBXVariant* value, std::uint8_t* buffer = nullptr) {
    TQBXVariant null_value;
    const std::int32_t n = TableFieldDefs->IndexOfName(name);
    SetFieldValue(value != nullptr ? *value : null_value, n, buffer, true);
  }
  void SetInt(const std::string& name, std::int64_t v, std::uint8_t* buffer = nullptr) {
    TQBXVariant value(kBaseInt64);
    value.SetAsLargeInt(v);
    Set(name, &value, buffer);
  }
  void SetText(const std::string& name, const std::string& v, std::uint8_t* buffer = nullptr) {
    TQBXVariant value(kBaseString);
    value.SetAsString(v);
    Set(name, &value, buffer);
  }
  void SetDouble(const std::string& name, double v, std::uint8_t* buffer = nullptr) {
    TQBXVariant value(kBaseFloat);
    value.SetAsDouble(v);
    Set(name, &value, buffer);
  }
  void SetNull(const std::string& name, std::uint8_t* buffer = nullptr) { Set(name, nullptr, buffer); }

  TQBXStream* OpenBlob(bool, std::int32_t, std::int32_t) override { return {}; }

 private:
  QBXMemPtr buffer_;  // the record buffer RecordBuffer points at
};

}  // namespace qbx::testing_support
