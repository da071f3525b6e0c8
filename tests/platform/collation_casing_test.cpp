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

}  // namespace
}  // namespace platform
