// Texts quoted as string literals come back unchanged through the lexer and
// cannot change the expression around them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/sql_text/sql_lexer.h"
#include "engine/core/sql_text/sql_quoting.h"

namespace qbx {
namespace {

// Built once and returned by reference, so loops over it copy nothing. The last text gives its
// length of 10 explicitly, since a string made from the bare literal would end at the NUL. The
// literal with "ber" is split because b and e would otherwise be read as further hex digits of the
// escape.
const std::vector<std::string>& AdversarialTexts() {
  static const std::vector<std::string> texts = {
      "",
      "plain",
      "'",
      "''",
      "O'Brien",
      "x' or '1'='1",
      "a\\b\\",
      "\\'",
      "line1\nline2\r\n",
      "semi;colon; drop table TVNPlayers;",
      "-- not a comment",
      "/* not a comment */",
      "[bracket]]",
      "\"double\" `back`",
      ":param",
      "\xC3\x9C" "ber\xE2\x82\xAC \xF0\x9F\x98\x80",
      "\t \t",
      std::string("nul\0inside", 10),
  };
  return texts;
}

TEST(LexerQuoting, QuotedTextComesBackAsOneQuotedToken) {
  for (const std::string& text : AdversarialTexts()) {
    SCOPED_TRACE(text);
    // No parameter list is passed, so a text such as ":param" has to stay plain text inside the
    // quotes.
    TQBXLexer lexer(QuoteSQLString(text), nullptr);
    ASSERT_TRUE(lexer.NextStatement());
    ASSERT_EQ(lexer.TokenCount(), 1);
    EXPECT_EQ(lexer.Tokens()[0].type, tktQuotedString);
    EXPECT_EQ(lexer.Tokens()[0].text, text);
    // A semicolon inside the text must not have started a second statement.
    EXPECT_FALSE(lexer.NextStatement());
  }
}

TEST(LexerQuoting, QuotedTextCannotChangeTheSurroundingFilter) {
  for (const std::string& text : AdversarialTexts()) {
    SCOPED_TRACE(text);
    // The word "or" follows the closing quote with no space, so the quote alone has to end the
    // string. For x' or '1'='1 the lexer sees 'x'' or ''1''=''1'or Kills=1, still seven tokens
    // with the whole text as the third.
    TQBXLexer lexer("PlayerName=" + QuoteSQLString(text) + "or Kills=1", nullptr);
    ASSERT_TRUE(lexer.NextStatement());
    const auto& tokens = lexer.Tokens();
    ASSERT_EQ(tokens.size(), 7u);
    EXPECT_EQ(tokens[0].text, "PlayerName");
    EXPECT_EQ(tokens[2].type, tktQuotedString);
    EXPECT_EQ(tokens[2].text, text);
    EXPECT_TRUE(IsTokenKeyword(tokens[3], 155));  // OR
    EXPECT_EQ(tokens[6].text, "1");
    EXPECT_FALSE(lexer.NextStatement());
  }
}

TEST(LexerQuoting, RandomTextsOfAwkwardCharactersRoundTrip) {
  // Characters are drawn byte by byte, so the multibyte letters usually come out broken and
  // invalid UTF-8 has to survive as well. The single quote stands twice to be drawn twice as
  // often.
  const std::string alphabet = "''\"`[]();:-/*\\\n\r\t |<>=.,e1 x\xC3\xA9\xE2\x82\xAC\xFF";
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  for (int i = 0; i < 500; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text.push_back(alphabet[pick(random)]);
    TQBXLexer lexer(QuoteSQLString(text), nullptr);
    ASSERT_TRUE(lexer.NextStatement());
    ASSERT_EQ(lexer.TokenCount(), 1) << text;
    ASSERT_EQ(lexer.Tokens()[0].text, text);
  }
}

TEST(LexerQuoting, DoublesSingleQuotesOnly) {
  // Double quotes pass through untouched, and an empty text still gives a literal, just the two
  // enclosing quotes.
  EXPECT_EQ(QuoteSQLString("it's \"x\""), "'it''s \"x\"'");
  EXPECT_EQ(QuoteSQLString(""), "''");
}

}  // namespace
}  // namespace qbx
