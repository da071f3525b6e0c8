// ConvertValue and CopyTypedValue: each source type is read into a plain C++
// value, then written out in the storage form of the target type.
#include "engine/core/values/value_conversion.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "engine/core/base/bounded_text.h"
#include "engine/core/base/checked_math.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/text_codec.h"
#include "engine/core/values/datetime_text.h"
#include "engine/core/values/day_numbers.h"
#include "platform/casing.h"
#include "platform/format_settings.h"

namespace qbx {
namespace {

// Raised inside a conversion for a pair that has no conversion or a result
// that would be an empty text; becomes 30052.
struct Unsupported {};

// What the conversion helpers below hand back: an owned block and its length in bytes, with the
// terminator counted for texts. ConvertValue splits it into its return value and outSize.
struct Result {
  QBXMemPtr block;
  std::int32_t size = 0;
};

// The class a storage type converts as: the conversions are written per class,
// with the storage type only choosing the width.
enum class ValueClass {
  kText,         // the fixed and variable texts, single-byte or wide
  kLargeObject,  // BLOB, memo and wide memo
  kInteger,      // the signed and unsigned integers
  kFloat,        // single, double and extended floats
  // Stored as a double like kBaseFloat, but kept as a class of its own because its text is read
  // and written in whole ten-thousandths.
  kCurrency,
  kDate,
  kTime,
  kDateTime,
  kLogical,
  kOther,        // none, bytes and codes beyond the table
};

// Decides which reader and which writer a storage type gets. Codes 0, 23, 24 and anything above 24
// end as kOther, which Convert refuses.
ValueClass ClassOf(BaseFieldType t) {
  // Must come before the text test: IsStringBaseType is also true for memo and wide memo, which
  // would otherwise be classed as kText and written as plain texts.
  if (IsBlobBaseType(t)) return ValueClass::kLargeObject;
  if (IsStringBaseType(t)) return ValueClass::kText;
  switch (t) {
    case kBaseInt8: case kBaseInt16: case kBaseInt32: case kBaseInt64:
    case kBaseUInt8: case kBaseUInt16: case kBaseUInt32:
      return ValueClass::kInteger;
    case kBaseSingle: case kBaseFloat: case kBaseExtended: return ValueClass::kFloat;
    case kBaseCurrency: return ValueClass::kCurrency;
    case kBaseDate: return ValueClass::kDate;
    case kBaseTime: return ValueClass::kTime;
    case kBaseDateTime: return ValueClass::kDateTime;
    case kBaseLogical: return ValueClass::kLogical;
    default: return ValueClass::kOther;
  }
}

// A float or currency target: both take a floating-point result.
bool IsFloatingTarget(ValueClass c) { return c == ValueClass::kFloat || c == ValueClass::kCurrency; }

// Copies the bytes as they lie in memory, so the caller must have size readable bytes at data.
Result Bytes(const void* data, std::size_t size) {
  Result r;
  r.block = MakeQBXMem(size);
  std::memcpy(r.block.get(), data, size);
  r.size = static_cast<std::int32_t>(size);
  return r;
}

// The argument's C++ type sets the stored width, so callers cast first: an int16 gives 2 bytes and
// a TimeStampRec gives 8. T has to be a type that can be copied byte by byte.
template <typename T>
Result Scalar(T value) {
  return Bytes(&value, sizeof(T));
}

// An empty text counts as no value and ends as error 30052. Otherwise the size includes the
// terminator, so "abc" gives 4.
Result Utf8Result(std::string_view text) {
  if (text.empty()) throw Unsupported{};
  Result r;
  r.block = MakeQBXMem(text.size() + 1);
  std::memcpy(r.block.get(), text.data(), text.size());
  r.block.get()[text.size()] = 0;
  r.size = static_cast<std::int32_t>(text.size() + 1);
  return r;
}

// The wide counterpart of Utf8Result, with the size still in bytes: "abc" gives 8. The terminator
// takes two zero bytes because the block is addressed by byte.
Result Utf16Result(std::u16string_view text) {
  if (text.empty()) throw Unsupported{};
  std::size_t bytes = (text.size() + 1) * 2;
  Result r;
  r.block = MakeQBXMem(bytes);
  std::memcpy(r.block.get(), text.data(), text.size() * 2);
  r.block.get()[bytes - 2] = 0;
  r.block.get()[bytes - 1] = 0;
  r.size = static_cast<std::int32_t>(bytes);
  return r;
}

// Text in either form as the target text type wants it.
Result TextResult(std::string_view utf8, BaseFieldType to) {
  if (IsWideStringBaseType(to)) return Utf16Result(Utf8ToUtf16(utf8));
  return Utf8Result(utf8);
}

// An integer into any integer type; a value outside it fails.
Result IntegerResult(std::int64_t v, BaseFieldType to) {
  switch (to) {
    case kBaseInt8: return Scalar(RangeChecked<std::int8_t>(v));
    case kBaseInt16: return Scalar(RangeChecked<std::int16_t>(v));
    case kBaseInt32: return Scalar(RangeChecked<std::int32_t>(v));
    // No range check is needed, as the value already has the target's width.
    case kBaseInt64: return Scalar(v);
    case kBaseUInt8: return Scalar(RangeChecked<std::uint8_t>(v));
    case kBaseUInt16: return Scalar(RangeChecked<std::uint16_t>(v));
    case kBaseUInt32: return Scalar(RangeChecked<std::uint32_t>(v));
    default: throw Unsupported{};
  }
}

// A float into 12, 13, 14 or 22 at the target's precision.
Result FloatResult(long double v, BaseFieldType to) {
  // Infinities and NaN skip the overflow tests below and are stored as such. Without this flag an
  // infinity would be reported as an overflow.
  bool finite = std::isfinite(v);
  switch (to) {
    case kBaseSingle:
      // A finite value such as 1e39 has no single form, and the plain cast would not report that.
      if (finite && std::fabs(v) > FLT_MAX) throw EOverflow();
      return Scalar(static_cast<float>(v));
    case kBaseFloat:
    case kBaseCurrency:
      if (finite && std::fabs(v) > DBL_MAX) throw EOverflow();
      return Scalar(static_cast<double>(v));
    case kBaseExtended: {
      // The stored form is the 10 significant bytes of the x87 value.
      unsigned char bytes[sizeof(long double)] = {};
      // Relies on the value lying in the first 10 bytes of a long double. LoadFloat reads the same
      // 10 bytes back.
      std::memcpy(bytes, &v, sizeof(long double));
      return Bytes(bytes, 10);
    }
    default: throw Unsupported{};
  }
}

// A float truncated toward zero into an integer type.
Result TruncatedResult(long double v, BaseFieldType to) {
  if (!std::isfinite(v)) throw ERangeError();
  long double t = std::trunc(v);
  // The two bounds differ on purpose: -2^63 is a valid 64-bit integer, while 2^63 is one past the
  // largest. Both are exact as floating values, and casting anything beyond them would be
  // undefined.
  if (t < -9223372036854775808.0L || t >= 9223372036854775808.0L) throw ERangeError();
  // The target's own range is checked after truncation, so 255.9 still fits kBaseUInt8 as 255
  // while 256.0 fails.
  return IntegerResult(static_cast<std::int64_t>(t), to);
}

// Used for day numbers and milliseconds, which are both stored as int32. A value that does not fit
// fails instead of wrapping.
std::int32_t FitInt32(std::int64_t v) { return RangeChecked<std::int32_t>(v); }

// Drops the fraction toward zero, 3.9 to 3 and -3.9 to -3. NaN and infinities are refused first,
// because the range comparisons are false for NaN and would let it through to the cast.
std::int32_t TruncToInt32(long double v) {
  if (!std::isfinite(v)) throw ERangeError();
  long double t = std::trunc(v);
  if (t < INT32_MIN || t > INT32_MAX) throw ERangeError();
  return static_cast<std::int32_t>(t);
}

// Either half may be a marker: kNoTime for a date without a time, kNullDateNumber for a time
// without a date.
Result DateTimeResult(std::int32_t day, std::int32_t msecs) {
  TimeStampRec rec{day, msecs};
  return Scalar(rec);
}

// The cast to int16 is what makes Scalar write the 2 bytes of a stored logical.
Result BooleanResult(bool v) { return Scalar(static_cast<std::int16_t>(v ? -1 : 0)); }

// A currency value counts whole ten-thousandths; one that does not fit in
// 64 bits overflows.
long double CurrencyUnits(long double v) {
  // Rounds to the nearest unit instead of cutting off: 1.23456 becomes 12345.6 and then 12346
  // units.
  long double units = std::nearbyint(v * 10000.0L);
  // NaN and infinities are reported as overflow too. Passing this test is what allows CurrencyText
  // to cast the units to int64.
  if (!std::isfinite(units) || std::fabs(units) >= 9223372036854775808.0L) throw EOverflow();
  return units;
}

// Brings a value to four decimals by way of whole units, so 1.23456 gives 1.2346. It inherits the
// overflow error of CurrencyUnits.
long double RoundCurrency(long double v) { return CurrencyUnits(v) / 10000.0L; }

std::string CurrencyText(double v, const platform::FormatSettings& settings) {
  return platform::FormatCurrencyUnits(static_cast<std::int64_t>(CurrencyUnits(v)),
                                       settings.decimal_separator);
}

std::string FloatText(long double v, const platform::FormatSettings& settings) {
  return platform::FormatFloatGeneral(v, 15, settings.decimal_separator);
}

// --- reading the source -----------------------------------------------------

std::u16string WideSource(const void* source, std::int32_t size) {
  return BoundedWideText(source, TextBound(size));
}

// Gives a view and not a copy, so the source must stay in place while the result is used.
std::string_view NarrowSource(const void* source, std::int32_t size) {
  return BoundedNarrowText(source, TextBound(size));
}

// Copies through memcpy so that the source may lie at any address, aligned for T or not.
template <typename T>
T Load(const void* source) {
  T v;
  std::memcpy(&v, source, sizeof(T));
  return v;
}

// Widens each float width to long double, so the code after it has one type to handle. The default
// branch serves kBaseFloat, since FromFloat is entered for the three float types alone.
long double LoadFloat(const void* source, BaseFieldType from) {
  switch (from) {
    case kBaseSingle: return Load<float>(source);
    case kBaseExtended: {
      // Starts from zero because the copy fills just 10 bytes of a variable that is usually
      // larger.
      long double v = 0;
      std::memcpy(&v, source, 10);
      return v;
    }
    default: return Load<double>(source);
  }
}

// --- conversions by source class ----------------------------------------------

Result FromText(const void* source, BaseFieldType from, BaseFieldType to, std::int32_t size) {
  const platform::FormatSettings& settings = platform::CurrentFormatSettings();
  // Convert passes a large object in as kBaseBlob, so even a wide memo counts as narrow here.
  bool wide_source = IsWideStringBaseType(from);
  if (IsBlobBaseType(to)) {
    // A text keeps its own width; a large object is copied as single-byte text.
    if (wide_source) {
      const std::u16string text = WideSource(source, size);
      if (text.empty()) throw Unsupported{};
      // Copies one unit more than the text holds. That is allowed because a u16string keeps a zero
      // unit after its last character, and it gives the stored text its terminator.
      return Bytes(text.data(), (text.size() + 1) * 2);
    }
    std::string_view text = NarrowSource(source, size);
    if (text.empty()) throw Unsupported{};
    // Holds for the two narrow text types alone, as a large object arrives as kBaseBlob. "abc" is
    // stored in 5 bytes, 3 of text and 2 of terminator.
    if (to == kBaseWideMemo && !IsBlobBaseType(from)) {
      // Single-byte text stored at its own width gets a 16-bit terminator
      // so that wide readers find the end.
      Result w;
      w.block = MakeQBXMem(text.size() + 2);
      std::memcpy(w.block.get(), text.data(), text.size());
      w.block.get()[text.size()] = 0;
      w.block.get()[text.size() + 1] = 0;
      w.size = static_cast<std::int32_t>(text.size() + 2);
      return w;
    }
    return Utf8Result(text);
  }
  // Wide to wide copies the units directly. The remaining targets work on UTF-8, which the next
  // step produces from either width.
  if (wide_source && IsWideStringBaseType(to)) return Utf16Result(WideSource(source, size));
  std::string text = wide_source ? Utf16ToUtf8(WideSource(source, size))
                                 : std::string(NarrowSource(source, size));
  switch (ClassOf(to)) {
    case ValueClass::kText:
      return TextResult(text, to);
    case ValueClass::kInteger: {
      // Only a 64-bit target reads the wider range.
      if (to == kBaseInt64) {
        auto v = platform::ParseInt64(text);
        // The wording of this error does not reach the caller: ConvertValue catches it and raises
        // 30051 with the two type names.
        if (!v) throw EConvertError("'" + text + "' is not a valid integer value");
        return Scalar(*v);
      }
      auto v = platform::ParseInt32(text);
      if (!v) throw EConvertError("'" + text + "' is not a valid integer value");
      // Parsing and fitting are separate steps: "300" parses, then fails here for kBaseInt8.
      return IntegerResult(*v, to);
    }
    case ValueClass::kFloat: {
      auto v = platform::ParseFloat(text);
      if (!v) throw EConvertError("'" + text + "' is not a valid floating point value");
      return FloatResult(*v, to);
    }
    case ValueClass::kDate:
      return Scalar(DateTimeToDateNumber(TextToDate(text, settings)));
    case ValueClass::kTime:
      return Scalar(DateTimeToTimeMSecs(TextToTime(text, settings)));
    case ValueClass::kDateTime:
      return Scalar(DateTimeToTimeStampRec(TextToDateTime(text, settings)));
    case ValueClass::kLogical: {
      std::string upper = platform::UpperUtf8(text);
      // Letter case does not matter, and a text that is neither of the two gives false instead of
      // an error, "yes" included.
      return BooleanResult(upper == "1" || upper == "TRUE");
    }
    case ValueClass::kCurrency: {
      // Currency text uses the locale's decimal separator.
      std::string normalized = text;
      // Rewrites the number into the form with a point before parsing. With "," as the separator,
      // "12,5" becomes "12.5", while a "." in the input is replaced so that it cannot pass as a
      // decimal point.
      if (settings.decimal_separator != '.') {
        for (char& c : normalized) {
          if (c == '.') c = '\x01';  // a "." is no separator here
          else if (c == settings.decimal_separator) c = '.';
        }
      }
      auto v = platform::ParseFloat(normalized);
      // Quotes the text as it was given, not the rewritten copy.
      if (!v) throw EConvertError("'" + text + "' is not a valid floating point value");
      // Rounded to four decimals before it is stored: 12.34567 gives 12.3457.
      return Scalar(static_cast<double>(RoundCurrency(*v)));
    }
    default:
      throw Unsupported{};
  }
}

// Reads any integer type into an int64 first, so one set of rules serves all source widths and the
// target alone decides whether the value fits.
Result FromInteger(const void* source, BaseFieldType from, BaseFieldType to) {
  std::int64_t v = LoadInteger(source, from);
  const ValueClass target = ClassOf(to);
  if (target == ValueClass::kText) return TextResult(std::to_string(v), to);
  if (IsFloatingTarget(target)) return FloatResult(static_cast<long double>(v), to);
  switch (target) {
    case ValueClass::kInteger: return IntegerResult(v, to);
    // The integer is taken as the day number itself, so 1 means 0001-01-01.
    case ValueClass::kDate: return Scalar(FitInt32(v));
    case ValueClass::kTime: return Scalar(FitInt32(v));
    // The number becomes the day, and the time half is marked absent instead of being set to
    // midnight.
    case ValueClass::kDateTime: return DateTimeResult(FitInt32(v), kNoTime);
    case ValueClass::kLogical: return BooleanResult(v != 0);
    default: throw Unsupported{};
  }
}

// For a date-time target the whole part is the day and the fraction the time of day. For a plain
// time target the whole part counts milliseconds.
Result FromFloat(const void* source, BaseFieldType from, BaseFieldType to) {
  long double v = LoadFloat(source, from);
  const ValueClass target = ClassOf(to);
  if (target == ValueClass::kText) return TextResult(FloatText(v, platform::CurrentFormatSettings()), to);
  if (IsFloatingTarget(target)) return FloatResult(v, to);
  switch (target) {
    case ValueClass::kInteger: return TruncatedResult(v, to);
    case ValueClass::kDate: return Scalar(TruncToInt32(v));
    case ValueClass::kTime: {
      long double t = std::trunc(v);
      // Must precede the cast below: the remainder of an infinity is NaN, which has no integer
      // value.
      if (!std::isfinite(t)) throw ERangeError();
      // Whole days are dropped, so 86400005.7 is cut to 86400005 and leaves 5 milliseconds.
      return Scalar(static_cast<std::int32_t>(std::fmod(t, static_cast<long double>(kMSecsPerDay))));
    }
    case ValueClass::kDateTime: {
      // Also refuses NaN and infinities, so the split below works on a finite number.
      std::int32_t day = TruncToInt32(v);
      long double whole = 0;
      long double fraction = std::modf(v, &whole);
      // The fraction is a share of a day: 2.5 gives day 2 and 43200000 milliseconds, which is
      // noon. Parts of a millisecond are cut off.
      return DateTimeResult(day, TruncToInt32(fraction * kMSecsPerDay));
    }
    case ValueClass::kLogical: return BooleanResult(v != 0);
    default: throw Unsupported{};
  }
}

Result FromDate(const void* source, BaseFieldType to) {
  std::int32_t day = Load<std::int32_t>(source);
  const platform::FormatSettings& settings = platform::CurrentFormatSettings();
  const ValueClass target = ClassOf(to);
  if (target == ValueClass::kText) {
    // An absent date has no text, so this ends as error 30052 instead of printing the marker as a
    // day.
    if (day == kNullDateNumber) throw Unsupported{};
    return TextResult(DateToText(DateNumberToDateTime(day), settings), to);
  }
  // Numbers receive the day number as stored, and the marker for no date goes through as an
  // ordinary number.
  if (IsFloatingTarget(target)) return FloatResult(day, to);
  switch (target) {
    case ValueClass::kInteger: return IntegerResult(day, to);
    case ValueClass::kDate: return Scalar(day);
    // No date is no time (rather than the remainder of the null day number).
    case ValueClass::kTime: return Scalar(day == kNullDateNumber ? kNoTime : day % kMSecsPerDay);
    case ValueClass::kDateTime: return DateTimeResult(day, kNoTime);
    // Tells whether a date is present. Day 0 is a date like others and gives true.
    case ValueClass::kLogical: return BooleanResult(day != kNullDateNumber);
    default: throw Unsupported{};
  }
}

Result FromTime(const void* source, BaseFieldType to) {
  std::int32_t msecs = Load<std::int32_t>(source);
  const ValueClass target = ClassOf(to);
  if (target == ValueClass::kText) {
    // The marker for no time has no text form. Midnight is 0 and passes.
    if (msecs == kNoTime) throw Unsupported{};
    return TextResult(TimeToText(TimeMSecsToDateTime(msecs), platform::CurrentFormatSettings()),
                      to);
  }
  // The number is the count of milliseconds, not a fraction of a day: noon gives 43200000.
  if (IsFloatingTarget(target)) return FloatResult(msecs, to);
  switch (target) {
    case ValueClass::kInteger: return IntegerResult(msecs, to);
    case ValueClass::kDate: return Scalar(msecs);
    case ValueClass::kTime: return Scalar(msecs);
    // The date half is marked absent, so a later conversion can tell this from a real day.
    case ValueClass::kDateTime: return DateTimeResult(kNullDateNumber, msecs);
    // Midnight is stored as 0 and still gives true, because the test is against the marker and not
    // against zero.
    case ValueClass::kLogical: return BooleanResult(msecs != kNoTime);
    default: throw Unsupported{};
  }
}

Result FromDateTime(const void* source, BaseFieldType to) {
  TimeStampRec rec = Load<TimeStampRec>(source);
  // A value with just one half present is not empty: it has a text and counts as true.
  bool empty = rec.date == kNullDateNumber && rec.time == kNoTime;
  const ValueClass target = ClassOf(to);
  if (target == ValueClass::kText) {
    if (empty) throw Unsupported{};
    return TextResult(
        DateTimeToText(TimeStampRecToDateTime(rec), platform::CurrentFormatSettings()), to);
  }
  // Adds the halves that are present, in days: day 2 with 43200000 milliseconds gives 2.5, the
  // reverse of the split in FromFloat. A missing half adds nothing, so the markers do not distort
  // the sum.
  long double sum = 0;
  if (rec.date != kNullDateNumber) sum += rec.date;
  if (rec.time != kNoTime) sum += static_cast<long double>(rec.time) / kMSecsPerDay;
  switch (target) {
    // Integers take the day number and drop the time of day, while the floating targets get the
    // sum.
    case ValueClass::kInteger: return IntegerResult(rec.date, to);
    case ValueClass::kFloat: return FloatResult(sum, to);
    case ValueClass::kCurrency: return Scalar(static_cast<double>(RoundCurrency(sum)));
    case ValueClass::kDate: return Scalar(rec.date);
    case ValueClass::kTime: return Scalar(rec.time);
    case ValueClass::kDateTime: return Scalar(rec);
    case ValueClass::kLogical: return BooleanResult(!empty);
    default: throw Unsupported{};
  }
}

Result FromBoolean(const void* source, BaseFieldType to) {
  // Any nonzero value reads as true, not just the -1 that BooleanResult writes.
  bool v = Load<std::int16_t>(source) != 0;
  switch (ClassOf(to)) {
    case ValueClass::kText: {
      const platform::FormatSettings& settings = platform::CurrentFormatSettings();
      return TextResult(v ? settings.true_word : settings.false_word, to);
    }
    // Writes 1 and not the stored -1, which the unsigned targets could not hold.
    case ValueClass::kInteger: return IntegerResult(v ? 1 : 0, to);
    case ValueClass::kFloat: return FloatResult(v ? 1.0L : 0.0L, to);
    case ValueClass::kLogical: return BooleanResult(v);
    default: throw Unsupported{};  // a logical has no currency value
  }
}

Result FromCurrency(const void* source, BaseFieldType to) {
  double v = Load<double>(source);
  const ValueClass target = ClassOf(to);
  if (target == ValueClass::kText) return TextResult(CurrencyText(v, platform::CurrentFormatSettings()), to);
  if (IsFloatingTarget(target)) return FloatResult(v, to);
  switch (target) {
    // Cuts toward zero without rounding first, so 12.99 gives 12.
    case ValueClass::kInteger: return TruncatedResult(v, to);
    case ValueClass::kLogical: return BooleanResult(v != 0);
    default: throw Unsupported{};
  }
}

Result Convert(const void* source, BaseFieldType from, BaseFieldType to, std::int32_t size) {
  const ValueClass source_class = ClassOf(from);
  // Applies to both sides before anything is read, so the byte types convert to nothing, not even
  // to themselves.
  if (source_class == ValueClass::kOther || ClassOf(to) == ValueClass::kOther) throw Unsupported{};
  if (source_class == ValueClass::kText || source_class == ValueClass::kLargeObject) {
    // Large objects read as zero-terminated single-byte text.
    return FromText(source, IsBlobBaseType(from) ? BaseFieldType{kBaseBlob} : from, to, size);
  }
  // Stands after the text branch on purpose: texts and large objects may become large objects, all
  // other sources are refused here.
  if (ClassOf(to) == ValueClass::kLargeObject) throw Unsupported{};
  switch (source_class) {
    case ValueClass::kInteger: return FromInteger(source, from, to);
    case ValueClass::kFloat: return FromFloat(source, from, to);
    case ValueClass::kDate: return FromDate(source, to);
    case ValueClass::kTime: return FromTime(source, to);
    case ValueClass::kDateTime: return FromDateTime(source, to);
    case ValueClass::kLogical: return FromBoolean(source, to);
    case ValueClass::kCurrency: return FromCurrency(source, to);
    default: throw Unsupported{};
  }
}

// Marked noreturn because ConvertValue calls it from its handlers and goes on to use the result
// right after them.
[[noreturn]] void RaiseCast(std::int32_t code, BaseFieldType from, BaseFieldType to) {
  throw EQBXException::CreateFmt(code, "Cannot cast from '%s' to '%s'",
                                 {BaseTypeName(from), BaseTypeName(to)});
}

}  // namespace

// Reports a misfit through its return value instead of an exception and leaves dest untouched
// then: 300 for kBaseUInt8 gives false. On success it writes as many bytes as the target type has,
// so dest needs that room but no alignment.
bool StoreIntegerIfFits(std::int64_t value, BaseFieldType to, void* dest) {
  return VisitIntegerType(to, [&](auto typed) {
    using T = decltype(typed);
    // Comparing as int64 is exact, since the integer storage types are at most 64 bits wide and
    // the unsigned ones stop at 32.
    if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
      return false;
    }
    const T narrowed = static_cast<T>(value);
    std::memcpy(dest, &narrowed, sizeof narrowed);
    return true;
  });
}

QBXMemPtr ConvertValue(const void* source, BaseFieldType from, BaseFieldType to,
                       std::int32_t& outSize, std::int32_t sourceSize) {
  // Cleared first, so the size reads 0 if the conversion raises.
  outSize = 0;
  Result r;
  try {
    // A null source takes the same path as a pair without a conversion and raises 30052.
    if (source == nullptr) throw Unsupported{};
    r = Convert(source, from, to, sourceSize);
  } catch (const Unsupported&) {
    // Has to stand before the catch-all, which would otherwise report a missing conversion as
    // 30051. The catch-all takes the rest, such as range, overflow and parse errors.
    RaiseCast(30052, from, to);
  } catch (...) {
    RaiseCast(30051, from, to);
  }
  outSize = r.size;
  // The explicit move is needed because a member of a local is not moved automatically on return.
  return std::move(r.block);
}

// For callers that do not need the byte count. It raises the same errors as ConvertValue.
QBXMemPtr ConvertValueData(const void* source, BaseFieldType from, BaseFieldType to,
                           std::int32_t sourceSize) {
  std::int32_t size = 0;
  return ConvertValue(source, from, to, size, sourceSize);
}

void CopyTypedValue(BaseFieldType type, const void* value, QBXMemPtr& outBlock,
                    std::int32_t& outSize, std::int32_t sourceSize) {
  // Released before the value is read, so value must not point into the block that outBlock owns.
  // Clearing both outputs here also means that each early return leaves an empty result.
  outBlock.reset();
  outSize = 0;
  if (value == nullptr) return;
  std::size_t size = 0;
  if (type == kBaseChar || type == kBaseString) {
    std::size_t n = BoundedNarrowLength(value, TextBound(sourceSize));
    // An empty text gives no block and no error, where ConvertValue raises 30052.
    if (n == 0) return;
    size = n + 1;
  } else if (type == kBaseWideChar || type == kBaseWideString) {
    std::size_t n = BoundedWideUnits(value, TextBound(sourceSize));
    if (n == 0) return;
    size = (n + 1) * 2;
  } else if (type >= 1 && type <= kMaxBaseFieldType) {
    // A length of 0 will do, because the types whose size depends on it are the texts, handled
    // above, and the byte types, which leave on the next line.
    size = static_cast<std::size_t>(DataTypeSize(type, 0));
    if (size == 0) return;  // the byte types have no size of their own
  } else {
    return;
  }
  // Built in a local block and handed over at the end, so a failure leaves the outputs empty
  // instead of half filled.
  QBXMemPtr block = MakeQBXMem(size);
  try {
    // Memo and wide memo are string types as well, but they were sized above as fixed-width values
    // and must be copied whole.
    if (IsStringBaseType(type) && !IsBlobBaseType(type)) {
      std::size_t unit = IsWideBaseType(type) ? 2 : 1;
      // Copies the characters alone and writes the terminator separately, since a source that
      // fills its bound may have none to copy. Wide "abc" has size 8: 6 bytes are copied and 2 are
      // set to zero.
      std::memcpy(block.get(), value, size - unit);
      std::memset(block.get() + size - unit, 0, unit);
    } else {
      std::memcpy(block.get(), value, size);
    }
  } catch (...) {
    throw EQBXException::Create(30054, "Cannot copy data into new memory");
  }
  outBlock = std::move(block);
  outSize = static_cast<std::int32_t>(size);
}

}  // namespace qbx
