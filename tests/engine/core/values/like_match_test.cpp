// LIKE matching: the cases of the rule, a wide-text run of the same table,
// and a fuzz test against a regular-expression model of the pattern.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "engine/core/base/text_codec.h"
#include "engine/core/values/field_types.h"
#include "engine/core/values/like_match.h"

namespace qbx {
namespace {

struct LikeCase {
  const char* value;
  const char* pattern;
  bool case_insensitive;
  bool matches;
};

const LikeCase kCases[] = {
    {"", "%", false, true},
    {"abc", "abc%", false, true},
    // A trailing run of two or more "%" needs one character; one "%" or a
    // run inside the pattern may match the empty run.
    {"abc", "abc%%", false, false},
    {"abcd", "abc%%", false, true},
    {"abcde", "abc%%%", false, true},
    {"", "%%", false, false},
    {"", "%%%", false, false},
    {"x", "%%", false, true},
    {"x", "%%%", false, true},
    {"ab", "%ab%%", false, false},
    {"ab", "%a%%", false, true},
    {"ab", "a%%b", false, true},
    {"ab", "a%%b%", false, true},
    {"ab", "a_%%", false, false},
    {"é", "%%", false, true},  // the one character may be a multi-byte one
    {"abc", "%%", false, true},
    {"abc", "a_c", false, true},
    {"ac", "a_c", false, false},
    {"ab", "%b", false, true},
    {"", "", false, true},
    {"a", "", false, false},
    {"", "a", false, false},
    {"ABC", "a%", true, true},
    {"ABC", "a%", false, false},
    {"abc", "%", false, true},
    {"abc", "ab", false, false},
    {"ab", "abc", false, false},
    {"abcbd", "%b%d", false, true},
    {"abcbd", "%b_", false, true},
    {"abcbe", "%b%d", false, false},
    {"aXbXc", "a%b%c", false, true},
    {"mississippi", "%iss%ppi", false, true},
    {"mississippi", "m%ss_pp%", false, true},
    {"a", "__", false, false},
    {"ab", "__", false, true},
    {"Straße", "stra_e", true, true},  // "_" takes the whole two-byte "ß"
    {"Ärger", "ä%", true, true},
    {"Ärger", "ä%", false, false},
    {"été", "_t_", false, true},
};

TEST(LikeMatch, FollowsTheWildcardRules) {
  for (const LikeCase& c : kCases) {
    EXPECT_EQ(MatchLike(c.value, c.pattern, c.case_insensitive), c.matches)
        << "'" << c.value << "' LIKE '" << c.pattern << "' ci=" << c.case_insensitive;
  }
}

TEST(LikeMatch, WideFormAgreesWithSingleByteForm) {
  for (const LikeCase& c : kCases) {
    std::u16string value = Utf8ToUtf16(c.value);
    std::u16string pattern = Utf8ToUtf16(c.pattern);
    EXPECT_EQ(MatchLikeWide(value.c_str(), pattern.c_str(), c.case_insensitive), c.matches)
        << "'" << c.value << "' LIKE '" << c.pattern << "'";
  }
}

TEST(LikeMatch, SurrogatePairIsOneCharacter) {
  std::u16string value = u"a\U0001F600b";
  EXPECT_TRUE(MatchLikeWide(value.c_str(), u"a_b", false));
  EXPECT_FALSE(MatchLikeWide(value.c_str(), u"a__b", false));
}

// "%" is any run and "_" one character, except that a trailing run of two
// or more "%" is a run of at least one character.
std::string RegexOf(const std::string& pattern) {
  const std::size_t kept = pattern.find_last_not_of('%') + 1;  // 0 when all "%"
  const bool needs_one = pattern.size() - kept >= 2;
  std::string re;
  for (std::size_t i = 0; i < (needs_one ? kept : pattern.size()); ++i) {
    const char c = pattern[i];
    if (c == '%') re += ".*";
    else if (c == '_') re += ".";
    else re += c;  // the fuzz alphabet has no regex metacharacters
  }
  if (needs_one) re += ".+";
  return re;
}

TEST(LikeMatch, AgreesWithARegexModel) {
  std::mt19937 random(7);
  const std::string value_alphabet = "abc";
  const std::string pattern_alphabet = "abc%_";
  for (int i = 0; i < 3000; ++i) {
    std::string value;
    std::string pattern;
    int value_length = std::uniform_int_distribution<int>(0, 8)(random);
    int pattern_length = std::uniform_int_distribution<int>(0, 6)(random);
    for (int k = 0; k < value_length; ++k) {
      value += value_alphabet[std::uniform_int_distribution<std::size_t>(0, 2)(random)];
    }
    for (int k = 0; k < pattern_length; ++k) {
      pattern += pattern_alphabet[std::uniform_int_distribution<std::size_t>(0, 4)(random)];
    }
    bool expected = std::regex_match(value, std::regex(RegexOf(pattern)));
    ASSERT_EQ(MatchLike(value.c_str(), pattern.c_str(), false), expected)
        << "'" << value << "' LIKE '" << pattern << "'";
  }
}

TEST(LikeMatch, ManyPercentSignsStayFast) {
  // A backtracking matcher would take exponential time here.
  std::string value(2000, 'a');
  std::string pattern;
  for (int i = 0; i < 30; ++i) pattern += "%a";
  pattern += "%b";
  EXPECT_FALSE(MatchLike(value.c_str(), pattern.c_str(), false));
}

}  // namespace
}  // namespace qbx
