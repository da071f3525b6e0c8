// The pinned root collator: case-sensitive and case-insensitive order,
// prefixes cut on character boundaries, and UTF-8 / UTF-16 agreement.
#include "platform/collation.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(Collation, RootOrder) {
  struct Case { const char* a; const char* b; bool ci; int sign; };
  const Case cases[] = {
      {"a", "b", false, -1},     {"b", "a", false, 1},      {"a", "a", false, 0},
      {"a", "A", false, -1},     {"a", "A", true, 0},       {"a", "B", false, -1},
      {"B", "a", false, 1},      {"é", "f", false, -1},     {"é", "e", true, 1},
      {"abc", "ABD", true, -1},  {"", "a", false, -1},      {"Zeta", "alpha", true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollateUtf8(c.a, c.b, c.ci), c.sign) << c.a << " vs " << c.b << " ci=" << c.ci;
  }
  EXPECT_EQ(CollateUtf16(u"a", u"A", false), -1);
  EXPECT_EQ(CollateUtf16(u"a", u"A", true), 0);
  EXPECT_EQ(CollateUtf16(u"\u00e9", u"f", false), -1);
}

TEST(Collation, PrefixesNeverSplitACharacter) {
  EXPECT_EQ(Utf8Prefix("héllo", 2), "h");  // "é" is two bytes: cut before it
  EXPECT_EQ(Utf8Prefix("héllo", 3), "hé");
  EXPECT_EQ(Utf8Prefix("abc", 10), "abc");
  EXPECT_EQ(Utf8Prefix("abc", 0), "");
  std::u16string pair = u"a\U0001F600b";
  EXPECT_EQ(Utf16Prefix(pair, 2), u"a");
  EXPECT_EQ(Utf16Prefix(pair, 3), u"a\U0001F600");
}

}  // namespace
}  // namespace platform
