/*
 * Converts between the native values of numeric and truth fields and the text, number and variant
 * forms callers use. Reads go through each class's ReadValue, which is empty for a null field:
 * AsString then gives empty text, AsVariant a Null, and the number and truth getters 0 or false.
 * SetData is called from just one setter in each class, which also holds the check against
 * MinValue and MaxValue where the class has them. Empty text clears a field instead of being
 * parsed.
 */
#include "dataset_base/numeric_fields.h"

#include <cmath>
#include <optional>

#include "platform/casing.h"
#include "platform/format_settings.h"

namespace host {

namespace {

char DecimalSeparator() { return platform::CurrentFormatSettings().decimal_separator; }

}  // namespace

TIntegerField::TIntegerField(TFieldType type, std::int32_t min, std::int32_t max)
    : TField(type, 0), type_min_(min), type_max_(max) {}

int TIntegerField::DataSize() const {
  // Must agree with the widths of the locals in ReadValue and SetAsInteger, whose addresses go to
  // GetData and SetData.
  return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4;
}

std::optional<std::int32_t> TIntegerField::ReadValue() const {
  // The local needs the native width and sign: the bytes FF FF are -1 as a Smallint but 65535 as a
  // Word.
  switch (DataType()) {
    case ftSmallint: {
      std::int16_t v = 0;
      return GetData(&v) ? std::optional<std::int32_t>(v) : std::nullopt;
    }
    case ftWord: {
      std::uint16_t v = 0;
      return GetData(&v) ? std::optional<std::int32_t>(v) : std::nullopt;
    }
    default: {
      std::int32_t v = 0;
      return GetData(&v) ? std::optional<std::int32_t>(v) : std::nullopt;
    }
  }
}

std::int32_t TIntegerField::AsInteger() const { return ReadValue().value_or(0); }

std::string TIntegerField::AsString() const {
  const std::optional<std::int32_t> value = ReadValue();
  return value ? std::to_string(*value) : std::string();
}

Variant TIntegerField::AsVariant() const {
  const std::optional<std::int32_t> value = ReadValue();
  return value ? Variant(*value) : Variant::Null();
}

void TIntegerField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  const auto parsed = platform::ParseInt64(value);
  // The dereference below counts on ConvertError not returning.
  if (!parsed) ConvertError(value);
  SetAsLargeInt(*parsed);
}

void TIntegerField::SetAsInteger(std::int32_t value) {
  // Setting either bound puts both in force: with MaxValue 100 and MinValue left at 0, -1 is
  // refused. With both at 0 a Word takes 0 to 65535, so 70000 is refused.
  const bool own_range = MinValue != 0 || MaxValue != 0;
  const std::int32_t min = own_range ? MinValue : type_min_;
  const std::int32_t max = own_range ? MaxValue : type_max_;
  if (value < min || value > max) RangeError(value, min, max);
  switch (DataType()) {
    case ftSmallint: {
      const auto v = static_cast<std::int16_t>(value);
      return SetData(&v);
    }
    case ftWord: {
      const auto v = static_cast<std::uint16_t>(value);
      return SetData(&v);
    }
    default:
      return SetData(&value);
  }
}

void TIntegerField::SetAsFloat(double value) {
  // std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  const double rounded = std::round(value);
  // Written as a negated in-range test because a NaN fails both comparisons and so is refused;
  // casting it to an integer would be undefined.
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) RangeError(value, type_min_, type_max_);
  SetAsInteger(static_cast<std::int32_t>(rounded));
}

std::optional<std::int64_t> TLargeintField::ReadValue() const {
  std::int64_t v = 0;
  return GetData(&v) ? std::optional<std::int64_t>(v) : std::nullopt;
}

std::int64_t TLargeintField::AsLargeInt() const { return ReadValue().value_or(0); }

std::int32_t TLargeintField::AsInteger() const {
  const std::int64_t v = AsLargeInt();
  // 3000000000 fits the field but not the result, and is refused here rather than cut to 32 bits.
  if (v < INT32_MIN || v > INT32_MAX) RangeError(static_cast<double>(v), INT32_MIN, INT32_MAX);
  return static_cast<std::int32_t>(v);
}

std::string TLargeintField::AsString() const {
  const std::optional<std::int64_t> value = ReadValue();
  return value ? std::to_string(*value) : std::string();
}

Variant TLargeintField::AsVariant() const {
  const std::optional<std::int64_t> value = ReadValue();
  return value ? Variant(*value) : Variant::Null();
}

void TLargeintField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  const auto parsed = platform::ParseInt64(value);
  if (!parsed) ConvertError(value);
  SetAsLargeInt(*parsed);
}

void TLargeintField::SetAsLargeInt(std::int64_t value) { SetData(&value); }

void TLargeintField::SetAsFloat(double value) {
  const double rounded = std::round(value);
  // 2^63 is the first double past the int64 range.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
    // The upper figure is for the error only: as a double it is itself 2^63, the value the test
    // above excludes.
    RangeError(value, -9223372036854775808.0, 9223372036854775807.0);
  }
  SetAsLargeInt(static_cast<std::int64_t>(rounded));
}

std::optional<double> TFloatField::ReadValue() const {
  double v = 0;
  return GetData(&v) ? std::optional<double>(v) : std::nullopt;
}

double TFloatField::AsFloat() const { return ReadValue().value_or(0); }

std::int32_t TFloatField::AsInteger() const {
  const double v = std::round(AsFloat());
  // Tests the rounded value, not the stored one: 2147483647.4 rounds down and passes, 2147483647.5
  // rounds up and is refused.
  if (!(v >= INT32_MIN && v <= INT32_MAX)) RangeError(AsFloat(), INT32_MIN, INT32_MAX);
  return static_cast<std::int32_t>(v);
}

std::int64_t TFloatField::AsLargeInt() const {
  const double v = std::round(AsFloat());
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) {
    RangeError(AsFloat(), -9223372036854775808.0, 9223372036854775807.0);
  }
  return static_cast<std::int64_t>(v);
}

std::string TFloatField::AsString() const {
  const std::optional<double> value = ReadValue();
  if (!value) return std::string();
  return platform::FormatFloatGeneral(*value, Precision, DecimalSeparator());
}

Variant TFloatField::AsVariant() const {
  const std::optional<double> value = ReadValue();
  return value ? Variant(*value) : Variant::Null();
}

void TFloatField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  const auto parsed = platform::ParseFloat(value);
  if (!parsed) ConvertError(value);
  SetAsFloat(static_cast<double>(*parsed));
}

void TFloatField::SetAsFloat(double value) {
  // With both limits at 0 there is no check at all, unlike the integer fields, which fall back on
  // their type's range.
  if ((MinValue != 0 || MaxValue != 0) && (value < MinValue || value > MaxValue)) {
    RangeError(value, MinValue, MaxValue);
  }
  SetData(&value);
}

std::optional<bool> TBooleanField::ReadValue() const {
  std::int16_t v = 0;
  return GetData(&v) ? std::optional<bool>(v != 0) : std::nullopt;
}

bool TBooleanField::AsBoolean() const { return ReadValue().value_or(false); }

std::string TBooleanField::AsString() const {
  const std::optional<bool> value = ReadValue();
  if (!value) return std::string();
  const auto& settings = platform::CurrentFormatSettings();
  return *value ? settings.true_word : settings.false_word;
}

Variant TBooleanField::AsVariant() const {
  const std::optional<bool> value = ReadValue();
  return value ? Variant(*value) : Variant::Null();
}

void TBooleanField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  const auto& settings = platform::CurrentFormatSettings();
  const std::string upper = platform::UpperUtf8(value);
  // True is tried first, so a single letter that begins both words means true.
  for (bool truth : {true, false}) {
    const std::string word = platform::UpperUtf8(truth ? settings.true_word : settings.false_word);
    if (upper == word || (upper.size() == 1 && !word.empty() && upper[0] == word[0])) {
      return SetAsBoolean(truth);
    }
  }
  ConvertError(value);
}

void TBooleanField::SetAsBoolean(bool value) {
  // True is stored as -1, all bits set, while ReadValue takes any nonzero value for true.
  const std::int16_t v = value ? -1 : 0;
  SetData(&v);
}

}  // namespace host
