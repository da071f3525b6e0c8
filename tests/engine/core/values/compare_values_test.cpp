// Three-way comparison: NULL codes, equal and mixed types, partial and
// case-insensitive text modes, and the types without an order.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/values/variant.h"
#include "platform/collation.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;

// The helpers return pointers, so the case tables can refer to the values by address.
std::unique_ptr<TQBXVariant> Int(std::int32_t v) {
  auto x = std::make_unique<TQBXVariant>();
  x->SetAsInteger(v);
  return x;
}

std::unique_ptr<TQBXVariant> Text(const char* v, BaseFieldType type = kBaseString) {
  auto x = std::make_unique<TQBXVariant>(type);
  x->SetAsString(v);
  return x;
}

// A variant that has a type but was never given a value is NULL.
std::unique_ptr<TQBXVariant> Null(BaseFieldType type) {
  return std::make_unique<TQBXVariant>(type);
}

TEST(CompareValues, NullCodes) {
  auto five = Int(5);
  auto null = Null(kBaseInt32);
  auto other_null = Null(kBaseString);
  // The cooked code sorts a NULL below any value and treats two NULLs as equal: 1 is less, 2
  // greater, 0 equal. The raw code keeps the reason: 3 when the first is NULL, 4 when the second
  // is, 5 when both are. Without a NULL the two codes agree.
  struct Case { const TQBXVariant* a; const TQBXVariant* b; int cooked; int raw; };
  const Case cases[] = {
      {null.get(), five.get(), 1, 3},
      {five.get(), null.get(), 2, 4},
      {null.get(), other_null.get(), 0, 5},
      {five.get(), five.get(), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a->Compare(*c.b), c.cooked);
    EXPECT_EQ(c.a->Compare(*c.b, {.raw_codes = true}), c.raw);
  }
  // NULLs decide before the types are looked at.
  auto bytes = Null(kBaseBytes);
  EXPECT_EQ(bytes->Compare(*five, {.raw_codes = true}), kCompareFirstNull);
  // The sign form answers -1, 0 or 1. The two flags mark the NULL sides and decide alone, so the
  // data pointers may be null here.
  EXPECT_EQ(CompareValuesSign(nullptr, nullptr, 7, 7, true, false, -1, false), -1);
  EXPECT_EQ(CompareValuesSign(nullptr, nullptr, 7, 7, false, true, -1, false), 1);
  EXPECT_EQ(CompareValuesSign(nullptr, nullptr, 7, 7, true, true, -1, false), 0);
}

TEST(CompareValues, EqualTypes) {
  struct Case { std::function<void(TQBXVariant&)> a, b; int code; const char* what; };
  // Several rows fail if the values are read the wrong way. As a signed number 4000000000 would be
  // negative and so less than 1. The date-times -1.25 and -1.75 share day -1 with the times .25
  // and .75, so -1.25 is the earlier one although it is the greater number. The logical value 5
  // equals true because only zero and non-zero count.
  const std::vector<Case> cases = {
      {[](TQBXVariant& v) { v.SetAsInteger(-1); }, [](TQBXVariant& v) { v.SetAsInteger(1); }, 1, "int32"},
      {[](TQBXVariant& v) { v.SetAsCardinal(4000000000u); }, [](TQBXVariant& v) { v.SetAsCardinal(1); }, 2, "uint32 unsigned"},
      {[](TQBXVariant& v) { v.SetAsByte(200); }, [](TQBXVariant& v) { v.SetAsByte(100); }, 2, "uint8 unsigned"},
      {[](TQBXVariant& v) { v.SetAsShortInt(-100); }, [](TQBXVariant& v) { v.SetAsShortInt(100); }, 1, "int8 signed"},
      {[](TQBXVariant& v) { v.SetAsLargeInt(1LL << 40); }, [](TQBXVariant& v) { v.SetAsLargeInt(1LL << 40); }, 0, "int64"},
      {[](TQBXVariant& v) { v.SetAsDouble(2.5); }, [](TQBXVariant& v) { v.SetAsDouble(-2.5); }, 2, "double"},
      {[](TQBXVariant& v) { v.SetAsExtended(1.0L); }, [](TQBXVariant& v) { v.SetAsExtended(1.5L); }, 1, "extended"},
      {[](TQBXVariant& v) { v.SetAsCurrency(3); }, [](TQBXVariant& v) { v.SetAsCurrency(3); }, 0, "currency"},
      {[](TQBXVariant& v) { v.SetAsBoolean(true); }, [](TQBXVariant& v) { v.SetAsBoolean(false); }, 2, "boolean"},
      {[](TQBXVariant& v) { std::int16_t w = 5; v.SetData(&w, 2, true, kBaseLogical); },
       [](TQBXVariant& v) { v.SetAsBoolean(true); }, 0, "any non-zero is true"},
      {[](TQBXVariant& v) { v.SetAsTimeStampRec({10, 5}); }, [](TQBXVariant& v) { v.SetAsTimeStampRec({10, 6}); }, 1, "datetime time"},
      {[](TQBXVariant& v) { v.SetAsTimeStampRec({11, 0}); }, [](TQBXVariant& v) { v.SetAsTimeStampRec({10, 6}); }, 2, "datetime day"},
      {[](TQBXVariant& v) { v.SetAsDateTime(-1.25); }, [](TQBXVariant& v) { v.SetAsDateTime(-1.75); }, 1, "before 1899 in time order"},
      {[](TQBXVariant& v) { v.SetAsString("apple"); }, [](TQBXVariant& v) { v.SetAsString("banana"); }, 1, "text"},
      {[](TQBXVariant& v) { v.SetAsString("a"); }, [](TQBXVariant& v) { v.SetAsString("B"); }, 1, "locale order, not bytes"},
      {[](TQBXVariant& v) { v.SetAsString("a"); }, [](TQBXVariant& v) { v.SetAsString("A"); }, 1, "lower case first"},
      {[](TQBXVariant& v) { v.SetAsWideString(u"zeta"); }, [](TQBXVariant& v) { v.SetAsWideString(u"alpha"); }, 2, "wide"},
  };
  for (const Case& c : cases) {
    // New variants for each case, so no type or value is carried over from the one before.
    TQBXVariant a, b;
    c.a(a);
    c.b(b);
    EXPECT_EQ(a.Compare(b), c.code) << c.what;
  }
}

// Both sides are brought to one type that decides the order, and swapping the sides has to swap
// the answer.
TEST(CompareValues, MixedTypesMeetInTheCommonType) {
  TQBXVariant minus_one, one_unsigned;
  minus_one.SetAsInteger(-1);
  one_unsigned.SetAsCardinal(1);
  // Read as an unsigned 32-bit number, -1 would be 4294967295 and the answer would be greater.
  EXPECT_EQ(minus_one.Compare(one_unsigned), kCompareLess);
  EXPECT_EQ(one_unsigned.Compare(minus_one), kCompareGreater);

  auto ten_text = Text("10");
  auto nine = Int(9);
  // Common type of int32 and text is the text: "9" sorts after "10".
  EXPECT_EQ(nine->Compare(*ten_text), kCompareGreater);

  TQBXVariant word, small;
  // In 16 bits, 65535 and -1 have the same bit pattern. They stay apart only because both are
  // widened before they are compared.
  word.SetAsWord(65535);
  small.SetAsShortInt(-1);
  EXPECT_EQ(word.Compare(small), kCompareGreater);  // both become int32

  TQBXVariant flag;
  flag.SetAsBoolean(true);
  auto two = Int(2);
  // A boolean meets an integer as the integer 1 or 0.
  EXPECT_EQ(flag.Compare(*two), kCompareLess);
  auto one = Int(1);
  EXPECT_EQ(flag.Compare(*one), kCompareEqual);
}

TEST(CompareValues, PartialAndCaseInsensitiveModes) {
  // With partial set, the second text only has to begin with the first: "ab" matches "abc" but is
  // less than it otherwise. The rule does not work in reverse, so "x" against an empty text is
  // still greater.
  struct Case { const char* a; const char* b; bool ci; bool partial; int code; };
  const Case cases[] = {
      {"ab", "abc", false, true, 0},  {"ab", "abc", false, false, 1},
      {"ab", "AB", true, false, 0},   {"ab", "AB", false, false, 1},
      {"abd", "ABC", true, false, 2}, {"Ab", "aBc", true, true, 0},
      {"é", "éa", false, true, 0},    {"x", "", false, true, 2},
  };
  for (const Case& c : cases) {
    auto a = Text(c.a);
    auto b = Text(c.b);
    EXPECT_EQ(a->Compare(*b, {.case_insensitive = c.ci, .partial = c.partial}), c.code)
        << c.a << " vs " << c.b << " ci=" << c.ci << " partial=" << c.partial;
    // The same case is run again on wide copies, which must give the same code. This matters for
    // "é", which takes two bytes in the narrow text but one unit in the wide one. Converting
    // copies leaves the narrow originals as they were.
    TQBXVariant wa, wb;
    wa.Assign(*a);
    wb.Assign(*b);
    // A NULL copy has no value to convert and is compared as it is.
    if (!wa.IsNull()) wa.ConvertTo(kBaseWideString);
    if (!wb.IsNull()) wb.ConvertTo(kBaseWideString);
    EXPECT_EQ(wa.Compare(wb, {.case_insensitive = c.ci, .partial = c.partial}), c.code)
        << "wide " << c.a << " vs " << c.b;
  }
  // The raw form with an explicit length compares that many leading units.
  EXPECT_EQ(CompareValues("abX", "abY", kBaseString, kBaseString, false, false, 2, false), 0);
  // A length of -1 sets no limit, so the third character is reached and X sorts before Y.
  EXPECT_EQ(CompareValues("abX", "abY", kBaseString, kBaseString, false, false, -1, false), 1);
}

TEST(CompareValues, LargeObjectAgainstText) {
  TQBXVariant memo;
  // The size of 5 is the only mark of where the memo ends, while the text it meets has a
  // terminator. The comparison must not read past the fifth byte, nor count the terminator as a
  // difference.
  memo.SetData("hello", 5, true, kBaseMemo);  // as read from a BLOB: no terminator
  auto text = Text("hello");
  EXPECT_EQ(memo.Compare(*text), kCompareEqual);
  EXPECT_EQ(text->Compare(memo), kCompareEqual);
  auto prefix = Text("hel");
  EXPECT_EQ(prefix->Compare(memo, {.partial = true}), kCompareEqual);
  // Without partial the shorter text is the lesser one, and swapping the sides below gives the
  // opposite code.
  EXPECT_EQ(prefix->Compare(memo), kCompareLess);
  EXPECT_EQ(memo.Compare(*prefix), kCompareGreater);
}

// Two errors are kept apart: 30047 for a type that has no order even against itself, and 30044 for
// two types that cannot be brought together.
TEST(CompareValues, TypesWithoutAnOrderRaise) {
  TQBXVariant a, b;
  const std::uint8_t bytes[2] = {1, 2};
  // Both sides hold the same two bytes, so the error is raised even where a plain byte comparison
  // would find them equal.
  a.SetData(bytes, 2, true, kBaseBytes);
  b.SetData(bytes, 2, true, kBaseBytes);
  auto e = Raised([&] { a.Compare(b); });
  EXPECT_EQ(e.code, 30047);
  EXPECT_EQ(e.message, "Unknown DataType: 'BYTES' - Native error: 30047");

  TQBXVariant blob1, blob2;
  blob1.SetData(bytes, 2, true, kBaseBlob);
  blob2.SetData(bytes, 2, true, kBaseBlob);
  EXPECT_EQ(Raised([&] { blob1.Compare(blob2); }).code, 30047);

  TQBXVariant flag, date;
  flag.SetAsBoolean(true);
  date.SetAsDateNumber(1);
  e = Raised([&] { flag.Compare(date); });
  EXPECT_EQ(e.code, 30044);
  EXPECT_EQ(e.message,
            "Cannot compare Incompatible DataTypes: 'LOGICAL' and 'DATE' - Native error: 30044");

  // Here the data pointer is null while the flags say that neither side is NULL, and that raises
  // an error instead of counting as a NULL.
  EXPECT_EQ(Raised([] { CompareValues(nullptr, "x", kBaseString, kBaseString, false, false, -1,
                                      false); }).code,
            30140);
  // A text meets an integer as text, so nothing fails to convert.
  auto letters = Text("abc");
  auto number = Int(1);
  // The integer becomes "1", and letters sort after digits.
  EXPECT_EQ(letters->Compare(*number), kCompareGreater);
}

}  // namespace
// Equality of texts answers as the collator does: printable ASCII texts
// that differ are never equal, whichever two characters differ (every pair
// of one-character and two-character texts), and texts with other bytes,
// or compared without case, are still the collator's to judge.
TEST(CompareValues, NarrowTextEqualityAnswersAsTheCollation) {
  // The list grows to 273 texts: 95 single characters, 13 times 13 pairs and 9 others. Each is
  // compared with each, itself included, once with regard to case and once without.
  std::vector<std::string> texts;
  for (char c = 0x20; c <= 0x7e; ++c) texts.emplace_back(1, c);
  // Two-character texts are built from these 13 only, since all 95 would give 9025 texts and over
  // 81 million comparisons in each mode.
  const std::string tricky = " -'.0aAzZ_~`^";
  for (const char c : tricky) {
    for (const char d : tricky) texts.push_back(std::string{c, d});
  }
  // These have control characters, bytes above ASCII, or differ only in case or a trailing space.
  // "\xc3\xa9" and "e\xcc\x81" are the same accented letter, once as one code point and once as a
  // letter with a combining accent.
  for (const char* other : {"", "a\x01", "\x01", "\xc3\xa9", "e\xcc\x81", "Brisk", "BRISK",
                            "brisk", "Brisk "}) {
    texts.emplace_back(other);
  }
  for (const bool no_case : {false, true}) {
    for (const std::string& a : texts) {
      for (const std::string& b : texts) {
        // Identical bytes count as equal whatever the collator returns; for other texts its answer
        // is the expected one.
        const bool collated = platform::CollateUtf8(a, b, no_case) == 0 || a == b;
        // The size passed includes the terminator, hence the added 1.
        ASSERT_EQ(NarrowTextsEqual(a.c_str(), static_cast<std::int32_t>(a.size()) + 1, b.c_str(),
                                   static_cast<std::int32_t>(b.size()) + 1, no_case),
                  collated)
            << "'" << a << "' '" << b << "' no case " << no_case;
      }
    }
  }
  // Read only up to the size given, and to the terminator.
  EXPECT_TRUE(NarrowTextsEqual("Brisker", 5, "Brisk", 6, false));
  EXPECT_TRUE(NarrowTextsEqual("Brisk\0x", 7, "Brisk\0y", 7, false));
  // The size of 3 cuts the second text to "Bri", so it no longer equals the first.
  EXPECT_FALSE(NarrowTextsEqual("Brisk", 6, "Brisk", 3, false));
}

// The test of a field against a printable constant answers as the general
// equality, over stored texts cut short by their size, terminated early, or
// holding bytes that only the collator can judge.
TEST(CompareValues, NarrowTextEqualsPrintableAnswersAsTheGeneralEquality) {
  // The explicit lengths keep the terminators and the bytes after them, which a plain literal
  // would lose. "Brisk " has no terminator within its length, so only a size can end it.
  const std::vector<std::string> stored = {
      std::string("Brisk\0", 6),   std::string("Brisker\0", 8), std::string("Bris\0", 5),
      std::string("brisk\0", 6),   std::string("Brisk\0x", 7),  std::string("\0Brisk", 6),
      std::string("B\x01risk\0", 7), std::string("\xc3\xa9\0", 3), std::string("e\xcc\x81\0", 4),
      std::string("Brisk ", 6),     std::string("", 0),           std::string("\0", 1)};
  // These include a shorter and a longer form of "Brisk", so that the place of the cut decides:
  // the stored "Brisker" equals "Brisk" at size 5 and "Bris" at size 4.
  const std::vector<std::string> constants = {"Brisk", "Bris", "Brisker", "", "e", " ", "~~"};
  for (const std::string& text : stored) {
    // Every bound up to the text's bytes, and the terminated reading.
    std::vector<std::int32_t> sizes = {-1};
    // The upper end is included, so "Brisk\0" is read at sizes 0 to 6, both just before and just
    // after its terminator.
    for (std::size_t size = 0; size <= text.size(); ++size) {
      sizes.push_back(static_cast<std::int32_t>(size));
    }
    for (const std::int32_t size : sizes) {
      if (size < 0 && text.find('\0') == std::string::npos) continue;  // would run off the text
      for (const std::string& constant : constants) {
        std::string_view printable;
        // This call also fills in the view that the next check uses, so the test stops here if a
        // constant is not accepted. The empty constant has to be accepted too.
        ASSERT_TRUE(IsPrintableNarrowText(constant.c_str(), -1, printable));
        // The expected value comes from the general equality with regard to case, which the test
        // above holds to the collator's answers.
        ASSERT_EQ(NarrowTextEqualsPrintable(text.data(), size, printable),
                  NarrowTextsEqual(text.data(), size, constant.c_str(), -1, false))
            << "'" << text << "' size " << size << " '" << constant << "'";
      }
    }
  }
}

}  // namespace qbx
