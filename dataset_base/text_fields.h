// Fields holding text: single-byte (UTF-8) strings and wide (UTF-16) strings
// of a fixed maximum length.
#pragma once

#include <cstdint>
#include <string>

#include "dataset_base/field.h"

namespace host {

class TStringField : public TField {
 public:
  // Size is the number of bytes the field holds.
  explicit TStringField(int size = 20, TFieldType type = ftString) : TField(type, size) {}

  int DataSize() const override { return Size() + 1; }
  std::string AsString() const override;
  std::int32_t AsInteger() const override;
  std::int64_t AsLargeInt() const override;
  double AsFloat() const override;
  bool AsBoolean() const override;
  TDateTime AsDateTime() const override;
  Variant AsVariant() const override;
  // Text longer than Size is cut on a code-point boundary.
  void SetAsString(const std::string& value) override;
  void SetAsInteger(std::int32_t value) override { SetAsString(std::to_string(value)); }
  void SetAsLargeInt(std::int64_t value) override { SetAsString(std::to_string(value)); }
  void SetAsFloat(double value) override;
  void SetAsBoolean(bool value) override;
  void SetAsDateTime(TDateTime value) override;
};

class TWideStringField : public TField {
 public:
  // Size is the number of UTF-16 code units the field holds.
  explicit TWideStringField(int size = 20) : TField(ftWideString, size) {}

  int DataSize() const override { return (Size() + 1) * 2; }
  std::u16string AsWideString() const;
  void SetAsWideString(const std::u16string& value);
  std::string AsString() const override;
  Variant AsVariant() const override;
  void SetAsString(const std::string& value) override;
};

// UTF-8 to UTF-16 and back; malformed input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// The longest prefix of text of at most max_bytes that ends on a code point.
std::string_view CutUtf8(std::string_view text, std::size_t max_bytes);

}  // namespace host
