// The tokenizer, the token helpers and the decimal reading of tokens.
#include "app/console/token_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

// Checks how a line is cut into the slots of a TokenTable, how single slots are then trimmed, and
// how a token is read as a number or shortened without splitting a character. The tokenizer cases
// fill a table and compare its slots with the expected words. This helper copies the slots into a
// vector and drops the empty ones at the end, so that a short list can stand for a whole table,
// while empty slots between filled ones stay visible.
std::vector<std::string> Tokens(const TokenTable& table) {
  std::vector<std::string> result;
  for (int i = 0; i < TokenTable::kSlotCount; ++i) result.emplace_back(table.Token(i));
  while (!result.empty() && result.back().empty()) result.pop_back();
  return result;
}

struct TokenizeCase {
  const char* line;
  // Slots from 0 up, without the empty ones at the end, which is the form Tokens() returns; this
  // is why "x y " expects two entries.
  std::vector<std::string> tokens;
};

TEST(TokenizeLine, SplitsAtEveryBlankAndKeepsEverythingElse) {
  const std::vector<TokenizeCase> cases = {
      {"", {}},
      {"one", {"one"}},
      {"[09/09/01 01:46:40] Game message: Alpha killed Beta.",
       {"[09/09/01", "01:46:40]", "Game", "message:", "Alpha", "killed", "Beta."}},
      {"a  b", {"a", "", "b"}},                  // two blanks: an empty token
      {" a", {"", "a"}},                         // leading blank: token 0 empty
      {"a b\r", {"a", "b\r"}},                   // carriage return stays
      {"a\tb c", {"a\tb", "c"}},                 // only the blank separates
      {"x y ", {"x", "y"}},                      // trailing blank: empty last token
  };
  for (const TokenizeCase& c : cases) {
    TokenTable table;
    EXPECT_EQ(TokenizeLine(table, ' ', c.line), 1) << c.line;
    EXPECT_EQ(Tokens(table), c.tokens) << "line: \"" << c.line << "\"";
  }
}

TEST(TokenizeLine, StopsAtSixtyThreeTokens) {
  std::string line;
  for (int i = 0; i < 70; ++i) line += "w" + std::to_string(i) + " ";
  TokenTable table;
  // The 70 words do not fit, which the result 0 reports; the first 63 (w0 to w62) are kept all the
  // same.
  EXPECT_EQ(TokenizeLine(table, ' ', line), 0);
  EXPECT_EQ(table.Token(62), "w62");
  EXPECT_EQ(table.Token(63), "");

  std::string exactly;
  // No blank follows the last word, so these 63 words fill the limit exactly and the result is 1.
  for (int i = 0; i < 63; ++i) exactly += (i ? " w" : "w") + std::to_string(i);
  TokenTable full;
  EXPECT_EQ(TokenizeLine(full, ' ', exactly), 1);
  EXPECT_EQ(full.Token(62), "w62");
}

TEST(TokenizeLine, CutsLongTokensAt127BytesOnACharacterBoundary) {
  TokenTable table;
  std::string long_word(300, 'x');
  ASSERT_EQ(TokenizeLine(table, ' ', "a " + long_word + " tail"), 1);
  EXPECT_EQ(table.Token(1), std::string(127, 'x'));
  EXPECT_EQ(table.Token(2), "tail");

  // 126 ASCII bytes, then a two-byte character that would end at byte 128.
  TokenTable utf8;
  std::string word = std::string(126, 'y') + "\xC3\xA9" + "zz";
  ASSERT_EQ(TokenizeLine(utf8, ' ', word + " next"), 1);
  // Keeping 127 bytes would leave half of the character, so the token ends at 126 and the "zz"
  // behind it is dropped too.
  EXPECT_EQ(utf8.Token(0), std::string(126, 'y'));
  EXPECT_EQ(utf8.Token(1), "next");
}

TEST(TokenizeLine, SplitsLinesLongerThan255Bytes) {
  std::string line;
  for (int i = 0; i < 60; ++i) line += "word" + std::to_string(i) + " ";
  // Ten words of 6 bytes and fifty of 7, blanks included, make 410 bytes, yet only 60 words, below
  // the token limit.
  ASSERT_GT(line.size(), 255u);
  TokenTable table;
  EXPECT_EQ(TokenizeLine(table, ' ', line), 1);
  EXPECT_EQ(table.Token(59), "word59");
}

TEST(TokenTable, ClearTokensEmptiesEverySlot) {
  TokenTable table;
  TokenizeLine(table, ' ', "a b c");
  ClearTokens(table);
  EXPECT_TRUE(Tokens(table).empty());
}

TEST(TokenTable, CutAndRemoveLastCharacter) {
  TokenTable table;
  TokenizeLine(table, ' ', "10.0.0.7:3074 1234, Beta. \xC3\xA9t\xC3\xA9 nocut");
  table.CutAt(0, ':');
  table.CutAt(1, ',');
  table.CutAt(4, ',');
  table.RemoveLastCharacter(2);
  table.RemoveLastCharacter(3);
  table.RemoveLastCharacter(40);  // empty slot: nothing happens
  EXPECT_EQ(table.Token(0), "10.0.0.7");
  EXPECT_EQ(table.Token(1), "1234");
  EXPECT_EQ(table.Token(2), "Beta");
  // The last character is two bytes long and goes as a whole: five bytes become three.
  EXPECT_EQ(table.Token(3), "\xC3\xA9t");
  // Without the separator in the token, CutAt leaves it as it was.
  EXPECT_EQ(table.Token(4), "nocut");
  EXPECT_EQ(table.Token(-1), "");
  EXPECT_EQ(table.Token(64), "");
}

TEST(DecimalValue, ReadsLikeStrtolSaturatedToInt32) {
  const std::vector<std::pair<const char*, std::int32_t>> cases = {
      {"", 0},          {"abc", 0},        {"42", 42},           {"  17x", 17},
      {"-5", -5},       {"+8", 8},         {"3,", 3},            {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},         {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(DecimalValue(text), value) << text;
}

TEST(Utf8Prefix, NeverSplitsACharacter) {
  EXPECT_EQ(Utf8Prefix("abc", 5), "abc");
  EXPECT_EQ(Utf8Prefix("abc", 2), "ab");
  EXPECT_EQ(Utf8Prefix("a\xE2\x82\xAC", 3), "a");          // euro sign needs 3 bytes
  EXPECT_EQ(Utf8Prefix("a\xE2\x82\xAC", 4), "a\xE2\x82\xAC");
  EXPECT_EQ(Utf8Prefix("\xF0\x9F\x98\x80z", 4), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace app
