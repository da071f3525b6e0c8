/*
 * Converts single field values between the form kept in a record and the form the host's fields
 * use. StoredToNative and NativeToStored are mirror images: integers go by value through 64 bits,
 * four advanced types have conversions of their own, and the rest is copied as bytes.
 * StoredFormIsNative tells whether the conversion would leave the bytes as they are, so its cases
 * must follow those of the other two. Values that do not fit the target integer or float raise
 * ERangeError instead of being cut.
 */
#include "engine/dataset/cursor_dataset/field_data_conversion.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/core/base/runtime_errors.h"
#include "engine/core/values/datetime_encoding.h"
#include "engine/core/values/day_numbers.h"
#include "engine/core/values/value_conversion.h"
#include "dataset_base/date_time.h"

namespace qbx {

namespace {

constexpr std::size_t kExtendedBytes = 10;

// Field values may start at any byte of a record, so they are copied out; reading through a cast
// pointer could be misaligned.
template <typename T>
T Load(const void* p) {
  T value{};
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <typename T>
void Store(void* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

bool IsHostIntegerType(host::TFieldType type) {
  return type == host::ftSmallint || type == host::ftInteger || type == host::ftWord ||
         type == host::ftAutoInc || type == host::ftLargeint;
}

// Refuses what T cannot hold: 40000 raises for a 16-bit signed target but fits an unsigned one,
// and -1 the other way round.
template <typename T>
void StoreChecked(void* p, std::int64_t value) {
  if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    throw ERangeError();
  }
  Store(p, static_cast<T>(value));
}

void StoreStoredInteger(BaseFieldType type, std::uint8_t* p, std::int64_t value) {
  if (!StoreIntegerIfFits(value, type, p)) throw ERangeError();
}

std::int64_t LoadHostInteger(host::TFieldType type, const void* p) {
  switch (type) {
    case host::ftSmallint: return Load<std::int16_t>(p);
    case host::ftWord: return Load<std::uint16_t>(p);
    case host::ftLargeint: return Load<std::int64_t>(p);
    // Covers ftInteger and ftAutoInc, both 32 bits wide.
    default: return Load<std::int32_t>(p);
  }
}

void StoreHostInteger(host::TFieldType type, void* p, std::int64_t value) {
  switch (type) {
    case host::ftSmallint: return StoreChecked<std::int16_t>(p, value);
    case host::ftWord: return StoreChecked<std::uint16_t>(p, value);
    case host::ftLargeint: return StoreChecked<std::int64_t>(p, value);
    default: return StoreChecked<std::int32_t>(p, value);
  }
}

// Host date-time record form: milliseconds since the start of day 0.
double TimeStampToHostMSecs(const TimeStampRec& rec) {
  // A negative time counts as midnight. Day 2 with time 1000 gives 2 * 86400000 + 1000 =
  // 172801000; a null date leaves just the time.
  const std::int32_t msecs = rec.time < 0 ? 0 : rec.time;
  if (rec.date == kNullDateNumber) return msecs;
  return static_cast<double>(rec.date) * kMSecsPerDay + msecs;
}

TimeStampRec HostMSecsToTimeStamp(double msecs) {
  // Checked before rounding, since llround has no defined result for NaN, infinities or values
  // beyond 64 bits. The bound lies below 2^53, where a double still holds every whole millisecond.
  if (!std::isfinite(msecs) || std::fabs(msecs) > 9.0e15) throw ERangeError();
  const auto total = static_cast<std::int64_t>(std::llround(msecs));
  std::int64_t day = total / kMSecsPerDay;
  std::int64_t time = total % kMSecsPerDay;
  // Division truncates toward zero, but the time must not be negative: -1 gives day 0 and time -1,
  // corrected to day -1 and time 86399999.
  if (time < 0) {
    time += kMSecsPerDay;
    --day;
  }
  if (day < INT32_MIN + 1 || day > INT32_MAX) throw ERangeError();
  return {static_cast<std::int32_t>(day), static_cast<std::int32_t>(time)};
}

host::TSQLTimeStamp TimeStampToSQL(const TimeStampRec& rec) {
  host::TSQLTimeStamp stamp;
  // A null date or a day before 1 has no calendar date here, so the stamp's date parts keep their
  // defaults and only the time is filled in.
  if (rec.date != kNullDateNumber && rec.date >= 1) {
    const CalendarDate date = DayNumberToCalendar(rec.date);
    stamp.Year = static_cast<std::int16_t>(date.year);
    stamp.Month = static_cast<std::uint16_t>(date.month);
    stamp.Day = static_cast<std::uint16_t>(date.day);
  }
  const std::int32_t msecs = rec.time < 0 ? 0 : rec.time;
  // For example, 45296789 splits into 12 hours, 34 minutes, 56 seconds and 789 milliseconds.
  stamp.Hour = static_cast<std::uint16_t>(msecs / 3600000);
  stamp.Minute = static_cast<std::uint16_t>(msecs / 60000 % 60);
  stamp.Second = static_cast<std::uint16_t>(msecs / 1000 % 60);
  stamp.Fractions = static_cast<std::uint32_t>(msecs % 1000);
  return stamp;
}

TimeStampRec SQLToTimeStamp(const host::TSQLTimeStamp& stamp) {
  // The encoders refuse a part out of range with EConvertError.
  const TDateTime date = EncodeDate(stamp.Year, stamp.Month, stamp.Day);
  // Called for its range check alone; the time itself is computed below in whole numbers, free of
  // floating-point rounding.
  EncodeTime(stamp.Hour, stamp.Minute, stamp.Second, static_cast<int>(stamp.Fractions));
  const std::int32_t msecs =
      ((stamp.Hour * 60 + stamp.Minute) * 60 + stamp.Second) * 1000 + static_cast<std::int32_t>(stamp.Fractions);
  return {static_cast<std::int32_t>(date) + kDateDelta, msecs};
}

// Copies what both forms hold and zeroes the rest of the target.
void CopyRaw(const void* source, std::size_t source_size, void* target, std::size_t target_size) {
  // With 4 bytes going into 8, four are copied and four zeroed; with 8 into 4, the last four are
  // dropped.
  const std::size_t n = source_size < target_size ? source_size : target_size;
  std::memcpy(target, source, n);
  std::memset(static_cast<std::uint8_t*>(target) + n, 0, target_size - n);
}

}  // namespace

// The integer test comes first because both sides may differ in width or sign. The converting
// cases do not look at host.native_size, so native must have room for the double or TSQLTimeStamp
// they write.
void StoredToNative(const TQBXFieldDef& field, const std::uint8_t* stored, HostFieldShape host,
                    void* native) {
  const BaseFieldType base = field.BaseType;
  if (IsIntegerBaseType(base) && IsHostIntegerType(host.type)) {
    StoreHostInteger(host.type, native, LoadInteger(stored, base));
    return;
  }
  switch (field.AdvancedType) {
    case kAdvSingle:
      Store(native, static_cast<double>(Load<float>(stored)));
      return;
    case kAdvExtended: {
      long double value = 0;
      // Only ten bytes are stored, while a long double may be larger; the zero set above covers
      // the rest.
      std::memcpy(&value, stored, kExtendedBytes);
      Store(native, static_cast<double>(value));
      return;
    }
    case kAdvDateTime:
      Store(native, TimeStampToHostMSecs(Load<TimeStampRec>(stored)));
      return;
    case kAdvTimeStamp:
      Store(native, TimeStampToSQL(Load<TimeStampRec>(stored)));
      return;
    default:
      CopyRaw(stored, static_cast<std::size_t>(field.DataSize), native, host.native_size);
  }
}

// A true answer lets a caller use the stored bytes directly. A 16-bit field shown as ftInteger
// answers false, since it has to be widened. Any type given its own conversion in StoredToNative
// must answer false here too.
bool StoredFormIsNative(const TQBXFieldDef& field, HostFieldShape host) {
  const BaseFieldType base = field.BaseType;
  if (IsIntegerBaseType(base) && IsHostIntegerType(host.type)) {
    // Converting by value changes no byte where the widths and signs agree.
    switch (host.type) {
      case host::ftSmallint: return base == kBaseInt16;
      case host::ftWord: return base == kBaseUInt16;
      case host::ftLargeint: return base == kBaseInt64;
      default: return base == kBaseInt32;
    }
  }
  switch (field.AdvancedType) {
    case kAdvSingle:
    case kAdvExtended:
    case kAdvDateTime:
    case kAdvTimeStamp:
      return false;
    default:
      return true;
  }
}

void NativeToStored(const TQBXFieldDef& field, const void* native, HostFieldShape host,
                    std::uint8_t* stored) {
  const BaseFieldType base = field.BaseType;
  const auto stored_size = static_cast<std::size_t>(field.DataSize);
  if (IsIntegerBaseType(base) && IsHostIntegerType(host.type)) {
    StoreStoredInteger(base, stored, LoadHostInteger(host.type, native));
    return;
  }
  switch (field.AdvancedType) {
    case kAdvSingle: {
      const double value = Load<double>(native);
      // Infinities and NaN pass, as a float can hold them; a finite value such as 1e39 is refused,
      // since it would not survive the narrowing.
      if (std::isfinite(value) && std::fabs(value) > FLT_MAX) throw ERangeError();
      Store(stored, static_cast<float>(value));
      return;
    }
    case kAdvExtended: {
      const long double value = Load<double>(native);
      std::memcpy(stored, &value, kExtendedBytes);
      return;
    }
    case kAdvDateTime:
      Store(stored, HostMSecsToTimeStamp(Load<double>(native)));
      return;
    case kAdvTimeStamp:
      Store(stored, SQLToTimeStamp(Load<host::TSQLTimeStamp>(native)));
      return;
    case kAdvVarBytes: {
      CopyRaw(native, host.native_size, stored, stored_size);
      // The host's length prefix travels with the bytes: it may claim no
      // more than the field keeps.
      if (stored_size >= 2) {
        // A field of 12 bytes keeps 10 after its two-byte prefix, so a prefix of 20 is lowered to
        // 10 and readers stay within the field.
        const auto kept = static_cast<std::uint16_t>(stored_size - 2);
        if (Load<std::uint16_t>(stored) > kept) Store(stored, kept);
      }
      return;
    }
    default:
      CopyRaw(native, host.native_size, stored, stored_size);
  }
}

}  // namespace qbx
