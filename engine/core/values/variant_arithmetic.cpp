// Arithmetic in place on TQBXVariant: negate, add, multiply and divide.
//
// Both operands are brought to the common storage type first; the other
// operand is then read as this value's type. Integer results that leave
// their type, integer division by zero, INT_MIN / -1 and float results that
// overflow raise the host's errors (Divide turns them into 30128); nothing is
// left to wrap around or to trap.
#include <cmath>
#include <limits>

#include "engine/core/base/checked_math.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/values/value_conversion.h"
#include "engine/core/values/variant.h"

namespace qbx {
namespace {

// Works out sums, products, quotients and negatives inside the left operand. Add, Multiply and
// Divide settle NULL operands first, convert this value to the common type and pass it to Apply,
// which switches on that type. Apply reads both operands out as plain C++ values, computes with
// ApplyInteger or ApplyFloat, and stores through the typed setters, so a value may also be
// combined with itself. A failed computation leaves the left operand's amount in place, but
// possibly already in the common type. Negate takes its own path without Apply.
enum class Op { kAdd, kMultiply, kDivide };

// Reads the right operand as the left one's type without changing it. T must be the storage form
// of type, because GetTypedValue writes through an untyped pointer: a T too small for the type
// would be overrun.
template <typename T>
T Operand(const TQBXVariant& other, BaseFieldType type) {
  T v{};
  other.GetTypedValue(&v, type);
  return v;
}

template <typename T>
T Read(const TQBXVariant& self) {
  T v{};
  self.GetTypedValue(&v, self.DataType());
  return v;
}

// The result has to fit T itself, not the wider int that C++ promotes small operands to: with T =
// int8, 100 + 100 = 200 passes 127 and raises instead of wrapping to -56.
template <typename T>
T ApplyInteger(Op op, T a, T b) {
  switch (op) {
    case Op::kAdd: return CheckedAdd(a, b);
    case Op::kMultiply: return CheckedMul(a, b);
    default: return CheckedDiv(a, b);
  }
}

long double ApplyFloat(Op op, long double a, long double b) {
  long double r = 0;
  switch (op) {
    case Op::kAdd: r = a + b; break;
    case Op::kMultiply: r = a * b; break;
    default:
      // Zero divisors are caught before dividing, since the host would not trap but yield infinity
      // or NaN. 0 / 0 and NaN / 0 raise the invalid operation error, 5 / 0 the division by zero
      // error.
      if (b == 0) {
        if (a == 0 || std::isnan(a)) throw EInvalidOp();
        throw EZeroDivide();
      }
      r = a / b;
      break;
  }
  // Only an infinity born from finite operands is an overflow; one that was already in an operand
  // passes through as a result.
  if (std::isinf(r) && std::isfinite(a) && std::isfinite(b)) throw EOverflow();
  return r;
}

// The computation ran in long double, so the result may be finite there and still too large for T.
// Two singles of 3e38 add up to 6e38, above the float limit of about 3.4e38, and raise here before
// the narrowing cast. Infinity and NaN skip the test and are stored.
template <typename T>
void StoreFloat(TQBXVariant& self, long double v) {
  if constexpr (std::is_same_v<T, float>) {
    if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) throw EOverflow();
    self.SetAsSingle(static_cast<float>(v));
  } else if constexpr (std::is_same_v<T, double>) {
    if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<double>::max()) throw EOverflow();
    // Currency shares the double arithmetic but is stored through its own setter, so the number
    // arrives marked as currency.
    if (self.DataType() == kBaseCurrency) {
      self.SetAsCurrency(static_cast<double>(v));
    } else {
      self.SetAsDouble(static_cast<double>(v));
    }
  } else {
    self.SetAsExtended(v);
  }
}

// Whole days of the milliseconds move into the day number.
TimeStampRec Carry(std::int64_t days, std::int64_t msecs) {
  // Two times of 50,000,000 ms add up to 100,000,000 ms, which becomes one more day and 13,600,000
  // ms. The sums arrive as 64-bit numbers, so only the final narrowing to the 32-bit fields can
  // fail.
  if (msecs > kMSecsPerDay - 1) {
    days += msecs / kMSecsPerDay;
    msecs %= kMSecsPerDay;
  }
  return TimeStampRec{RangeChecked<std::int32_t>(days), RangeChecked<std::int32_t>(msecs)};
}

// Applies op with this value already in the common type. Returns false when
// the type has no such operation.
bool Apply(TQBXVariant& self, const TQBXVariant& other, Op op) {
  BaseFieldType t = self.DataType();
  switch (t) {
    case kBaseChar:
    case kBaseString:
      if (op != Op::kAdd) return false;
      // For texts the sum is concatenation, and other operators answer false. SetAsString turns an
      // empty result into NULL, so joining two empty texts gives NULL.
      self.SetAsString(Read<std::string>(self) + Operand<std::string>(other, t));
      return true;
    case kBaseWideChar:
    case kBaseWideString:
      if (op != Op::kAdd) return false;
      self.SetAsWideString(Read<std::u16string>(self) + Operand<std::u16string>(other, t));
      return true;
    case kBaseInt8:
      self.SetAsShortInt(ApplyInteger(op, Read<std::int8_t>(self), Operand<std::int8_t>(other, t)));
      return true;
    case kBaseInt16:
      self.SetAsSmallInt(
          ApplyInteger(op, Read<std::int16_t>(self), Operand<std::int16_t>(other, t)));
      return true;
    case kBaseInt32:
      self.SetAsInteger(
          ApplyInteger(op, Read<std::int32_t>(self), Operand<std::int32_t>(other, t)));
      return true;
    case kBaseInt64:
      self.SetAsLargeInt(
          ApplyInteger(op, Read<std::int64_t>(self), Operand<std::int64_t>(other, t)));
      return true;
    case kBaseUInt8:
      self.SetAsByte(ApplyInteger(op, Read<std::uint8_t>(self), Operand<std::uint8_t>(other, t)));
      return true;
    case kBaseUInt16:
      self.SetAsWord(
          ApplyInteger(op, Read<std::uint16_t>(self), Operand<std::uint16_t>(other, t)));
      return true;
    case kBaseUInt32:
      self.SetAsCardinal(
          ApplyInteger(op, Read<std::uint32_t>(self), Operand<std::uint32_t>(other, t)));
      return true;
    case kBaseSingle:
      StoreFloat<float>(self, ApplyFloat(op, Read<float>(self), Operand<float>(other, t)));
      return true;
    case kBaseFloat:
    case kBaseCurrency:
      StoreFloat<double>(self, ApplyFloat(op, Read<double>(self), Operand<double>(other, t)));
      return true;
    case kBaseExtended:
      StoreFloat<long double>(self, ApplyFloat(op, self.GetAsExtended(), other.GetAsExtended()));
      return true;
    case kBaseDate:
      self.SetAsDateNumber(
          ApplyInteger(op, Read<std::int32_t>(self), Operand<std::int32_t>(other, t)));
      return true;
    case kBaseTime:
      self.SetAsTimeMSecs(
          ApplyInteger(op, Read<std::int32_t>(self), Operand<std::int32_t>(other, t)));
      return true;
    case kBaseDateTime: {
      TimeStampRec a = Read<TimeStampRec>(self);
      TimeStampRec b = Operand<TimeStampRec>(other, t);
      // Days and milliseconds are computed apart in 64 bits, where the sum or product of two
      // 32-bit numbers cannot overflow; Carry then brings them back into one record.
      std::int64_t days = ApplyInteger<std::int64_t>(op, a.date, b.date);
      std::int64_t msecs = ApplyInteger<std::int64_t>(op, a.time, b.time);
      self.SetAsTimeStampRec(Carry(days, msecs));
      return true;
    }
    case kBaseLogical:
      self.SetAsBoolean(Read<std::int16_t>(self) != 0 || Operand<std::int16_t>(other, t) != 0);
      return true;
    default:
      return false;
  }
}

}  // namespace

void TQBXVariant::Negate() {
  // NULL stays NULL whatever its type, even for types that raise 30123 when a value is present.
  if (IsNull()) return;
  switch (type_) {
    // Subtracting from zero with a check catches the one signed value without a counterpart: for
    // int8, 0 - (-128) = 128 does not fit and raises.
    case kBaseInt8: SetAsShortInt(CheckedSub<std::int8_t>(0, GetAsShortInt())); return;
    case kBaseInt16: SetAsSmallInt(CheckedSub<std::int16_t>(0, GetAsSmallInt())); return;
    case kBaseInt32: SetAsInteger(CheckedSub<std::int32_t>(0, GetAsInteger())); return;
    case kBaseInt64: SetAsLargeInt(CheckedSub<std::int64_t>(0, GetAsLargeInt())); return;
    // The negative goes through the signed setter of the same width, so
    // every value but 0 fails the conversion back into the unsigned type.
    case kBaseUInt8:
      // A byte of 200 fails in RangeChecked, as -200 is below -128, and the value is kept. A byte
      // of 5 passes as -5 and fails in the setter instead, which leaves the value NULL.
      SetAsShortInt(RangeChecked<std::int8_t>(-static_cast<std::int64_t>(GetAsByte())));
      return;
    case kBaseUInt16:
      SetAsSmallInt(RangeChecked<std::int16_t>(-static_cast<std::int64_t>(GetAsWord())));
      return;
    case kBaseUInt32:
      SetAsInteger(RangeChecked<std::int32_t>(-static_cast<std::int64_t>(GetAsCardinal())));
      return;
    case kBaseSingle: SetAsSingle(-GetAsSingle()); return;
    case kBaseFloat: SetAsDouble(-GetAsDouble()); return;
    case kBaseExtended: SetAsExtended(-GetAsExtended()); return;
    case kBaseCurrency: SetAsCurrency(-GetAsCurrency()); return;
    case kBaseDate: SetAsDateNumber(CheckedSub<std::int32_t>(0, GetAsDateNumber())); return;
    case kBaseLogical: SetAsBoolean(!GetAsBoolean()); return;
    default:
      throw EQBXException::CreateFmt(30123, "Cannot invert value with not numeric type '%s'",
                                     {BaseTypeName(type_)});
  }
}

void TQBXVariant::Add(const TQBXVariant& other) {
  // The right operand is tested first, so two NULLs end here and this value keeps its type.
  if (other.IsNull()) {
    SetNull();
    return;
  }
  // Add is not symmetric about NULL: NULL + 5 gives 5, taking over the right operand's type as
  // well, while 5 + NULL gives NULL. A running sum can therefore start from a NULL value.
  if (IsNull()) {
    Assign(other, true);
    return;
  }
  ConvertTo(CommonType(type_, other.type_));
  if (!Apply(*this, other, Op::kAdd)) {
    throw EQBXException::CreateFmt(30124, "Not numeric argument in numeric operator '%s'", {"+"});
  }
}

void TQBXVariant::Multiply(const TQBXVariant& other) {
  if (other.IsNull()) {
    SetNull();
    return;
  }
  // Unlike in Add, a NULL left operand stays NULL and keeps its type.
  if (IsNull()) return;
  ConvertTo(CommonType(type_, other.type_));
  if (!Apply(*this, other, Op::kMultiply)) {
    throw EQBXException::CreateFmt(30126, "Not numeric argument in numeric operator '%s'", {"*"});
  }
}

void TQBXVariant::Divide(const TQBXVariant& other) {
  if (other.IsNull()) {
    SetNull();
    return;
  }
  if (IsNull()) return;
  // This stays outside the try block, so a missing common type is reported as 30052 and not as a
  // division error.
  ConvertTo(CommonType(type_, other.type_));
  if (IsString()) {
    throw EQBXException::CreateFmt(30127, "Not numeric argument in numeric operator '%s'", {"/"});
  }
  bool applied = false;
  try {
    applied = Apply(*this, other, Op::kDivide);
  } catch (const EHostError& e) {
    throw EQBXException::CreateFmt(30128, "Division error: %s", {e.Message()});
  }
  if (!applied) {
    throw EQBXException::CreateFmt(30127, "Not numeric argument in numeric operator '%s'", {"/"});
  }
}

}  // namespace qbx
