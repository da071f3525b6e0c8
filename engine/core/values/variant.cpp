// TQBXVariant: state, raw data, typed values and the stream form.
//
// Stream form (little-endian), checked field by field when read:
//   +0  1  storage type 0..24                       bad or short: 10183
//   +1  1  null byte: 0 present, non-zero NULL      short: 10184
//   +2  4  int32 data size n > 0, only if present   bad or short: 10185
//          (exactly DataTypeSize for fixed-size types, a whole number of
//          16-bit units for wide text)
//   +6  n  data bytes, only if present              short, or text without
//          (texts end with their terminator)        its terminator: 10186
// Writing raises 10179..10182 for the same four fields.
#include "engine/core/values/variant.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/bounded_text.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/runtime_errors.h"
#include "engine/core/base/stream.h"
#include "engine/core/base/stream_io.h"
#include "engine/core/values/day_numbers.h"
#include "engine/core/values/value_conversion.h"

namespace qbx {
namespace {

// Fixed-size storage types: their blocks can be overwritten in place.
bool IsFixedSizeType(BaseFieldType t) {
  return t >= kBaseInt8 && t <= kMaxBaseFieldType && !IsStringBaseType(t) &&
         !IsBlobBaseType(t) && t != kBaseBytes && t != kBaseVarBytes;
}

[[noreturn]] void RaiseValueIsNull() { throw EQBXException::Create(30016, "Value is Null"); }

}  // namespace

TQBXVariant::TQBXVariant(BaseFieldType type) : type_(type) {}

TQBXVariant::~TQBXVariant() { ReleaseBlock(); }

// Only the pointer state is reset; type_, size_ and null_ keep their old values, so a caller that
// goes on using the object must set them itself. Inline and borrowed data is simply forgotten, not
// freed.
void TQBXVariant::ReleaseBlock() noexcept {
  if (OwnsEngineBlock()) QBXMemDeleter()(data_);
  data_ = nullptr;
  borrowed_ = false;
}

// Sets data_ alone; the caller updates type_, size_ and null_. On the larger path too, the new
// block is filled before the old one is released, so source may point into the current value, and
// an exception from the allocation leaves that value whole.
void TQBXVariant::TakeCopy(const void* source, std::int32_t n) {
  const auto bytes = static_cast<std::size_t>(n);
  if (n <= kInlineSize) {
    // Copied before the old block goes: source may lie in it.
    std::memmove(inline_, source, bytes);
    ReleaseBlock();
    data_ = inline_;
    return;
  }
  QBXMemPtr block = MakeQBXMem(bytes);
  std::memcpy(block.get(), source, bytes);
  ReleaseBlock();
  data_ = block.release();
}

void TQBXVariant::Clear(BaseFieldType type) {
  ReleaseBlock();
  type_ = type;
  size_ = 0;
  null_ = kNullByte;
}

// The type, the bytes and size_ stay, so a later store of the same fixed-size type can reuse the
// storage.
void TQBXVariant::SetNull() { null_ = kNullByte; }

void TQBXVariant::CheckNotNull() const {
  if (IsNull()) RaiseValueIsNull();
}

// Resizes the value and keeps the bytes that fit; size 0 makes it NULL and keeps the storage. A
// value already inline that still fits takes neither branch below: only size_ changes.
void TQBXVariant::SetDataSize(std::int32_t n) {
  if (n == 0) {
    null_ = kNullByte;
    return;
  }
  if (n < 0) throw ERangeError();
  if (OwnsEngineBlock()) {
    if (n != size_) MemoryManager().ReallocMem(data_, static_cast<std::size_t>(n));
  } else if (data_ != inline_ || borrowed_ || n > kInlineSize) {
    // A borrowed block is someone else's: copy it rather than resize it.
    QBXMemPtr block;
    if (n > kInlineSize) block = MakeQBXMem(static_cast<std::size_t>(n));
    std::uint8_t* target = block ? block.get() : inline_;
    // Growing from 4 to 100 bytes copies 4; the other 96 are not initialised here, so the caller
    // has to fill them.
    if (data_ != nullptr) std::memmove(target, data_, static_cast<std::size_t>(std::min(size_, n)));
    ReleaseBlock();
    data_ = block ? block.release() : inline_;
  }
  size_ = n;
  null_ = 0;
}

// Never lets a failed conversion out: the text "abc" set to a 32-bit integer type ends as a NULL
// of that type. Use ConvertTo when the old value must survive a failure.
void TQBXVariant::SetDataType(BaseFieldType type) {
  if (IsNull()) {
    Clear(type);
    return;
  }
  try {
    ConvertTo(type);
  } catch (...) {
    Clear(type);
  }
}

// Converts in place. The result is complete before the old block is released, so when ConvertValue
// raises, the value keeps its old type and data.
void TQBXVariant::ConvertTo(BaseFieldType type) {
  if (type == type_) return;
  if (IsNull()) {
    Clear(type);
    return;
  }
  std::uint8_t integer[sizeof(std::int64_t)];
  // Integer to integer needs no engine block when the value fits. 300 going to 8 unsigned bits
  // does not fit, so it falls through to ConvertValue, which raises the error.
  if (ConvertIntegerInto(type, integer)) {
    const std::int32_t size = DataTypeSize(type, 0);
    TakeCopy(integer, size);
    type_ = type;
    size_ = size;
    null_ = 0;
    return;
  }
  std::int32_t size = 0;
  QBXMemPtr block = ConvertValue(data_, type_, type, size, size_);
  ReleaseBlock();
  data_ = block.release();
  type_ = type;
  size_ = size;
  null_ = 0;
}

// Takes type and size as given, without checking that they match. With copy false the buffer is
// borrowed: it is not freed here and must outlive its use by this value. The value counts as
// present afterwards, even when there was nothing to copy.
void TQBXVariant::SetData(const void* data, std::int32_t size, bool copy, BaseFieldType type) {
  if (!copy) {
    ReleaseBlock();
    data_ = static_cast<std::uint8_t*>(const_cast<void*>(data));
    borrowed_ = true;
  } else if (data == nullptr || size <= 0) {
    ReleaseBlock();
  } else if (OwnsEngineBlock() && size_ == size) {
    // Reuses the block when the size is unchanged; memmove because data may overlap it.
    std::memmove(data_, data, static_cast<std::size_t>(size));
  } else {
    TakeCopy(data, size);
  }
  type_ = type;
  size_ = size;
  null_ = 0;
}

// NULL answers false and leaves the buffer untouched. A bufferSize of -1 skips the check, so the
// caller must then know that size_ bytes fit.
bool TQBXVariant::GetData(void* buffer, std::int32_t bufferSize) const {
  if (IsNull()) return false;
  if (bufferSize != -1 && bufferSize < size_) {
    throw EQBXException::Create(20056, "Buffer size exceeded");
  }
  std::memcpy(buffer, data_, static_cast<std::size_t>(size_));
  return true;
}

void TQBXVariant::Assign(const TQBXVariant& other, bool copy) {
  // Without this test, an uncopied self-assignment would release the block and then lose the
  // value.
  if (&other == this) return;
  const bool present = !other.IsNull() && other.size_ > 0;
  if (present && copy) {
    TakeCopy(other.data_, other.size_);
  } else {
    ReleaseBlock();
    if (present) {
      // Shares other's storage, which may be its inline buffer, so other must stay alive and keep
      // its data in place while this value uses it.
      data_ = other.data_;
      borrowed_ = true;
    }
  }
  type_ = other.type_;
  // After a NULL source size_ can be non-zero while data_ is null, so code that relies on size_
  // must test data_ or NULL as well.
  size_ = other.size_;
  null_ = other.null_;
}

// --- stream form -------------------------------------------------------------

void TQBXVariant::SaveToStream(TQBXStream& stream) const {
  // A 32-bit integer takes 1 + 1 + 4 + 4 = 10 bytes, a NULL just the first 2.
  bool null = IsNull();
  WriteUInt8(stream, type_, 10179);
  WriteUInt8(stream, null ? kNullByte : 0, 10180);
  if (null) return;
  WriteInt32(stream, size_, 10181);
  WriteStreamBuffer(data_, size_, stream, 10182);
}

// The old value is dropped first and the new one is put in place only after the last check, so an
// error at any field leaves an untyped NULL. Until then the block belongs to the local pointer,
// which frees it if an exception passes.
void TQBXVariant::LoadFromStream(TQBXStream& stream) {
  Clear(kBaseNone);
  // Taken before each checked read, so that the error reports where the field starts rather than
  // where the stream stands after it.
  std::int64_t position = stream.GetPosition();
  BaseFieldType type = ReadUInt8(stream, 10183);
  if (type > kMaxBaseFieldType) {
    RaiseStreamReadError(10183, position, stream.GetSize(), 1, 1);
  }
  std::uint8_t null = ReadUInt8(stream, 10184);
  if (null != 0) {
    type_ = type;
    null_ = null;
    return;
  }
  // Type 0 is accepted only for a NULL; a present value needs a real type.
  if (type == kBaseNone) RaiseStreamReadError(10183, position, stream.GetSize(), 1, 1);
  position = stream.GetPosition();
  std::int32_t size = ReadInt32(stream, 10185);
  // The size must suit the type: exact for fixed-size types, room for the
  // terminator for texts, and never more than the stream still holds.
  bool size_ok = size > 0;
  if (size_ok && IsFixedSizeType(type)) size_ok = size == DataTypeSize(type, 0);
  if (size_ok && IsWideStringBaseType(type)) size_ok = size >= 2 && size % 2 == 0;
  if (!size_ok) RaiseStreamReadError(10185, position, stream.GetSize(), 4, 4);
  position = stream.GetPosition();
  // Checked before allocating: a damaged size of 2000000000 with 12 bytes left raises 10186
  // instead of requesting that much memory.
  std::int64_t left = RemainingBytes(stream);
  if (left < size) RaiseStreamReadError(10186, position, stream.GetSize(), size, left);
  QBXMemPtr block = MakeQBXMem(static_cast<std::size_t>(size));
  ReadStreamBuffer(block.get(), size, stream, 10186);
  bool terminated = true;
  if (type == kBaseChar || type == kBaseString) {
    terminated = block.get()[size - 1] == 0;
  } else if (IsWideStringBaseType(type)) {
    terminated = block.get()[size - 1] == 0 && block.get()[size - 2] == 0;
  }
  if (!terminated) RaiseStreamReadError(10186, position, stream.GetSize(), size, size);
  data_ = block.release();
  type_ = type;
  size_ = size;
  null_ = 0;
}

// --- typed values -------------------------------------------------------------

void TQBXVariant::StoreTypedValue(const void* data, BaseFieldType type, std::int32_t sourceSize) {
  // Stores data under the type the variant already has; only an untyped variant takes on the type
  // passed in. An integer 5 stored in a text variant therefore becomes the text "5". This first
  // path overwrites the variant's own storage in place, without allocating, and also revives a
  // NULL whose storage was kept.
  if (type == type_ && data_ != nullptr && !borrowed_ && IsFixedSizeType(type) &&
      size_ == DataTypeSize(type, 0)) {
    std::memcpy(data_, data, static_cast<std::size_t>(size_));
    null_ = 0;
    return;
  }
  // Reached when there is no storage of the right size to overwrite, for example in a new variant
  // or one with borrowed data. Small values go inline, so this allocates nothing either.
  if ((type_ == type || type_ == kBaseNone) && IsFixedSizeType(type)) {
    const std::int32_t size = DataTypeSize(type, 0);
    if (size > 0 && size <= kInlineSize) {
      TakeCopy(data, size);
      type_ = type;
      size_ = size;
      null_ = 0;
      return;
    }
  }
  // The old value goes before the new one is built, so data must not point into this variant's own
  // block here. If the copy or conversion raises, the variant is left NULL with its type
  // unchanged.
  ReleaseBlock();
  size_ = 0;
  null_ = kNullByte;
  if (type_ == kBaseNone) type_ = type;
  QBXMemPtr block;
  std::int32_t size = 0;
  if (type == type_) {
    CopyTypedValue(type, data, block, size, sourceSize);
  } else {
    block = ConvertValue(data, type, type_, size, sourceSize);
  }
  data_ = block.release();
  size_ = size;
  // CopyTypedValue gives no block for an empty text, so storing "" in a text variant makes it
  // NULL.
  null_ = data_ != nullptr ? 0 : kNullByte;
}

// For the four text types value points to a pointer to the text; for the others it points to the
// data itself. No size is passed, so a text must end with its terminator.
void TQBXVariant::SetTypedValue(const void* value, BaseFieldType type) {
  if (type >= kBaseChar && type <= kBaseWideString) {
    StoreTypedValue(*static_cast<const void* const*>(value), type, -1);
  } else {
    StoreTypedValue(value, type, -1);
  }
}

// Unlike SetTypedValue, goes through ConvertValue even when the types match and does not adopt
// type for an untyped variant. An empty text raises 30052 here instead of giving NULL, and after
// any failure the variant is already NULL.
void TQBXVariant::SetConvertedValue(const void* value, BaseFieldType type) {
  const void* data = (type >= kBaseChar && type <= kBaseWideString)
                         ? *static_cast<const void* const*>(value)
                         : value;
  ReleaseBlock();
  size_ = 0;
  null_ = kNullByte;
  std::int32_t size = 0;
  QBXMemPtr block = ConvertValue(data, type, type_, size);
  data_ = block.release();
  size_ = size;
  null_ = data_ != nullptr ? 0 : kNullByte;
}

// type decides what dest must be: a std::string for narrow texts, blobs and memos, a
// std::u16string for wide ones, otherwise a raw buffer. A different object behind dest would be
// corrupted.
void TQBXVariant::GetTypedValue(void* dest, BaseFieldType type) const {
  if (IsNull()) RaiseValueIsNull();
  bool direct = type == type_ || (IsStringBaseType(type) && IsStringBaseType(type_) &&
                                  IsWideBaseType(type) == IsWideBaseType(type_));
  if (!direct) {
    GetConvertedValue(type, dest);
    return;
  }
  switch (type) {
    case kBaseChar:
    case kBaseString:
    case kBaseBlob:
    case kBaseMemo: {
      // size_ counts the terminator: "abc" is stored in 4 bytes and the limit is 3. The test for
      // zero keeps the subtraction from turning into a huge unsigned length.
      std::size_t n = BoundedNarrowLength(data_, static_cast<std::size_t>(size_ > 0 ? size_ - 1 : 0));
      static_cast<std::string*>(dest)->assign(reinterpret_cast<const char*>(data_), n);
      return;
    }
    case kBaseWideChar:
    case kBaseWideString:
    case kBaseWideMemo:
      *static_cast<std::u16string*>(dest) = BoundedWideText(data_, static_cast<std::size_t>(size_));
      return;
    default:
      if (IsFixedSizeType(type)) {
        // Never write more than the type's size into the caller's buffer.
        std::size_t need = static_cast<std::size_t>(DataTypeSize(type, 0));
        // SetData can store fewer bytes than the type needs: with 2 bytes held for a 32-bit
        // integer, those 2 are copied and the other 2 are zeroed.
        std::size_t have = std::min(need, static_cast<std::size_t>(size_));
        std::memcpy(dest, data_, have);
        if (have < need) std::memset(static_cast<std::uint8_t*>(dest) + have, 0, need - have);
      } else {
        // Variable-length types have no limit here, so dest must have room for size_ bytes.
        std::memcpy(dest, data_, static_cast<std::size_t>(size_));
      }
      return;
  }
}

// Answers false, with dest untouched, when either type is not an integer or the value does not
// fit, such as 70000 into 16 bits; callers then turn to ConvertValue. The size test must come
// before LoadInteger, which would otherwise read past short data. NULL is not tested here, so
// callers do that first.
bool TQBXVariant::ConvertIntegerInto(BaseFieldType type, void* dest) const {
  return IsIntegerBaseType(type_) && IsIntegerBaseType(type) && size_ >= DataTypeSize(type_, 0) &&
         StoreIntegerIfFits(LoadInteger(data_, type_), type, dest);
}

// Follows the same rules for dest as GetTypedValue. The variant itself is unchanged: the converted
// block is temporary and is freed on return, after its content has been copied out.
void TQBXVariant::GetConvertedValue(BaseFieldType type, void* dest) const {
  if (IsNull()) RaiseValueIsNull();
  if (ConvertIntegerInto(type, dest)) return;
  std::int32_t size = 0;
  QBXMemPtr block = ConvertValue(data_, type_, type, size, size_);
  switch (type) {
    case kBaseChar:
    case kBaseString:
    case kBaseBlob:
    case kBaseMemo:
      *static_cast<std::string*>(dest) =
          BoundedNarrowText(block.get(), static_cast<std::size_t>(size > 0 ? size - 1 : 0));
      return;
    case kBaseWideChar:
    case kBaseWideString:
    case kBaseWideMemo:
      *static_cast<std::u16string*>(dest) = BoundedWideText(block.get(), static_cast<std::size_t>(size));
      return;
    default:
      std::memcpy(dest, block.get(), static_cast<std::size_t>(size));
      return;
  }
}

namespace {

// T must be as large as the storage type, because GetTypedValue fills that many bytes of it. A
// NULL raises 30016 rather than giving zero.
template <typename T>
T GetFixed(const TQBXVariant& v, BaseFieldType type) {
  T value{};
  v.GetTypedValue(&value, type);
  return value;
}

}  // namespace

void TQBXVariant::SetAsShortInt(std::int8_t v) { StoreTypedValue(&v, kBaseInt8, 1); }
std::int8_t TQBXVariant::GetAsShortInt() const { return GetFixed<std::int8_t>(*this, kBaseInt8); }
void TQBXVariant::SetAsSmallInt(std::int16_t v) { StoreTypedValue(&v, kBaseInt16, 2); }
std::int16_t TQBXVariant::GetAsSmallInt() const {
  return GetFixed<std::int16_t>(*this, kBaseInt16);
}
void TQBXVariant::SetAsInteger(std::int32_t v) { StoreTypedValue(&v, kBaseInt32, 4); }
std::int32_t TQBXVariant::GetAsInteger() const {
  return GetFixed<std::int32_t>(*this, kBaseInt32);
}
void TQBXVariant::SetAsLargeInt(std::int64_t v) { StoreTypedValue(&v, kBaseInt64, 8); }
std::int64_t TQBXVariant::GetAsLargeInt() const {
  return GetFixed<std::int64_t>(*this, kBaseInt64);
}
void TQBXVariant::SetAsByte(std::uint8_t v) { StoreTypedValue(&v, kBaseUInt8, 1); }
std::uint8_t TQBXVariant::GetAsByte() const { return GetFixed<std::uint8_t>(*this, kBaseUInt8); }
void TQBXVariant::SetAsWord(std::uint16_t v) { StoreTypedValue(&v, kBaseUInt16, 2); }
std::uint16_t TQBXVariant::GetAsWord() const {
  return GetFixed<std::uint16_t>(*this, kBaseUInt16);
}
void TQBXVariant::SetAsCardinal(std::uint32_t v) { StoreTypedValue(&v, kBaseUInt32, 4); }
std::uint32_t TQBXVariant::GetAsCardinal() const {
  return GetFixed<std::uint32_t>(*this, kBaseUInt32);
}

// The length travels with the pointer, so the view needs no terminator of its own.
void TQBXVariant::SetAsString(std::string_view v) {
  StoreTypedValue(v.data(), kBaseString, static_cast<std::int32_t>(v.size()));
}
std::string TQBXVariant::GetAsString() const {
  std::string s;
  GetTypedValue(&s, kBaseString);
  return s;
}
void TQBXVariant::SetAsWideString(std::u16string_view v) {
  // The source size is in bytes, not units: "abc" passes 6.
  StoreTypedValue(v.data(), kBaseWideString, static_cast<std::int32_t>(v.size() * 2));
}
std::u16string TQBXVariant::GetAsWideString() const {
  std::u16string s;
  GetTypedValue(&s, kBaseWideString);
  return s;
}

void TQBXVariant::SetAsSingle(float v) { StoreTypedValue(&v, kBaseSingle, 4); }
float TQBXVariant::GetAsSingle() const { return GetFixed<float>(*this, kBaseSingle); }
void TQBXVariant::SetAsDouble(double v) { StoreTypedValue(&v, kBaseFloat, 8); }
double TQBXVariant::GetAsDouble() const { return GetFixed<double>(*this, kBaseFloat); }
void TQBXVariant::SetAsExtended(long double v) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &v, sizeof(long double));
  // The stored form is the first 10 bytes of the long double; whatever the platform adds after
  // them is padding and is not stored.
  StoreTypedValue(bytes, kBaseExtended, 10);
}
long double TQBXVariant::GetAsExtended() const {
  unsigned char bytes[sizeof(long double)] = {};
  GetTypedValue(bytes, kBaseExtended);
  long double v = 0;
  // Copies just the 10 stored bytes over a zeroed result, so the padding does not hold stray data.
  std::memcpy(&v, bytes, 10);
  return v;
}

void TQBXVariant::SetAsDateNumber(std::int32_t day) { StoreTypedValue(&day, kBaseDate, 4); }
std::int32_t TQBXVariant::GetAsDateNumber() const {
  return GetFixed<std::int32_t>(*this, kBaseDate);
}
void TQBXVariant::SetAsDate(TDateTime v) { SetAsDateNumber(DateTimeToDateNumber(v)); }
TDateTime TQBXVariant::GetAsDate() const { return DateNumberToDateTime(GetAsDateNumber()); }
void TQBXVariant::SetAsTimeMSecs(std::int32_t msecs) { StoreTypedValue(&msecs, kBaseTime, 4); }
std::int32_t TQBXVariant::GetAsTimeMSecs() const {
  return GetFixed<std::int32_t>(*this, kBaseTime);
}
void TQBXVariant::SetAsTime(TDateTime v) { SetAsTimeMSecs(DateTimeToTimeMSecs(v)); }
TDateTime TQBXVariant::GetAsTime() const { return TimeMSecsToDateTime(GetAsTimeMSecs()); }
void TQBXVariant::SetAsTimeStampRec(const TimeStampRec& v) {
  StoreTypedValue(&v, kBaseDateTime, 8);
}
TimeStampRec TQBXVariant::GetAsTimeStampRec() const {
  return GetFixed<TimeStampRec>(*this, kBaseDateTime);
}
void TQBXVariant::SetAsDateTime(TDateTime v) { SetAsTimeStampRec(DateTimeToTimeStampRec(v)); }
TDateTime TQBXVariant::GetAsDateTime() const {
  return TimeStampRecToDateTime(GetAsTimeStampRec());
}
void TQBXVariant::SetAsBoolean(bool v) {
  // True is stored as -1, all 16 bits set, while reading accepts any non-zero word as true.
  std::int16_t word = v ? -1 : 0;
  StoreTypedValue(&word, kBaseLogical, 2);
}
bool TQBXVariant::GetAsBoolean() const { return GetFixed<std::int16_t>(*this, kBaseLogical) != 0; }
void TQBXVariant::SetAsCurrency(double v) { StoreTypedValue(&v, kBaseCurrency, 8); }
double TQBXVariant::GetAsCurrency() const { return GetFixed<double>(*this, kBaseCurrency); }

// Counts units without the terminator: "abc" gives 4 - 1 = 3 when narrow and 8 / 2 - 1 = 3 when
// wide. NULL and non-text values give -1, which keeps them apart from a length of 0.
std::int32_t TQBXVariant::GetStringLength() const {
  if (IsNull() || !IsString()) return -1;
  return IsWide() ? size_ / 2 - 1 : size_ - 1;
}

}  // namespace qbx
