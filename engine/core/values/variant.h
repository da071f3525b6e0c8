// TQBXVariant: the engine's one typed value (storage type, NULL flag, data
// bytes in the storage form of the type), and the three-way comparison of raw
// data blocks with NULL lowest.
//
// Stream form of a value (little-endian):
//   +0  1  storage type
//   +1  1  null byte: 0 value present, 255 NULL
//   +2  4  int32 data size n        (only when the null byte is 0)
//   +6  n  data bytes               (only when the null byte is 0)
// A NULL value is 2 bytes on the stream, a present value 6 + n.
//
// Text values keep their terminator inside the data: single-byte (UTF-8)
// text has size characters + 1, UTF-16 text (characters + 1) x 2.
//
// A value of up to kInlineSize bytes (every number, date and time, a short
// text copied from another value) is kept inside the object rather than in
// an engine block: the values an expression works out for each row then
// cost no allocation.
//
// Thread safety: none; a value is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/values/field_types.h"
#include "engine/core/values/interchange_variant.h"

namespace qbx {

class TQBXStream;

// Result codes of CompareValues and of TQBXVariant::Compare with raw codes.
enum CompareResult : std::uint8_t {
  kCompareEqual = 0,
  kCompareLess = 1,       // first less
  kCompareGreater = 2,    // first greater
  kCompareFirstNull = 3,  // only the first is NULL
  kCompareSecondNull = 4, // only the second is NULL
  kCompareBothNull = 5,
};

inline constexpr std::uint8_t kNullByte = 255;

// How TQBXVariant::Compare compares; the default answers codes 0..2 with NULL
// lowest, case and whole texts counting.
struct VariantCompareOptions {
  bool raw_codes = false;         // keep the NULL codes 3..5 (two NULLs: 5, not equal)
  bool case_insensitive = false;  // texts compare without regard to case
  bool partial = false;           // texts compare only over the shorter one's length
};

class TQBXVariant {
 public:
  static constexpr std::int32_t kInlineSize = 16;

  // A NULL value of the given storage type without data.
  explicit TQBXVariant(BaseFieldType type = kBaseNone);
  virtual ~TQBXVariant();
  TQBXVariant(const TQBXVariant&) = delete;
  TQBXVariant& operator=(const TQBXVariant&) = delete;

  // --- state -------------------------------------------------------------
  BaseFieldType DataType() const { return type_; }
  std::int32_t DataSize() const { return size_; }
  const std::uint8_t* Data() const { return data_; }
  std::uint8_t* Data() { return data_; }
  bool IsBorrowed() const { return borrowed_; }
  std::uint8_t NullByte() const { return null_; }

  // Frees an owned block (forgets a borrowed one) and becomes NULL of type.
  void Clear(BaseFieldType type = kBaseNone);
  // Marks the value NULL; the data block is kept.
  void SetNull();
  bool IsNull() const { return null_ != 0 || data_ == nullptr; }
  // Raises 30016 when the value is NULL.
  void CheckNotNull() const;
  // n = 0 only marks NULL; otherwise resizes (or allocates) the block to n
  // bytes keeping the leading bytes and marks the value present. A borrowed
  // block is never resized: its bytes are copied into an owned block.
  void SetDataSize(std::int32_t n);
  // A NULL value takes the type; a present one is converted in place and
  // becomes NULL of the new type when the conversion fails.
  void SetDataType(BaseFieldType type);
  // Converts a present value into type (conversion errors propagate and
  // leave the value unchanged); a NULL value is cleared to type.
  void ConvertTo(BaseFieldType type);

  // --- raw data ----------------------------------------------------------
  // copy false: keeps data as a borrowed block; copy true: copies size bytes
  // into an owned block. The value takes type and size and is present.
  void SetData(const void* data, std::int32_t size, bool copy, BaseFieldType type);
  // Copies the data into buffer; false for NULL. bufferSize -1 is unchecked;
  // a smaller buffer than the data raises 20056.
  bool GetData(void* buffer, std::int32_t bufferSize) const;
  // Takes other's type, size and NULL state; copy true copies its block,
  // copy false borrows it.
  virtual void Assign(const TQBXVariant& other, bool copy = true);

  // Reads the stream form; bad or short data raises 10183 (type), 10184
  // (null byte), 10185 (size) or 10186 (data). The value is cleared first.
  virtual void LoadFromStream(TQBXStream& stream);
  // Writes the stream form; failures raise 10179..10182 as for reading.
  virtual void SaveToStream(TQBXStream& stream) const;

  // --- typed values --------------------------------------------------------
  // value points to the value in the storage form of type; for the text
  // types 1..4 it points to a const char* / const char16_t* of a
  // zero-terminated text. A value of type 0 takes type; otherwise the value
  // keeps its type and converts into it (conversion errors propagate and
  // leave the value NULL).
  void SetTypedValue(const void* value, BaseFieldType type);
  // Reads the value as type into dest: std::string* for types 1, 3, 18, 19,
  // std::u16string* for 2, 4, 20, else a buffer of the type's data size.
  // Raises 30016 for NULL; conversion errors propagate.
  void GetTypedValue(void* dest, BaseFieldType type) const;
  // The conversion halves of the two above.
  void GetConvertedValue(BaseFieldType type, void* dest) const;
  void SetConvertedValue(const void* value, BaseFieldType type);

  void SetAsShortInt(std::int8_t v);
  std::int8_t GetAsShortInt() const;
  void SetAsSmallInt(std::int16_t v);
  std::int16_t GetAsSmallInt() const;
  void SetAsInteger(std::int32_t v);
  std::int32_t GetAsInteger() const;
  void SetAsLargeInt(std::int64_t v);
  std::int64_t GetAsLargeInt() const;
  void SetAsByte(std::uint8_t v);
  std::uint8_t GetAsByte() const;
  void SetAsWord(std::uint16_t v);
  std::uint16_t GetAsWord() const;
  void SetAsCardinal(std::uint32_t v);
  std::uint32_t GetAsCardinal() const;
  // Text up to its first zero character; an empty text into a text-typed
  // value makes it NULL.
  void SetAsString(std::string_view v);
  std::string GetAsString() const;
  void SetAsWideString(std::u16string_view v);
  std::u16string GetAsWideString() const;
  void SetAsSingle(float v);
  float GetAsSingle() const;
  void SetAsDouble(double v);
  double GetAsDouble() const;
  void SetAsExtended(long double v);
  long double GetAsExtended() const;
  void SetAsDateNumber(std::int32_t day);
  std::int32_t GetAsDateNumber() const;
  void SetAsDate(TDateTime v);
  TDateTime GetAsDate() const;
  void SetAsTimeMSecs(std::int32_t msecs);
  std::int32_t GetAsTimeMSecs() const;
  void SetAsTime(TDateTime v);
  TDateTime GetAsTime() const;
  void SetAsTimeStampRec(const TimeStampRec& v);
  TimeStampRec GetAsTimeStampRec() const;
  void SetAsDateTime(TDateTime v);
  TDateTime GetAsDateTime() const;
  void SetAsBoolean(bool v);
  bool GetAsBoolean() const;
  void SetAsCurrency(double v);
  double GetAsCurrency() const;
  // Exchange with the host variant. SetAsVariant raises 30113 for a type code
  // it does not take; GetAsVariant raises 30114 for a present value of type
  // 0, 19, 20 or 24 and 30016 for NULL values of the typed-getter types.
  void SetAsVariant(const HostVariant& v);
  HostVariant GetAsVariant() const;

  // --- class tests ---------------------------------------------------------
  bool IsNumeric() const { return IsNumericBaseType(type_); }
  bool IsString() const { return IsStringBaseType(type_); }
  bool IsWide() const { return IsWideBaseType(type_); }
  bool IsBlob() const { return IsBlobBaseType(type_); }
  bool IsDateTime() const { return IsDateTimeBaseType(type_); }
  // Characters of a text value; -1 for NULL or a non-text type.
  std::int32_t GetStringLength() const;

  // --- arithmetic in place (this is the left operand) -------------------------
  // Raises 30123 for a type without a negative; unsigned values other than 0
  // fail the conversion back (30051).
  void Negate();
  // NULL right operand makes this NULL; NULL left takes a copy of the right.
  // Raises 30124 for types without a sum, 30052 without a common type and
  // the host overflow error when an integer sum leaves its type.
  void Add(const TQBXVariant& other);
  // Raises 30126 for types without a product; overflow as Add.
  void Multiply(const TQBXVariant& other);
  // Raises 30127 for types without a quotient and 30128 "Division error: %s"
  // for division by zero, overflow and range failures.
  void Divide(const TQBXVariant& other);

  // --- comparison --------------------------------------------------------
  // Three-way compare with other (see VariantCompareOptions).
  std::uint8_t Compare(const TQBXVariant& other, VariantCompareOptions options = {}) const;
  // Compare of a large object against a text value (either side may be the
  // large object; this value stays the first operand). Raw codes.
  std::uint8_t CompareWithString(const TQBXVariant& other, VariantCompareOptions options) const;

 private:
  // Frees an owned block or forgets a borrowed one; never throws.
  void ReleaseBlock() noexcept;
  bool OwnsEngineBlock() const { return data_ != nullptr && !borrowed_ && data_ != inline_; }
  // Between integer types, as arithmetic brings its operands together: the
  // value written at dest in type without a block of its own; false when a
  // type is no integer or the value does not fit (the conversion then
  // raises as for any other pair).
  bool ConvertIntegerInto(BaseFieldType type, void* dest) const;
  // Makes the value own a block of n bytes (its own bytes when n fits them)
  // holding a copy of the n bytes at source, which may be the old block.
  void TakeCopy(const void* source, std::int32_t n);
  // SetTypedValue with the text itself (not a pointer to it) for the text
  // types; sourceSize bounds the bytes read (-1: up to the terminator).
  void StoreTypedValue(const void* data, BaseFieldType type, std::int32_t sourceSize);

  BaseFieldType type_ = kBaseNone;  // storage type, 0 until one is given
  std::int32_t size_ = 0;           // bytes of data
  std::uint8_t* data_ = nullptr;    // inline_, an engine block, or borrowed bytes
  bool borrowed_ = false;           // data_ belongs to someone else
  std::uint8_t null_ = kNullByte;   // 255 NULL, 0 present
  // A small owned value's bytes; engine blocks hold the same alignment.
  alignas(16) std::uint8_t inline_[kInlineSize];
};

// Three-way compare of two raw data blocks of types type1 and type2 (texts
// zero-terminated). Returns a CompareResult. length -1 compares whole texts;
// otherwise the leading length units of each text. Mixed types are brought
// to CommonType first. Raises 30044 (no common type), 30140 (no data),
// 30047 (type without an ordering) and conversion errors.
std::uint8_t CompareValues(const void* data1, const void* data2, BaseFieldType type1,
                           BaseFieldType type2, bool null1, bool null2, std::int32_t length,
                           bool caseInsensitive);
// CompareValues for blocks of known sizes: texts are never read past their
// size (-1 for a size not known).
std::uint8_t CompareValueData(const void* data1, std::int32_t size1, const void* data2,
                              std::int32_t size2, BaseFieldType type1, BaseFieldType type2,
                              bool null1, bool null2, std::int32_t length, bool caseInsensitive);
// Three-way (< 0, 0, > 0) comparison of two non-NULL texts of one text type
// by the engine's collation, never read past size1 / size2 bytes (-1 for a
// terminated text); length as for CompareValues.
int CompareTextData(BaseFieldType type, const void* data1, std::int32_t size1, const void* data2,
                    std::int32_t size2, std::int32_t length, bool case_insensitive);
// Whether two non-NULL single-byte texts (CHAR, VARCHAR) are equal by the
// engine's collation, read as CompareTextData reads them (length -1).
bool NarrowTextsEqual(const void* data1, std::int32_t size1, const void* data2,
                      std::int32_t size2, bool case_insensitive);
// Whether a single-byte text, read as NarrowTextsEqual reads it, is all
// printable ASCII (space to tilde); the text in printable when it is.
bool IsPrintableNarrowText(const void* data, std::int32_t size, std::string_view& printable);
// NarrowTextsEqual, case-sensitive, of a text with one that
// IsPrintableNarrowText gave: the test of many texts against one constant.
bool NarrowTextEqualsPrintable(const void* data, std::int32_t size, std::string_view printable);
// CompareValues as -1, 0 or 1 (NULL lowest, two NULLs equal).
int CompareValuesSign(const void* data1, const void* data2, BaseFieldType type1,
                      BaseFieldType type2, bool null1, bool null2, std::int32_t length,
                      bool caseInsensitive);

}  // namespace qbx
