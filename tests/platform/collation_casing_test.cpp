// Root-locale casing of UTF-8 and UTF-16 texts.
#include "platform/casing.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Casing, RootLocaleMapping) {
  EXPECT_EQ(UpperUtf8("players"), "PLAYERS");
  EXPECT_EQ(LowerUtf8("PlayerName"), "playername");
  EXPECT_EQ(UpperUtf8("straße"), "STRASSE");  // full case mapping may grow the text
  EXPECT_EQ(UpperUtf8("éa"), "ÉA");
  EXPECT_EQ(UpperUtf8("istanbul"), "ISTANBUL");  // never the Turkish dotted I
  EXPECT_EQ(LowerUtf8("I"), "i");
  EXPECT_EQ(UpperUtf8(""), "");
  EXPECT_EQ(UpperUtf16(u"wide é"), u"WIDE É");
  EXPECT_EQ(LowerUtf16(u"ÀB"), u"àb");
}

TEST(Casing, WideTextMapsEachCharacterAndKeepsItsLength) {
  struct Case {
    std::u16string text;
    std::u16string upper;
    std::u16string lower;
  };
  const Case cases[] = {
      {u"straße", u"STRAßE", u"straße"},  // the full mapping would give "STRASSE"
      {u"ŉ", u"ŉ", u"ŉ"},                 // full upper: "ʼN"
      {u"İx", u"İX", u"ix"},              // full lower: "i" and a combining dot
      {u"ǅ", u"Ǆ", u"ǆ"},                 // a title-case letter
      {u"a\U00010428b", u"A\U00010400B", u"a\U00010428b"},  // a pair stays a pair
      {std::u16string(u"a") + char16_t{0xD801} + u"b", std::u16string(u"A") + char16_t{0xD801} + u"B",
       std::u16string(u"a") + char16_t{0xD801} + u"b"},  // a lone surrogate is kept
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperUtf16(c.text), c.upper);
    EXPECT_EQ(LowerUtf16(c.text), c.lower);
    EXPECT_EQ(UpperUtf16(c.text).size(), c.text.size());
  }
}

TEST(Casing, AsciiTextsMapAsTheUtf16MapperMapsThem) {
  // Every ASCII character, the neighbours of the letters among them, alone
  // and in one text (the UTF-16 mapper always goes through ICU).
  std::string all;
  std::u16string all16;
  for (char16_t c = 1; c < 0x80; ++c) {
    all += static_cast<char>(c);
    all16 += c;
  }
  std::u16string upper16 = UpperUtf16(all16);
  std::u16string lower16 = LowerUtf16(all16);
  EXPECT_EQ(UpperUtf8(all), std::string(upper16.begin(), upper16.end()));
  EXPECT_EQ(LowerUtf8(all), std::string(lower16.begin(), lower16.end()));
  EXPECT_EQ(UpperUtf8("@az[`{"), "@AZ[`{");
  EXPECT_EQ(LowerUtf8("@AZ[`{"), "@az[`{");
  // One byte beyond ASCII sends the whole text through ICU.
  EXPECT_EQ(UpperUtf8("name\xC3\xA9"), "NAME\xC3\x89");
}

}  // namespace
}  // namespace platform
