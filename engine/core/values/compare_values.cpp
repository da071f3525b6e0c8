// Three-way comparison of raw value data with NULL lowest, and the value
// comparisons built on it. Equal types compare without converting (wide
// texts are copied out of their buffers, which promise no alignment); texts
// go through the process's pinned root collator.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/base/bounded_text.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/values/value_conversion.h"
#include "engine/core/values/variant.h"
#include "platform/collation.h"

namespace qbx {
namespace {

// A fixed-size field of data; a short block reads as zero past its end.
template <typename T>
T Field(const void* data, std::int32_t size, std::size_t offset = 0) {
  // A negative size means the length is unknown, and the whole field is read. With size 2 and a
  // 4-byte T, two bytes are copied and the other two stay zero; a block that ends at or before
  // offset gives zero. Copying also spares the data any alignment requirement.
  T v{};
  std::size_t have = size < 0 ? sizeof(T) + offset : static_cast<std::size_t>(size);
  if (have > offset) std::memcpy(&v, static_cast<const std::uint8_t*>(data) + offset,
                                 std::min(sizeof(T), have - offset));
  return v;
}

// Compares instead of subtracting, so values at the two ends of the 64-bit range cannot overflow.
template <typename T>
std::uint8_t Order(T a, T b) {
  return a == b ? kCompareEqual : (a < b ? kCompareLess : kCompareGreater);
}

// Only the sign of a collation result counts, not its size.
std::uint8_t FromSign(int sign) {
  return sign < 0 ? kCompareLess : (sign > 0 ? kCompareGreater : kCompareEqual);
}

// Expects both sides in type t already, with NULLs and missing data dealt with by
// CompareValueData. The length and case options matter to the text types only.
std::uint8_t CompareAs(BaseFieldType t, const void* d1, std::int32_t s1, const void* d2,
                       std::int32_t s2, std::int32_t length, bool ci) {
  switch (t) {
    case kBaseChar:
    case kBaseString:
    case kBaseMemo:
    case kBaseWideChar:
    case kBaseWideString:
    case kBaseWideMemo:
      return FromSign(CompareTextData(t, d1, s1, d2, s2, length, ci));
    case kBaseInt8: return Order(Field<std::int8_t>(d1, s1), Field<std::int8_t>(d2, s2));
    case kBaseInt16: return Order(Field<std::int16_t>(d1, s1), Field<std::int16_t>(d2, s2));
    case kBaseInt32:
    case kBaseDate:
    case kBaseTime:
      return Order(Field<std::int32_t>(d1, s1), Field<std::int32_t>(d2, s2));
    case kBaseInt64: return Order(Field<std::int64_t>(d1, s1), Field<std::int64_t>(d2, s2));
    case kBaseUInt8: return Order(Field<std::uint8_t>(d1, s1), Field<std::uint8_t>(d2, s2));
    case kBaseUInt16: return Order(Field<std::uint16_t>(d1, s1), Field<std::uint16_t>(d2, s2));
    case kBaseUInt32: return Order(Field<std::uint32_t>(d1, s1), Field<std::uint32_t>(d2, s2));
    // Two 32-bit fields, days first and time at offset 4; the time decides only between equal
    // days.
    case kBaseDateTime: {
      std::uint8_t days = Order(Field<std::int32_t>(d1, s1), Field<std::int32_t>(d2, s2));
      if (days != kCompareEqual) return days;
      return Order(Field<std::int32_t>(d1, s1, 4), Field<std::int32_t>(d2, s2, 4));
    }
    case kBaseSingle:
    case kBaseFloat:
    case kBaseExtended:
    case kBaseCurrency: {
      // float and double both fit into long double without loss, so one comparison serves all four
      // types. Currency data is read as a double here.
      long double a = 0;
      long double b = 0;
      if (t == kBaseSingle) {
        a = Field<float>(d1, s1);
        b = Field<float>(d2, s2);
      } else if (t == kBaseExtended) {
        std::memcpy(&a, d1, 10);
        std::memcpy(&b, d2, 10);
      } else {
        a = Field<double>(d1, s1);
        b = Field<double>(d2, s2);
      }
      if (a == b) return kCompareEqual;
      return a > b ? kCompareGreater : kCompareLess;
    }
    case kBaseLogical: {
      // Any non-zero 16-bit value is true, so 1 and -1 compare equal; false sorts before true.
      bool a = Field<std::int16_t>(d1, s1) != 0;
      bool b = Field<std::int16_t>(d2, s2) != 0;
      return Order(a, b);
    }
    default:
      throw EQBXException::CreateFmt(30047, "Unknown DataType: '%s'", {BaseTypeName(t)});
  }
}

}  // namespace

// Identical texts are equal in any collation: the collator is not asked.
int CompareTextData(BaseFieldType type, const void* data1, std::int32_t size1, const void* data2,
                    std::int32_t size2, std::int32_t length, bool case_insensitive) {
  if (type == kBaseWideChar || type == kBaseWideString || type == kBaseWideMemo) {
    // a and b are views, so the copies they look into have to live until the collator has
    // returned.
    const BoundedWideCopy text1(data1, TextBound(size1));
    const BoundedWideCopy text2(data2, TextBound(size2));
    std::u16string_view a = text1.View();
    std::u16string_view b = text2.View();
    // A negative length compares the whole texts. Length 3 makes "abcdef" and "abcxyz" equal, and
    // length 0 makes any two texts equal.
    if (length >= 0) {
      a = platform::Utf16Prefix(a, static_cast<std::size_t>(length));
      b = platform::Utf16Prefix(b, static_cast<std::size_t>(length));
    }
    return a == b ? 0 : platform::CollateUtf16(a, b, case_insensitive);
  }
  std::string_view a = BoundedNarrowText(data1, TextBound(size1));
  std::string_view b = BoundedNarrowText(data2, TextBound(size2));
  if (length >= 0) {
    a = platform::Utf8Prefix(a, static_cast<std::size_t>(length));
    b = platform::Utf8Prefix(b, static_cast<std::size_t>(length));
  }
  return a == b ? 0 : platform::CollateUtf8(a, b, case_insensitive);
}

namespace {

// Whether every character of text is printable ASCII (space to tilde).
bool IsPrintableAscii(std::string_view text) {
  // Bytes from 0x80 up fail whether char is signed (negative, below 0x20) or unsigned (above
  // 0x7e). An empty text passes.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

}  // namespace

// Tries the cheap answers first. The collator is left with differing texts that are compared
// without case, such as "Abc" and "abc", or that hold a character outside printable ASCII.
bool NarrowTextsEqual(const void* data1, std::int32_t size1, const void* data2,
                      std::int32_t size2, bool case_insensitive) {
  const std::string_view a = BoundedNarrowText(data1, TextBound(size1));
  const std::string_view b = BoundedNarrowText(data2, TextBound(size2));
  if (a == b) return true;
  // Printable ASCII characters all weigh differently at the first level,
  // but a letter and its other case, which the third level (case-sensitive
  // order) tells apart: two such texts are equal only when identical.
  if (!case_insensitive && IsPrintableAscii(a) && IsPrintableAscii(b)) return false;
  return platform::CollateUtf8(a, b, case_insensitive) == 0;
}

// Prepares the fixed side of NarrowTextEqualsPrintable, so that it is tested once and not for each
// row. The result is a view into data, which must outlive its use; when the answer is false,
// printable is left unchanged.
bool IsPrintableNarrowText(const void* data, std::int32_t size, std::string_view& printable) {
  const std::string_view text = BoundedNarrowText(data, TextBound(size));
  if (!IsPrintableAscii(text)) return false;
  printable = text;
  return true;
}

// Case-sensitive only. printable must have passed IsPrintableNarrowText, because the early false
// below relies on both texts being printable ASCII.
bool NarrowTextEqualsPrintable(const void* data, std::int32_t size, std::string_view printable) {
  // One pass to the text's end tells both whether it is printable and
  // whether it is identical: a scan asks this of every row it tests.
  const auto* text = static_cast<const char*>(data);
  const std::size_t bound = TextBound(size);
  // Against "abc", the row "ab" stays identical to its end but has length 2, not 3; the row "abcd"
  // loses the flag at index 3. The loop runs on after a mismatch because the collator may need the
  // full length.
  bool identical = true;
  bool all_printable = true;
  std::size_t length = 0;
  for (; length < bound && text[length] != 0; ++length) {
    const char c = text[length];
    identical = identical && length < printable.size() && c == printable[length];
    all_printable = all_printable && c >= 0x20 && c <= 0x7e;
  }
  if (identical && length == printable.size()) return true;
  // As NarrowTextsEqual: two printable ASCII texts are equal only when identical.
  if (all_printable) return false;
  return platform::CollateUtf8(std::string_view(text, length), printable, false) == 0;
}

// Settles NULLs first, then brings both sides to one type, then lets CompareAs order them. The
// data pointer of a side flagged NULL is not looked at.
std::uint8_t CompareValueData(const void* data1, std::int32_t size1, const void* data2,
                              std::int32_t size2, BaseFieldType type1, BaseFieldType type2,
                              bool null1, bool null2, std::int32_t length, bool caseInsensitive) {
  // The NULL codes are distinct from less, equal and greater, so callers can tell a NULL from an
  // ordinary result.
  if (null1 && null2) return kCompareBothNull;
  if (null1) return kCompareFirstNull;
  if (null2) return kCompareSecondNull;
  BaseFieldType type = type1;
  // These own the converted data that data1 and data2 may point into, so they must stay alive
  // until CompareAs is done.
  QBXMemPtr converted1;
  QBXMemPtr converted2;
  if (type1 != type2) {
    type = CommonType(type1, type2);
    if (type == kBaseNone) {
      throw EQBXException::CreateFmt(30044,
                                     "Cannot compare Incompatible DataTypes: '%s' and '%s'",
                                     {BaseTypeName(type1), BaseTypeName(type2)});
    }
    // Only a side whose type differs from the common one is converted; the other is read where it
    // lies.
    if (type1 != type && data1 != nullptr) {
      converted1 = ConvertValue(data1, type1, type, size1, size1);
      data1 = converted1.get();
    }
    if (type2 != type && data2 != nullptr) {
      converted2 = ConvertValue(data2, type2, type, size2, size2);
      data2 = converted2.get();
    }
  }
  // Catches a side that was not flagged NULL but has no data, including one whose conversion gave
  // an empty block.
  if (data1 == nullptr || data2 == nullptr) {
    throw EQBXException::Create(30140, "Value is Null");
  }
  return CompareAs(type, data1, size1, data2, size2, length, caseInsensitive);
}

// Passes -1 for both sizes, so fixed-size fields are read in full and the caller must supply whole
// ones.
std::uint8_t CompareValues(const void* data1, const void* data2, BaseFieldType type1,
                           BaseFieldType type2, bool null1, bool null2, std::int32_t length,
                           bool caseInsensitive) {
  return CompareValueData(data1, -1, data2, -1, type1, type2, null1, null2, length,
                          caseInsensitive);
}

// Folds the codes into a sign with NULL lowest: a NULL first value gives -1, a NULL second value
// 1, and two NULLs 0 through the default branch.
int CompareValuesSign(const void* data1, const void* data2, BaseFieldType type1,
                      BaseFieldType type2, bool null1, bool null2, std::int32_t length,
                      bool caseInsensitive) {
  switch (CompareValues(data1, data2, type1, type2, null1, null2, length, caseInsensitive)) {
    case kCompareLess:
    case kCompareFirstNull:
      return -1;
    case kCompareGreater:
    case kCompareSecondNull:
      return 1;
    default:
      return 0;
  }
}

std::uint8_t TQBXVariant::Compare(const TQBXVariant& other, VariantCompareOptions options) const {
  std::int32_t length = -1;
  // A partial comparison stops at the shorter text, so "ab" equals "abc".
  if (options.partial) length = std::min(GetStringLength(), other.GetStringLength());
  std::uint8_t code;
  bool both_present = !IsNull() && !other.IsNull();
  // A range test on the enumeration, which depends on the text types lying together between
  // kBaseChar and kBaseWideString.
  bool this_text = type_ >= kBaseChar && type_ <= kBaseWideString;
  bool other_text = other.type_ >= kBaseChar && other.type_ <= kBaseWideString;
  // A large object against a text has its own route, with the bytes taken as text. If either is
  // NULL the general route is used, which answers from the flags alone.
  if (both_present && ((other.IsBlob() && this_text) || (IsBlob() && other_text))) {
    code = CompareWithString(other, options);
  } else {
    code = CompareValueData(data_, IsNull() ? 0 : size_, other.data_,
                            other.IsNull() ? 0 : other.size_, type_, other.type_, IsNull(),
                            other.IsNull(), length, options.case_insensitive);
  }
  // Without raw_codes the caller sees just less, equal or greater: NULL against a value is less,
  // and two NULLs are equal.
  if (!options.raw_codes) {
    if (code == kCompareFirstNull) return kCompareLess;
    if (code == kCompareSecondNull) return kCompareGreater;
    if (code == kCompareBothNull) return kCompareEqual;
  }
  return code;
}

// Compare calls this when both values are present, one a large object and the other a text. The
// object's bytes are read in the text's own type, so nothing is converted.
std::uint8_t TQBXVariant::CompareWithString(const TQBXVariant& other,
                                            VariantCompareOptions options) const {
  const TQBXVariant& blob = IsBlob() ? *this : other;
  const TQBXVariant& text = IsBlob() ? other : *this;
  bool wide = text.IsWide();
  // The large object's bytes with a terminator of the text's width.
  std::string terminated(reinterpret_cast<const char*>(blob.data_),
                         static_cast<std::size_t>(blob.IsNull() ? 0 : blob.size_));
  terminated.append(wide ? 2 : 1, '\0');
  std::int32_t length = -1;
  if (options.partial) {
    // Counts characters of the text's width: 10 bytes make 5 wide or 10 narrow ones. The
    // terminator added above is not counted.
    std::int32_t blob_length = wide ? blob.size_ / 2 : blob.size_;
    length = std::min(text.GetStringLength(), blob_length);
  }
  auto blob_size = static_cast<std::int32_t>(terminated.size());
  // This value stays on the left in both calls, so the result needs no reversing.
  if (IsBlob()) {
    return CompareValueData(terminated.data(), blob_size, text.data_, text.size_, text.type_,
                            text.type_, false, false, length, options.case_insensitive);
  }
  return CompareValueData(text.data_, text.size_, terminated.data(), blob_size, text.type_,
                          text.type_, false, false, length, options.case_insensitive);
}

}  // namespace qbx
