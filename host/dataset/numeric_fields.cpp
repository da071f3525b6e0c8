/*
 * Converts the stored data of integer, float and boolean fields to and from numbers, text and
 * variants. Readers fetch the raw value through GetData and fall back to zero or false when it
 * reports none; text and variant readers test for null first. Writers treat empty text as a
 * request to clear, parse or round as needed, check the range and end in SetData. The code relies
 * on ConvertError and RangeError not returning, since the lines after them use the value as valid.
 */
#include "host/dataset/numeric_fields.h"

#include <cmath>

#include "platform/casing.h"
#include "platform/format_settings.h"

namespace host {

namespace {

char DecimalSeparator() { return platform::CurrentFormatSettings().decimal_separator; }

}  // namespace

TIntegerField::TIntegerField(TFieldType type, std::int32_t min, std::int32_t max)
    : TField(type, 0), type_min_(min), type_max_(max) {}

int TIntegerField::DataSize() const {
  // These sizes must match the variables that AsInteger and SetAsInteger pass to GetData and
  // SetData.
  return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4;
}

std::int32_t TIntegerField::AsInteger() const {
  switch (DataType()) {
    case ftSmallint: {
      std::int16_t v = 0;
      return GetData(&v) ? v : 0;
    }
    // Read as unsigned, so the stored bits FFFF give 65535 and not -1.
    case ftWord: {
      std::uint16_t v = 0;
      return GetData(&v) ? v : 0;
    }
    default: {
      std::int32_t v = 0;
      return GetData(&v) ? v : 0;
    }
  }
}

std::string TIntegerField::AsString() const {
  return IsNull() ? std::string() : std::to_string(AsInteger());
}

Variant TIntegerField::AsVariant() const {
  return IsNull() ? Variant::Null() : Variant(AsInteger());
}

void TIntegerField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  const auto parsed = platform::ParseInt64(value);
  if (!parsed) ConvertError(value);
  SetAsLargeInt(*parsed);
}

void TIntegerField::SetAsInteger(std::int32_t value) {
  // Both limits at zero mean that no range was set, and the type's bounds apply. With MinValue 0
  // and MaxValue 100 the field has its own range, and 101 is refused.
  const bool own_range = MinValue != 0 || MaxValue != 0;
  const std::int32_t min = own_range ? MinValue : type_min_;
  const std::int32_t max = own_range ? MaxValue : type_max_;
  if (value < min || value > max) RangeError(value, min, max);
  // The value is narrowed to the stored width first, because SetData gets only an address and must
  // find a variable of the field's size there.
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
  const double rounded = std::round(value);
  // Written as a negated test so that NaN, which fails every comparison, is refused too. It must
  // come before the cast, which is undefined for values outside the target type. SetAsInteger then
  // applies the narrower limits.
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) RangeError(value, type_min_, type_max_);
  SetAsInteger(static_cast<std::int32_t>(rounded));
}

std::int64_t TLargeintField::AsLargeInt() const {
  std::int64_t v = 0;
  return GetData(&v) ? v : 0;
}

std::int32_t TLargeintField::AsInteger() const {
  const std::int64_t v = AsLargeInt();
  // Checked before narrowing, so a value such as 2147483648 is reported instead of wrapping to a
  // negative number.
  if (v < INT32_MIN || v > INT32_MAX) RangeError(static_cast<double>(v), INT32_MIN, INT32_MAX);
  return static_cast<std::int32_t>(v);
}

std::string TLargeintField::AsString() const {
  return IsNull() ? std::string() : std::to_string(AsLargeInt());
}

Variant TLargeintField::AsVariant() const {
  return IsNull() ? Variant::Null() : Variant(AsLargeInt());
}

void TLargeintField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  const auto parsed = platform::ParseInt64(value);
  if (!parsed) ConvertError(value);
  SetAsLargeInt(*parsed);
}

void TLargeintField::SetAsLargeInt(std::int64_t value) { SetData(&value); }

void TLargeintField::SetAsFloat(double value) {
  // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  const double rounded = std::round(value);
  // 2^63 is the first double past the int64 range.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
    RangeError(value, -9223372036854775808.0, 9223372036854775807.0);
  }
  SetAsLargeInt(static_cast<std::int64_t>(rounded));
}

double TFloatField::AsFloat() const {
  double v = 0;
  return GetData(&v) ? v : 0;
}

std::int32_t TFloatField::AsInteger() const {
  // Rounding comes before the check, so 2147483647.4 still fits, while 2147483647.5 becomes
  // 2147483648 and is refused.
  const double v = std::round(AsFloat());
  if (!(v >= INT32_MIN && v <= INT32_MAX)) RangeError(AsFloat(), INT32_MIN, INT32_MAX);
  return static_cast<std::int32_t>(v);
}

std::int64_t TFloatField::AsLargeInt() const {
  const double v = std::round(AsFloat());
  // The upper bound is exclusive because the largest int64 has no exact double; the nearest one is
  // already too large to cast.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) {
    RangeError(AsFloat(), -9223372036854775808.0, 9223372036854775807.0);
  }
  return static_cast<std::int64_t>(v);
}

std::string TFloatField::AsString() const {
  if (IsNull()) return std::string();
  // The separator is fetched on each call, so the text follows the format settings current at that
  // moment.
  return platform::FormatFloatGeneral(AsFloat(), Precision, DecimalSeparator());
}

Variant TFloatField::AsVariant() const { return IsNull() ? Variant::Null() : Variant(AsFloat()); }

void TFloatField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  const auto parsed = platform::ParseFloat(value);
  if (!parsed) ConvertError(value);
  SetAsFloat(static_cast<double>(*parsed));
}

void TFloatField::SetAsFloat(double value) {
  // As with integer fields, two zero limits mean no range. With limits 0 and 1, a value of 1.5 is
  // refused.
  if ((MinValue != 0 || MaxValue != 0) && (value < MinValue || value > MaxValue)) {
    RangeError(value, MinValue, MaxValue);
  }
  SetData(&value);
}

bool TBooleanField::AsBoolean() const {
  std::int16_t v = 0;
  return GetData(&v) && v != 0;
}

std::string TBooleanField::AsString() const {
  if (IsNull()) return std::string();
  const auto& settings = platform::CurrentFormatSettings();
  return AsBoolean() ? settings.true_word : settings.false_word;
}

Variant TBooleanField::AsVariant() const {
  return IsNull() ? Variant::Null() : Variant(AsBoolean());
}

void TBooleanField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  const auto& settings = platform::CurrentFormatSettings();
  const std::string upper = platform::UpperUtf8(value);
  // Case is ignored, and a single character matches a word's first letter. With the words "True"
  // and "False", "t" sets true and "fa" is a conversion error. True is tried first, so it wins if
  // both words begin alike.
  for (bool truth : {true, false}) {
    const std::string word = platform::UpperUtf8(truth ? settings.true_word : settings.false_word);
    if (upper == word || (upper.size() == 1 && !word.empty() && upper[0] == word[0])) {
      return SetAsBoolean(truth);
    }
  }
  ConvertError(value);
}

void TBooleanField::SetAsBoolean(bool value) {
  // True is stored as -1, all sixteen bits set, though AsBoolean accepts any nonzero value.
  const std::int16_t v = value ? -1 : 0;
  SetData(&v);
}

}  // namespace host
