// Field access by name for test cursors: reads and writes fields of the
// cursor's record buffer in cursor numbering. Cursor is the class the test
// cursor derives from (a TQBXCursor).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/core/values/variant.h"

namespace qbx::testing_support {

template <typename Cursor>
class NamedFieldAccess : public Cursor {
 public:
  using Cursor::Cursor;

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
};

}  // namespace qbx::testing_support
