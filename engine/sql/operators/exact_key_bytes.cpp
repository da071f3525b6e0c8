// Exact key bytes of held values.
#include "engine/sql/operators/exact_key_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/values/field_types.h"

namespace qbx {
namespace {

enum ExactTag : char { kTagNull = 0, kTagInteger = 1, kTagNarrowText = 2, kTagOther = 3 };

template <typename T>
std::int64_t ReadAs(const std::uint8_t* data, std::int32_t size) {
  T value{};
  // A short block reads as zero past its end, as the value comparison reads it.
  std::memcpy(&value, data, std::min(sizeof value, static_cast<std::size_t>(size)));
  return static_cast<std::int64_t>(value);
}

std::int64_t IntegerOf(const TQBXHeldValue& held) {
  switch (held.type) {
    case kBaseInt8: return ReadAs<std::int8_t>(held.data, held.size);
    case kBaseInt16: return ReadAs<std::int16_t>(held.data, held.size);
    case kBaseInt32: return ReadAs<std::int32_t>(held.data, held.size);
    case kBaseUInt8: return ReadAs<std::uint8_t>(held.data, held.size);
    case kBaseUInt16: return ReadAs<std::uint16_t>(held.data, held.size);
    case kBaseUInt32: return ReadAs<std::uint32_t>(held.data, held.size);
    default: return ReadAs<std::int64_t>(held.data, held.size);
  }
}

template <typename T>
bool IsNan(const TQBXHeldValue& held) {
  if (static_cast<std::size_t>(held.size) < sizeof(T)) return false;
  T value{};
  std::memcpy(&value, held.data, sizeof value);
  return std::isnan(value);
}

// Whether equal bytes of a present value of this type are equal values.
bool BytesSettleEquality(const TQBXHeldValue& held) {
  switch (held.type) {
    case kBaseDate:
    case kBaseTime:
    case kBaseDateTime:
    case kBaseLogical:
      return true;
    // A NaN is unequal even to itself.
    case kBaseSingle: return !IsNan<float>(held);
    case kBaseFloat:
    case kBaseCurrency: return !IsNan<double>(held);
    case kBaseExtended: return !IsNan<long double>(held);
    default: return false;
  }
}

void Append(std::string& bytes, const void* data, std::size_t size) {
  bytes.append(static_cast<const char*>(data), size);
}

}  // namespace

bool ExactKeyBytes(std::span<const TQBXHeldValue> key, std::string& bytes) {
  bytes.clear();
  for (const TQBXHeldValue& held : key) {
    if (held.data == nullptr) {
      bytes.push_back(kTagNull);
    } else if (IsIntegerBaseType(held.type)) {
      // Integers of any width: equal values compare equal whatever their type.
      const std::int64_t number = IntegerOf(held);
      bytes.push_back(kTagInteger);
      Append(bytes, &number, sizeof number);
    } else if (held.type == kBaseChar || held.type == kBaseString) {
      // A text up to its terminator, its length first so that keys of
      // several columns cannot run into each other. Written in one piece:
      // a join keys every row of its inner input so.
      const std::size_t length =
          strnlen(reinterpret_cast<const char*>(held.data), static_cast<std::size_t>(held.size));
      const std::size_t at = bytes.size();
      bytes.resize(at + 1 + sizeof length + length);
      char* out = bytes.data() + at;
      out[0] = kTagNarrowText;
      std::memcpy(out + 1, &length, sizeof length);
      if (length > 0) std::memcpy(out + 1 + sizeof length, held.data, length);
    } else if (BytesSettleEquality(held)) {
      bytes.push_back(kTagOther);
      bytes.push_back(static_cast<char>(held.type));
      Append(bytes, &held.size, sizeof held.size);
      Append(bytes, held.data, static_cast<std::size_t>(held.size));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace qbx
