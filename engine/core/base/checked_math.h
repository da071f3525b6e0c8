// Integer arithmetic that raises the host's errors instead of wrapping:
// EIntOverflow for a sum, difference or product that leaves its type,
// EDivByZero for a zero divisor, ERangeError for a narrowing that loses value.
#pragma once

#include <limits>
#include <type_traits>
#include <utility>

#include "engine/core/base/runtime_errors.h"

namespace qbx {

template <typename T>
T CheckedAdd(T a, T b) {
  T result;
  if (__builtin_add_overflow(a, b, &result)) throw EIntOverflow();
  return result;
}

template <typename T>
T CheckedSub(T a, T b) {
  T result;
  if (__builtin_sub_overflow(a, b, &result)) throw EIntOverflow();
  return result;
}

template <typename T>
T CheckedMul(T a, T b) {
  T result;
  if (__builtin_mul_overflow(a, b, &result)) throw EIntOverflow();
  return result;
}

// Truncating division; the one signed overflow (min / -1) raises EIntOverflow.
template <typename T>
T CheckedDiv(T a, T b) {
  static_assert(std::is_integral_v<T>);
  if (b == 0) throw EDivByZero();
  if constexpr (std::is_signed_v<T>) {
    if (a == std::numeric_limits<T>::min() && b == -1) throw EIntOverflow();
  }
  return a / b;
}

template <typename T>
T CheckedMod(T a, T b) {
  static_assert(std::is_integral_v<T>);
  if (b == 0) throw EDivByZero();
  if constexpr (std::is_signed_v<T>) {
    if (b == -1) return 0;
  }
  return a % b;
}

// Narrows an integer to To; a value To cannot hold raises ERangeError.
template <typename To, typename From>
To RangeChecked(From value) {
  static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
  if (!std::in_range<To>(value)) throw ERangeError();
  return static_cast<To>(value);
}

}  // namespace qbx
