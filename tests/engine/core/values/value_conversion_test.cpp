// Value conversion between storage types and the common-type table.
#include "engine/core/values/value_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/format_settings.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;

// Reads up to the terminator, so the block must exist and hold a terminated single-byte text.
std::string AsText(const QBXMemPtr& block) { return reinterpret_cast<const char*>(block.get()); }

// Copies the bytes out, so the block needs no particular alignment. The size is not checked here:
// the block must hold at least sizeof(T) bytes, and T must match the target type of the
// conversion.
template <typename T>
T As(const QBXMemPtr& block) {
  T v{};
  std::memcpy(&v, block.get(), sizeof(T));
  return v;
}

// Converts a single-byte text.
QBXMemPtr FromText(const char* text, BaseFieldType to, std::int32_t* size = nullptr) {
  std::int32_t s = 0;
  QBXMemPtr r = ConvertValue(text, kBaseString, to, s);
  if (size) *size = s;
  return r;
}

// ConvertValue reads the value through an untyped pointer, so T must have the storage layout of
// the from type. The compiler cannot check this. Logical needs a 16-bit integer, Date and Time a
// 32-bit one, Currency a double and DateTime a TimeStampRec.
template <typename T>
QBXMemPtr From(T value, BaseFieldType from, BaseFieldType to, std::int32_t* size = nullptr) {
  std::int32_t s = 0;
  QBXMemPtr r = ConvertValue(&value, from, to, s);
  if (size) *size = s;
  return r;
}

TEST(ValueConversion, TextToNumbers) {
  EXPECT_EQ(As<std::int32_t>(FromText("42", kBaseInt32)), 42);
  EXPECT_EQ(As<std::int32_t>(FromText("  -7", kBaseInt32)), -7);
  EXPECT_EQ(As<std::int8_t>(FromText("-128", kBaseInt8)), -128);
  EXPECT_EQ(As<std::uint16_t>(FromText("65535", kBaseUInt16)), 65535);
  EXPECT_EQ(As<std::int64_t>(FromText("9000000000", kBaseInt64)), 9000000000LL);
  EXPECT_EQ(As<double>(FromText("1.5", kBaseFloat)), 1.5);
  EXPECT_EQ(As<float>(FromText("2.25e1", kBaseSingle)), 22.5f);
  // Currency keeps four decimals, so 12.34567 is rounded to 12.3457.
  EXPECT_EQ(As<double>(FromText("12.34567", kBaseCurrency)), 12.3457);
  // True is stored as -1. Only "true" in either case and "1" give it here; other texts such as
  // "yes" or "2" become 0 without an error.
  EXPECT_EQ(As<std::int16_t>(FromText("true", kBaseLogical)), -1);
  EXPECT_EQ(As<std::int16_t>(FromText("TRUE", kBaseLogical)), -1);
  EXPECT_EQ(As<std::int16_t>(FromText("1", kBaseLogical)), -1);
  EXPECT_EQ(As<std::int16_t>(FromText("yes", kBaseLogical)), 0);
  EXPECT_EQ(As<std::int16_t>(FromText("2", kBaseLogical)), 0);
}

// Code 30051 means that the conversion exists but this value cannot make it. 300 exceeds the Int8
// limit of 127, 1e300 is beyond a single, and "1,5" fails because float text is read with a
// decimal point.
TEST(ValueConversion, FailuresRaise30051WithBothTypeNames) {
  struct Case { const char* text; BaseFieldType to; const char* target; };
  const Case cases[] = {
      {"", kBaseInt32, "SIGNEDINT32"},        {"x1", kBaseInt32, "SIGNEDINT32"},
      {"4000000000", kBaseUInt32, "UNSIGNEDINT32"}, {"-1", kBaseUInt32, "UNSIGNEDINT32"},
      {"300", kBaseInt8, "SIGNEDINT8"},       {"1,5", kBaseFloat, "FLOAT"},
      {"1e999", kBaseFloat, "FLOAT"},         {"1e300", kBaseSingle, "SINGLE"},
      {"13/45/2000", kBaseDate, "DATE"},      {"25:00", kBaseTime, "TIME"},
  };
  for (const Case& c : cases) {
    auto e = Raised([&] { FromText(c.text, c.to); });
    EXPECT_EQ(e.code, 30051) << c.text;
    EXPECT_EQ(e.message, std::string("Cannot cast from 'STRING' to '") + c.target +
                             "' - Native error: 30051");
  }
  auto e = Raised([] { From<std::int32_t>(300, kBaseInt32, kBaseInt8); });
  EXPECT_EQ(e.code, 30051);
  EXPECT_EQ(e.message, "Cannot cast from 'SIGNEDINT32' to 'SIGNEDINT8' - Native error: 30051");
}

// Code 30052 covers pairs without a conversion, and also results that would be an empty text. That
// is why "" raises 30052 for a text target but 30051 for an integer, and why a null date or time
// raises 30052 when turned into text.
TEST(ValueConversion, UnsupportedPairsAndEmptyTextsRaise30052) {
  struct Case { BaseFieldType from; BaseFieldType to; };
  const Case cases[] = {
      {kBaseInt32, kBaseBlob}, {kBaseFloat, kBaseMemo},   {kBaseDate, kBaseWideMemo},
      {kBaseLogical, kBaseDate}, {kBaseLogical, kBaseCurrency}, {kBaseCurrency, kBaseDate},
      {kBaseBytes, kBaseBytes}, {kBaseVarBytes, kBaseString}, {kBaseString, kBaseBytes},
      {0, kBaseInt32},         {kBaseInt32, 25},
  };
  // Eight bytes are enough for each source type in the table, and the zero bytes also end the read
  // when the source is a text.
  std::int64_t zero = 0;
  for (const Case& c : cases) {
    auto e = Raised([&] { From(zero, c.from, c.to); });
    EXPECT_EQ(e.code, 30052) << int(c.from) << "->" << int(c.to);
  }
  for (BaseFieldType to : {kBaseChar, kBaseWideChar, kBaseString, kBaseWideString}) {
    EXPECT_EQ(Raised([&] { FromText("", to); }).code, 30052) << int(to);
  }
  EXPECT_EQ(Raised([] { From<std::int32_t>(kNullDateNumber, kBaseDate, kBaseString); }).code,
            30052);
  EXPECT_EQ(Raised([] { From<std::int32_t>(kNoTime, kBaseTime, kBaseString); }).code, 30052);
  EXPECT_EQ(Raised([] { From(TimeStampRec{kNullDateNumber, kNoTime}, kBaseDateTime, kBaseString); })
                .code,
            30052);
  auto e = Raised([] { From<std::int8_t>(0, kBaseBytes, kBaseBytes); });
  EXPECT_EQ(e.message, "Cannot cast from 'BYTES' to 'BYTES' - Native error: 30052");
}

// Whether a pair of storage types has a conversion at all.
bool Supported(BaseFieldType from, BaseFieldType to) {
  auto in = [](BaseFieldType t, int lo, int hi) { return t >= lo && t <= hi; };
  // Undeclared types must be ruled out first, because the last line accepts whatever gets that
  // far.
  if (from == 0 || to == 0 || from > 24 || to > 24) return false;
  if (in(from, 23, 24) || in(to, 23, 24)) return false;
  // This has to come before the next check: texts and large objects may become large objects, and
  // other sources may not.
  if (in(from, 1, 4) || in(from, 18, 20)) return true;  // texts and large objects
  if (in(to, 18, 20)) return false;                     // nothing else becomes a large object
  // The rule has a direction: Logical to Currency has no conversion, but Currency to Logical does.
  if (from == kBaseLogical) return !in(to, 15, 17) && to != kBaseCurrency;
  if (from == kBaseCurrency) return !in(to, 15, 17);
  return true;
}

// Runs all 26 * 26 pairs, including the undeclared types 0 and 25, and compares each outcome with
// Supported. A change to the set of conversions therefore needs the same change there.
TEST(ValueConversion, EveryPairIsEitherSupportedOrRaises30052) {
  // One sample of each storage type that converts wherever a conversion exists.
  const char narrow[] = "1";
  const char16_t wide[] = u"1";
  const std::int64_t one = 1;
  const double one_float = 1.0;
  const long double one_extended = 1.0L;
  // Day 733502 is 2009-04-05.
  const std::int32_t day = 733502;
  const std::int32_t msecs = 1000;
  const TimeStampRec stamp{733502, 1000};
  const std::int16_t truth = -1;
  auto sample = [&](BaseFieldType t) -> const void* {
    switch (t) {
      case 1: case 3: case 18: case 19: case 20: case 23: case 24: return narrow;
      case 2: case 4: return wide;
      // The variable is static because its address is returned. An ordinary local would be gone
      // before ConvertValue reads it.
      case 12: { static const float f = 1.0f; return &f; }
      case 13: case 22: return &one_float;
      case 14: return &one_extended;
      case 15: return &day;
      case 16: return &msecs;
      case 17: return &stamp;
      case 21: return &truth;
      default: return &one;  // little-endian 1 in every integer width
    }
  };
  for (int from = 0; from <= 25; ++from) {
    for (int to = 0; to <= 25; ++to) {
      std::int32_t size = 0;
      int code = Raised([&] { ConvertValue(sample(from), from, to, size); }).code;
      if (Supported(from, to)) {
        // Only 30052 is ruled out. A supported pair may still fail on its value with 30051, so
        // this test does not show that the result is right.
        EXPECT_NE(code, 30052) << from << "->" << to;
      } else {
        EXPECT_EQ(code, 30052) << from << "->" << to;
      }
    }
  }
}

TEST(ValueConversion, NumbersToText) {
  std::int32_t size = 0;
  EXPECT_EQ(AsText(From<std::int32_t>(-42, kBaseInt32, kBaseString, &size)), "-42");
  // The size includes the terminator: three characters plus one.
  EXPECT_EQ(size, 4);
  EXPECT_EQ(AsText(From<std::uint32_t>(4000000000u, kBaseUInt32, kBaseString)), "4000000000");
  EXPECT_EQ(AsText(From(1.5, kBaseFloat, kBaseString)), "1.5");
  // Large values switch to an exponent, written without a plus sign or padding zeros.
  EXPECT_EQ(AsText(From(1e20, kBaseFloat, kBaseString)), "1E20");
  EXPECT_EQ(AsText(From(0.1, kBaseFloat, kBaseString)), "0.1");
  EXPECT_EQ(AsText(From(1.5, kBaseCurrency, kBaseString)), "1.5");
  EXPECT_EQ(AsText(From(2.0, kBaseCurrency, kBaseString)), "2");
  EXPECT_EQ(AsText(From<std::int16_t>(-1, kBaseLogical, kBaseString)), "True");
  EXPECT_EQ(AsText(From<std::int16_t>(0, kBaseLogical, kBaseString)), "False");
  QBXMemPtr wide = From<std::int32_t>(12, kBaseInt32, kBaseWideString, &size);
  // Two wide characters and the terminator take (2 + 1) * 2 = 6 bytes.
  EXPECT_EQ(size, 6);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide.get())), u"12");
}

// The separator depends on type and direction. With a comma locale, float text is written with a
// comma but read with a point, while currency text is read with the comma.
TEST(ValueConversion, FloatTextUsesTheLocaleSeparatorButParsesWithAPoint) {
  platform::FormatSettings german;
  german.decimal_separator = ',';
  platform::InstallFormatSettings(&german);
  std::string text = AsText(From(1.5, kBaseFloat, kBaseString));
  double parsed = As<double>(FromText("1.5", kBaseFloat));
  double currency = As<double>(FromText("2,5", kBaseCurrency));
  // The settings object is a local of this test, so it must not stay installed after the test
  // returns. Results are collected first and checked afterwards, so later tests do not see the
  // comma.
  platform::InstallFormatSettings(nullptr);
  EXPECT_EQ(text, "1,5");
  EXPECT_EQ(parsed, 1.5);
  EXPECT_EQ(currency, 2.5);
}

TEST(ValueConversion, DatesAndTimes) {
  TimeStampRec rec{733502, 43200000};
  // As a float, a date-time is the day number plus the fraction of the day, not a TDateTime value,
  // which would be 39908.5 for the same moment.
  EXPECT_EQ(As<double>(From(rec, kBaseDateTime, kBaseFloat)), 733502.5);
  EXPECT_EQ(As<double>(From(TimeStampRec{kNullDateNumber, kNoTime}, kBaseDateTime, kBaseFloat)),
            0.0);
  EXPECT_EQ(As<std::int32_t>(From(rec, kBaseDateTime, kBaseDate)), 733502);
  EXPECT_EQ(As<std::int32_t>(From(rec, kBaseDateTime, kBaseTime)), 43200000);
  // The half that the source lacks is marked as missing rather than set to zero: a date gets
  // kNoTime, and a time gets kNullDateNumber.
  TimeStampRec from_date = As<TimeStampRec>(From<std::int32_t>(733502, kBaseDate, kBaseDateTime));
  EXPECT_EQ(from_date.date, 733502);
  EXPECT_EQ(from_date.time, kNoTime);
  TimeStampRec from_time = As<TimeStampRec>(From<std::int32_t>(5, kBaseTime, kBaseDateTime));
  EXPECT_EQ(from_time.date, kNullDateNumber);
  EXPECT_EQ(from_time.time, 5);
  // The fraction becomes the time of day: 0.25 * 86400000 = 21600000, which is 06:00.
  TimeStampRec from_float = As<TimeStampRec>(From(733502.25, kBaseFloat, kBaseDateTime));
  EXPECT_EQ(from_float.date, 733502);
  EXPECT_EQ(from_float.time, 21600000);
  // 2009-04-05 is day 733502.
  EXPECT_EQ(AsText(From<std::int32_t>(733502, kBaseDate, kBaseString)), "4/5/2009");
  // 50400000 ms is 14 hours, shown on the 12-hour clock.
  EXPECT_EQ(AsText(From<std::int32_t>(50400000, kBaseTime, kBaseString)), "2:00:00 PM");
  EXPECT_EQ(AsText(From(rec, kBaseDateTime, kBaseString)), "4/5/2009 12:00:00 PM");
  EXPECT_EQ(As<std::int32_t>(FromText("4/5/2009", kBaseDate)), 733502);
  EXPECT_EQ(As<std::int32_t>(FromText("2:00:00 PM", kBaseTime)), 50400000);
  EXPECT_EQ(As<std::int32_t>(FromText("12:00 AM", kBaseTime)), 0);
  TimeStampRec parsed = As<TimeStampRec>(FromText("4/5/2009 12:00:00 PM", kBaseDateTime));
  EXPECT_EQ(parsed.date, 733502);
  EXPECT_EQ(parsed.time, 43200000);
  // A null date or time raises only on the way to text. Here it stays null as a time, and as a
  // logical it is false.
  EXPECT_EQ(As<std::int32_t>(From<std::int32_t>(kNullDateNumber, kBaseDate, kBaseTime)), kNoTime);
  EXPECT_EQ(As<std::int16_t>(From<std::int32_t>(kNullDateNumber, kBaseDate, kBaseLogical)), 0);
  EXPECT_EQ(As<std::int16_t>(From<std::int32_t>(kNoTime, kBaseTime, kBaseLogical)), 0);
}

TEST(ValueConversion, IntegersNeedToFitTheirTarget) {
  // Dates and times are stored in 32 bits, so integers above 2147483647 are refused, not cut to
  // their low bits.
  EXPECT_EQ(Raised([] { From<std::int64_t>(1LL << 40, kBaseInt64, kBaseDate); }).code, 30051);
  EXPECT_EQ(Raised([] { From<std::uint32_t>(4000000000u, kBaseUInt32, kBaseTime); }).code, 30051);
  EXPECT_EQ(Raised([] { From(3.0e10, kBaseFloat, kBaseInt32); }).code, 30051);
  EXPECT_EQ(Raised([] { From(1e300, kBaseFloat, kBaseInt64); }).code, 30051);
  // Fractions are cut toward zero: -2.9 becomes -2, not -3.
  EXPECT_EQ(As<std::int32_t>(From(-2.9, kBaseFloat, kBaseInt32)), -2);
  EXPECT_EQ(As<std::int8_t>(From(-2.9, kBaseCurrency, kBaseInt8)), -2);
  // The source must be read as unsigned. Read as signed, the same bits would give -294967296.
  EXPECT_EQ(As<std::int64_t>(From<std::uint32_t>(4000000000u, kBaseUInt32, kBaseInt64)),
            4000000000LL);
}

// Blob and memo sources are read like single-byte text, so they convert to numbers as well as to
// strings.
TEST(ValueConversion, LargeObjectsReadAsText) {
  const char memo[] = "123";
  std::int32_t size = 0;
  EXPECT_EQ(As<std::int32_t>(ConvertValue(memo, kBaseMemo, kBaseInt32, size)), 123);
  QBXMemPtr text = ConvertValue(memo, kBaseBlob, kBaseString, size);
  EXPECT_EQ(AsText(text), "123");
  EXPECT_EQ(size, 4);
  // A source size keeps the read inside an unterminated block.
  const char unterminated[4] = {'7', '8', '9', 'X'};
  // The last argument limits the read to three bytes. The X after them would otherwise be read
  // too, and "789X" is no number.
  EXPECT_EQ(As<std::int32_t>(ConvertValue(unterminated, kBaseMemo, kBaseInt32, size, 3)), 789);
}

TEST(ValueConversion, CopyTypedValue) {
  QBXMemPtr block;
  std::int32_t size = -1;
  CopyTypedValue(kBaseString, "abc", block, size);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(AsText(block), "abc");
  // An empty text leaves no block and size 0, so callers must test the block before reading it.
  // The "abc" from the call before is released.
  CopyTypedValue(kBaseString, "", block, size);
  EXPECT_FALSE(block);
  EXPECT_EQ(size, 0);
  CopyTypedValue(kBaseWideString, u"ab", block, size);
  EXPECT_EQ(size, 6);
  std::int32_t v = 7;
  CopyTypedValue(kBaseInt32, &v, block, size);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(As<std::int32_t>(block), 7);
  // Byte types and unknown types also leave the block empty, and no error is raised.
  CopyTypedValue(kBaseBytes, "xyz", block, size);
  EXPECT_FALSE(block);
  CopyTypedValue(0, &v, block, size);
  EXPECT_FALSE(block);
}

// Operand order matters, so callers must not swap the arguments: (5, 10) gives 10 but (10, 5)
// gives 7, and (22, 7) gives 7 but (7, 22) gives 22. A result of 0 means there is no common type.
// Equal operands can give it too, as (18, 18) and (23, 23) do, while (19, 19) gives 19.
TEST(CommonType, IsTheAsymmetricTable) {
  struct Case { BaseFieldType a, b, common; };
  const Case cases[] = {
      {5, 10, 10}, {10, 5, 7},  {22, 7, 7},   {7, 22, 22},  {15, 16, 17}, {16, 15, 17},
      {2, 19, 1},  {19, 2, 2},  {20, 3, 4},   {3, 20, 2},   {7, 11, 8},   {11, 7, 8},
      {9, 5, 6},   {5, 9, 6},   {21, 7, 7},   {7, 21, 7},   {21, 15, 0},  {15, 21, 0},
      {15, 17, 15}, {17, 15, 15}, {1, 15, 15}, {18, 18, 0},  {18, 1, 0},   {19, 19, 19},
      {23, 23, 0}, {24, 1, 0},  {0, 7, 0},    {7, 0, 0},    {25, 7, 0},   {7, 25, 0},
      {12, 13, 13}, {14, 12, 14}, {1, 3, 3},  {3, 1, 3},    {2, 3, 2},    {3, 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommonType(c.a, c.b), c.common) << int(c.a) << "," << int(c.b);
  }
}

// The common type is found on the base types, as the numbers at the line ends show. If one operand
// has that base type, its advanced type is kept, so the auto-increment type survives in either
// order. If neither has it, as with 10 and 5 giving 7, the first advanced type for that base is
// used, here kAdvInteger.
TEST(CommonType, AdvancedTypesKeepTheOperandThatHasIt) {
  EXPECT_EQ(CommonAdvancedType(kAdvAutoInc, kAdvSmallInt), kAdvAutoInc);  // 7 vs 6 -> 7
  EXPECT_EQ(CommonAdvancedType(kAdvSmallInt, kAdvAutoInc), kAdvAutoInc);
  EXPECT_EQ(CommonAdvancedType(kAdvWord, kAdvShortInt), kAdvInteger);     // 10 vs 5 -> 7
  EXPECT_EQ(CommonAdvancedType(kAdvTimeStamp, kAdvDate), kAdvDate);       // 17 vs 15 -> 15
  // Base types 21 and 15 have no common type, and the 0 is passed on as kAdvNone.
  EXPECT_EQ(CommonAdvancedType(kAdvBoolean, kAdvDate), kAdvNone);
}

}  // namespace
}  // namespace qbx
