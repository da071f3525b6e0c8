// Engine object names compare without regard to case, as their upper-case
// forms in the root locale do.
#include "engine/core/base/name_case.h"

#include <gtest/gtest.h>

namespace qbx {
namespace {

TEST(NameCase, SameNameAgreesWithTheUpperCaseForms) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"Score", "SCORE", true},     {"score", "scores", false}, {"ID", "id", true},
      {"a_1", "A_1", true},         {"a[", "A{", false},        {"", "", true},
      {"caf\xc3\xa9", "CAF\xc3\x89", true},  // non-ASCII goes through the full upper case
      {"caf\xc3\xa9", "CAFE", false},
      // Characters whose upper case is ASCII, or longer than themselves.
      {"pos", "PO\xc5\xbf", true},       {"\xc5\xbf" "a", "SB", false},
      {"ss", "\xc3\x9f", true},           {"STRASSE", "stra\xc3\x9f" "e", true},
      {"ByKills", "ByKillsDesc", false},  {"ByKills", "ByKill\xc5\xbf", true},
      {"ByDeaths", "ByKills", false},     {"x\xc5\xbf", "y\xc5\xbf", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameName(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameName(c.a, c.b), UpperName(c.a) == UpperName(c.b)) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace qbx
