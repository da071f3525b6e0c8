// Field access by name for test cursors: reads and writes fields of the
// cursor's record buffer in cursor numbering, and opens the cursor with
// record buffers of its own. Cursor is the class the test cursor derives
// from (a TQBXCursor).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/core/base/memory_manager.h"
#include "engine/core/values/variant.h"

namespace qbx::testing_support {

template <typename Cursor>
class NamedFieldAccess : public Cursor {
 public:
  using Cursor::Cursor;

  // OpenTable, InitFieldDefs and fresh record buffers (new and old).
  void Open() {
    this->OpenTable(nullptr, nullptr, nullptr);
    this->InitFieldDefs();
    record_ = this->AllocRecordBuffer();
    old_record_ = this->AllocRecordBuffer();
    this->RecordBuffer = record_.get();
    this->OldRecordBuffer = old_record_.get();
    this->InitRecord(this->RecordBuffer, false);
  }

  // Raises std::invalid_argument for a name the cursor does not show.
  std::int32_t FieldNo(const std::string& name) const {
    const std::int32_t n = this->CursorFieldDefs->IndexOfName(name);
    if (n < 0) throw std::invalid_argument("no field " + name);
    return n;
  }
  void SetInt(const std::string& name, std::int64_t value) {
    TQBXVariant v;
    v.SetAsLargeInt(value);
    this->SetFieldValue(v, FieldNo(name), nullptr, false);
  }
  void SetText(const std::string& name, const std::string& value) {
    TQBXVariant v;
    v.SetAsString(value);
    this->SetFieldValue(v, FieldNo(name), nullptr, false);
  }
  void SetNull(const std::string& name) {
    TQBXVariant v;
    this->SetFieldValue(v, FieldNo(name), nullptr, false);
  }
  bool IsNull(const std::string& name) {
    TQBXVariant v;
    this->GetFieldValue(v, FieldNo(name), true, false);
    return v.IsNull();
  }
  // 0 for NULL.
  std::int64_t Int(const std::string& name) {
    TQBXVariant v;
    this->GetFieldValue(v, FieldNo(name), true, false);
    return v.IsNull() ? 0 : v.GetAsLargeInt();
  }
  // "<null>" for NULL.
  std::string Text(const std::string& name) {
    TQBXVariant v;
    this->GetFieldValue(v, FieldNo(name), true, false);
    return v.IsNull() ? std::string("<null>") : v.GetAsString();
  }

 private:
  QBXMemPtr record_;      // RecordBuffer, when Open made it
  QBXMemPtr old_record_;  // OldRecordBuffer, when Open made it
};

}  // namespace qbx::testing_support
