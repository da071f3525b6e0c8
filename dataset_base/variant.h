// The host's variant: an empty or Null value, one typed value, or an array
// of values (the answer of a lookup of several fields), as field values,
// parameters and search keys are handed around.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "dataset_base/date_time.h"

namespace host {

class Variant {
 public:
  enum class Kind { Empty, Null, Boolean, Integer, Float, DateTime, String, WideString, Bytes, Array };

  Variant() = default;  // Empty (unassigned)
  Variant(bool value) : value_(value) {}
  Variant(int value) : value_(static_cast<std::int64_t>(value)) {}
  Variant(std::int64_t value) : value_(value) {}
  Variant(double value) : value_(value) {}
  Variant(const char* value) : value_(std::string(value)) {}
  Variant(std::string value) : value_(std::move(value)) {}
  Variant(std::u16string value) : value_(std::move(value)) {}
  Variant(std::vector<std::uint8_t> value) : value_(std::move(value)) {}

  static Variant Null();
  static Variant FromDateTime(TDateTime value);
  static Variant Array(std::vector<Variant> items);

  Kind kind() const;
  // Empty or Null.
  bool IsNull() const { return kind() == Kind::Empty || kind() == Kind::Null; }

  // Typed reads. REQUIRES: the kind holds that type (numbers convert among
  // themselves); a mismatch throws std::bad_variant_access.
  bool AsBoolean() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  const std::string& AsString() const { return std::get<std::string>(value_); }
  const std::u16string& AsWideString() const { return std::get<std::u16string>(value_); }
  const std::vector<std::uint8_t>& AsBytes() const { return std::get<Bytes>(value_); }
  const std::vector<Variant>& AsArray() const { return std::get<std::vector<Variant>>(value_); }

  bool operator==(const Variant& other) const { return value_ == other.value_; }

 private:
  struct NullTag {
    bool operator==(const NullTag&) const { return true; }
  };
  struct DateTimeValue {
    TDateTime value;
    bool operator==(const DateTimeValue& other) const { return value == other.value; }
  };
  using Bytes = std::vector<std::uint8_t>;

  std::variant<std::monostate, NullTag, bool, std::int64_t, double, DateTimeValue, std::string,
               std::u16string, Bytes, std::vector<Variant>>
      value_;
};

}  // namespace host
