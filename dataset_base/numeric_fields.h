// Fields holding numbers and truth values: the integer family (Smallint,
// Integer, Word, AutoInc, Largeint), Float, Currency and Boolean.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dataset_base/field.h"

namespace host {

// The 32-bit integer; its narrower relatives differ in native size and range.
class TIntegerField : public TField {
 public:
  TIntegerField() : TIntegerField(ftInteger, INT32_MIN, INT32_MAX) {}

  int DataSize() const override;
  std::string AsString() const override;
  std::int32_t AsInteger() const override;
  double AsFloat() const override { return AsInteger(); }
  bool AsBoolean() const override { return AsInteger() != 0; }
  Variant AsVariant() const override;
  // An empty text clears the field.
  void SetAsString(const std::string& value) override;
  // Raises DatabaseError outside the type's range (and MinValue .. MaxValue
  // when either is set).
  void SetAsInteger(std::int32_t value) override;
  void SetAsFloat(double value) override;
  void SetAsBoolean(bool value) override { SetAsInteger(value ? 1 : 0); }

  std::int32_t MinValue = 0;  // with MaxValue: 0 and 0 mean the type's range
  std::int32_t MaxValue = 0;

 protected:
  TIntegerField(TFieldType type, std::int32_t min, std::int32_t max);

 private:
  // The value, read once; empty for a null field.
  std::optional<std::int32_t> ReadValue() const;

  std::int32_t type_min_;
  std::int32_t type_max_;
};

class TSmallintField : public TIntegerField {
 public:
  TSmallintField() : TIntegerField(ftSmallint, INT16_MIN, INT16_MAX) {}
};

class TWordField : public TIntegerField {
 public:
  TWordField() : TIntegerField(ftWord, 0, UINT16_MAX) {}
};

class TAutoIncField : public TIntegerField {
 public:
  TAutoIncField() : TIntegerField(ftAutoInc, INT32_MIN, INT32_MAX) {}
};

class TLargeintField : public TField {
 public:
  TLargeintField() : TField(ftLargeint, 0) {}

  int DataSize() const override { return 8; }
  std::string AsString() const override;
  std::int32_t AsInteger() const override;
  std::int64_t AsLargeInt() const override;
  double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
  Variant AsVariant() const override;
  void SetAsString(const std::string& value) override;
  void SetAsInteger(std::int32_t value) override { SetAsLargeInt(value); }
  void SetAsLargeInt(std::int64_t value) override;
  void SetAsFloat(double value) override;

 private:
  // The value, read once; empty for a null field.
  std::optional<std::int64_t> ReadValue() const;
};

class TFloatField : public TField {
 public:
  TFloatField() : TFloatField(ftFloat) {}

  int DataSize() const override { return 8; }
  // General format with Precision significant digits.
  std::string AsString() const override;
  std::int32_t AsInteger() const override;
  std::int64_t AsLargeInt() const override;
  double AsFloat() const override;
  Variant AsVariant() const override;
  void SetAsString(const std::string& value) override;
  void SetAsInteger(std::int32_t value) override { SetAsFloat(value); }
  void SetAsLargeInt(std::int64_t value) override { SetAsFloat(static_cast<double>(value)); }
  // Raises DatabaseError outside MinValue .. MaxValue when either is set.
  void SetAsFloat(double value) override;

  int Precision = 15;
  double MinValue = 0;
  double MaxValue = 0;

 protected:
  explicit TFloatField(TFieldType type) : TField(type, 0) {}

 private:
  // The value, read once; empty for a null field.
  std::optional<double> ReadValue() const;
};

class TCurrencyField : public TFloatField {
 public:
  TCurrencyField() : TFloatField(ftCurrency) {}
};

class TBooleanField : public TField {
 public:
  TBooleanField() : TField(ftBoolean, 0) {}

  int DataSize() const override { return 2; }
  // The settings' true and false words.
  std::string AsString() const override;
  bool AsBoolean() const override;
  std::int32_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
  Variant AsVariant() const override;
  // The true or false word (or its first letter), any case; empty clears.
  void SetAsString(const std::string& value) override;
  void SetAsBoolean(bool value) override;
  void SetAsInteger(std::int32_t value) override { SetAsBoolean(value != 0); }

 private:
  // The value, read once; empty for a null field.
  std::optional<bool> ReadValue() const;
};

}  // namespace host
