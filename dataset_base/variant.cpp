/*
 * Builds the variant's special values and reads numbers across types: each typed read tries its
 * own alternative first, then passes on from boolean to integer to double, where a mismatch
 * finally throws.
 */
#include "dataset_base/variant.h"

#include <utility>

namespace host {

Variant Variant::Null() {
  Variant v;
  v.value_ = NullTag{};
  return v;
}

Variant Variant::FromDateTime(TDateTime value) {
  Variant v;
  v.value_ = DateTimeValue{value};
  return v;
}

Variant Variant::Array(std::vector<Variant> items) {
  Variant v;
  v.value_ = std::move(items);
  return v;
}

// Kind must list its values in the same order as the alternatives of value_.
Variant::Kind Variant::kind() const { return static_cast<Kind>(value_.index()); }

bool Variant::AsBoolean() const {
  if (const bool* b = std::get_if<bool>(&value_)) return *b;
  return AsInt64() != 0;
}

std::int64_t Variant::AsInt64() const {
  if (const auto* i = std::get_if<std::int64_t>(&value_)) return *i;
  if (const auto* b = std::get_if<bool>(&value_)) return *b ? 1 : 0;
  // The cast drops the fraction, so -2.7 reads as -2.
  return static_cast<std::int64_t>(AsDouble());
}

double Variant::AsDouble() const {
  if (const auto* d = std::get_if<double>(&value_)) return *d;
  if (const auto* t = std::get_if<DateTimeValue>(&value_)) return t->value;
  if (const auto* i = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*i);
  if (const auto* b = std::get_if<bool>(&value_)) return *b ? 1 : 0;
  throw std::bad_variant_access();
}

}  // namespace host
