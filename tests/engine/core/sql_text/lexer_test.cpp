// Behaviour of the SQL lexer: token kinds, texts, positions, keyword ids,
// statement splitting, parameters and its errors.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/sql_text/sql_lexer.h"
#include "engine/core/sql_text/sql_params.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {
using testing_support::RaisedCode;

// One row of what a token must be. Lines and columns count from 1, and columns count characters,
// not bytes: in "été = 'Zü'" the equals sign is at column 5 although seven bytes precede it. A tab
// counts as one column.
struct ExpectedToken {
  TTokenType type;
  std::string text;
  std::uint16_t keyword;
  std::int32_t line;
  std::int32_t column;
};

// Returns the tokens by value, as the lexer dies with this call. Text without a statement gives an
// empty list, so callers check the size or use at() before reading a token.
std::vector<TToken> FirstStatement(const std::string& text, const TQBXSQLParams* params = nullptr) {
  TQBXLexer lexer(text, params);
  if (!lexer.NextStatement()) return {};
  return lexer.Tokens();
}

// A text with all the tokens its first statement must give, in order; later statements would not
// be looked at.
struct TokenCase {
  std::string text;
  std::vector<ExpectedToken> tokens;
};

class LexerTokens : public ::testing::TestWithParam<TokenCase> {};

// Runs once for each row of the table below. The size is asserted first, since the loop indexes
// both lists with the same i and a shorter expected list would be read past its end.
TEST_P(LexerTokens, KindsTextsKeywordsAndPositions) {
  const TokenCase& c = GetParam();
  const std::vector<TToken> tokens = FirstStatement(c.text);
  ASSERT_EQ(tokens.size(), c.tokens.size()) << c.text;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    SCOPED_TRACE(c.text + " token " + std::to_string(i));
    EXPECT_EQ(tokens[i].type, c.tokens[i].type);
    EXPECT_EQ(tokens[i].text, c.tokens[i].text);
    EXPECT_EQ(tokens[i].keyword_id, c.tokens[i].keyword);
    EXPECT_EQ(tokens[i].line, c.tokens[i].line);
    EXPECT_EQ(tokens[i].column, c.tokens[i].column);
  }
}

// Keeps the table rows short. It cannot be replaced by 0, which is the id of a real keyword,
// ABSOLUTE.
constexpr std::uint16_t N = kNoKeyword;

// Some rows fix choices that are easy to break. A sign belongs to a number only after an exponent:
// "1e-5" is one float, "1-5" three tokens. "<=" is one token but "=<" is two, and "!" is an
// ordinary word character, so "a!=b" starts with "a!". A quote inside a word does not open a
// string. A comment inside a word vanishes and joins its halves, giving "abcdef", and an unclosed
// comment runs to the end of the text without an error. Doubled closing delimiters stand for one,
// as in "[a]]b]".
INSTANTIATE_TEST_SUITE_P(
    Table, LexerTokens,
    ::testing::Values(
        TokenCase{"a = 1", {{tktString, "a", N, 1, 1}, {tktString, "=", N, 1, 3}, {tktInt, "1", N, 1, 5}}},
        TokenCase{"'It''s'", {{tktQuotedString, "It's", N, 1, 1}}},
        TokenCase{"\"a\"\"b\" `c`", {{tktQuotedString, "a\"b", N, 1, 1}, {tktQuotedString, "c", N, 1, 8}}},
        TokenCase{"[a]]b]", {{tktBracketedString, "a]b", N, 1, 1}}},
        TokenCase{"'x;\ny' z", {{tktQuotedString, "x;\ny", N, 1, 1}, {tktString, "z", N, 2, 4}}},
        TokenCase{"1e-5 1.5 .5 15 1E+2",
                  {{tktFloat, "1e-5", N, 1, 1}, {tktFloat, "1.5", N, 1, 6}, {tktFloat, ".5", N, 1, 10},
                   {tktInt, "15", N, 1, 13}, {tktFloat, "1E+2", N, 1, 16}}},
        TokenCase{"1-5", {{tktInt, "1", N, 1, 1}, {tktString, "-", N, 1, 2}, {tktInt, "5", N, 1, 3}}},
        TokenCase{"t.x", {{tktString, "t", N, 1, 1}, {tktDot, ".", N, 1, 2}, {tktString, "x", N, 1, 3}}},
        TokenCase{"a<>b<=c>=d||e",
                  {{tktString, "a", N, 1, 1}, {tktString, "<>", N, 1, 2}, {tktString, "b", N, 1, 4},
                   {tktString, "<=", N, 1, 5}, {tktString, "c", N, 1, 7}, {tktString, ">=", N, 1, 8},
                   {tktString, "d", N, 1, 10}, {tktString, "||", N, 1, 11}, {tktString, "e", N, 1, 13}}},
        TokenCase{"=<", {{tktString, "=", N, 1, 1}, {tktString, "<", N, 1, 2}}},
        TokenCase{"a!=b", {{tktString, "a!", N, 1, 1}, {tktString, "=", N, 1, 3}, {tktString, "b", N, 1, 4}}},
        TokenCase{"select Select ABSOLUTE msecond",
                  {{tktReservedWord, "select", 184, 1, 1}, {tktReservedWord, "Select", 184, 1, 8},
                   {tktReservedWord, "ABSOLUTE", 0, 1, 15}, {tktReservedWord, "msecond", 271, 1, 24}}},
        TokenCase{"HEX Memory mime64 having",
                  {{tktReservedWord, "HEX", 98, 1, 1}, {tktReservedWord, "Memory", 131, 1, 5},
                   {tktReservedWord, "mime64", 132, 1, 12}, {tktReservedWord, "having", 99, 1, 19}}},
        TokenCase{"END-EXEC",
                  {{tktReservedWord, "END", 73, 1, 1}, {tktString, "-", N, 1, 4},
                   {tktReservedWord, "EXEC", 78, 1, 5}}},
        TokenCase{"'select' [from]", {{tktQuotedString, "select", N, 1, 1}, {tktBracketedString, "from", N, 1, 10}}},
        TokenCase{"':x'", {{tktQuotedString, ":x", N, 1, 1}}},
        TokenCase{"abc'def'", {{tktString, "abc'def'", N, 1, 1}}},
        TokenCase{"abc/*x*/def -- note\nghi", {{tktString, "abcdef", N, 1, 1}, {tktString, "ghi", N, 2, 1}}},
        TokenCase{"f(a, b)",
                  {{tktString, "f", N, 1, 1}, {tktLeftParenthesis, "(", N, 1, 2}, {tktString, "a", N, 1, 3},
                   {tktComma, ",", N, 1, 4}, {tktString, "b", N, 1, 6}, {tktRightParenthesis, ")", N, 1, 7}}},
        TokenCase{"a\r\n\tb", {{tktString, "a", N, 1, 1}, {tktString, "b", N, 2, 2}}},
        TokenCase{"\xC3\xA9t\xC3\xA9 = 'Z\xC3\xBC'",
                  {{tktString, "\xC3\xA9t\xC3\xA9", N, 1, 1}, {tktString, "=", N, 1, 5},
                   {tktQuotedString, "Z\xC3\xBC", N, 1, 7}}},
        TokenCase{"a*/b", {{tktString, "a", N, 1, 1}, {tktString, "*", N, 1, 2}, {tktString, "/", N, 1, 3},
                           {tktString, "b", N, 1, 4}}},
        TokenCase{"x /* open comment", {{tktString, "x", N, 1, 1}}}));

TEST(Lexer, SplitsStatementsAtSemicolonsWithLinesOfTheWholeText) {
  TQBXLexer lexer("a = 1;\n b = 2;", nullptr);
  ASSERT_TRUE(lexer.NextStatement());
  EXPECT_EQ(lexer.TokenCount(), 3);
  EXPECT_EQ(lexer.StatementIndex(), 0);
  ASSERT_TRUE(lexer.NextStatement());
  ASSERT_EQ(lexer.TokenCount(), 3);
  EXPECT_EQ(lexer.Tokens()[0].text, "b");
  EXPECT_EQ(lexer.Tokens()[0].line, 2);
  EXPECT_EQ(lexer.Tokens()[0].column, 2);
  EXPECT_FALSE(lexer.NextStatement());
}

// A statement holding nothing but blanks or comments counts as empty. NextStatement must skip it
// within the same call, because returning false there would make a caller's loop stop before "b".
TEST(Lexer, EmptyStatementsArePassedOverAndTheScriptGoesOn) {
  for (const char* text : {"a;;b", "a; /* only a comment */ ;b", "a;\n-- note\n;b", ";;a;b;;"}) {
    SCOPED_TRACE(text);
    TQBXLexer lexer(text, nullptr);
    ASSERT_TRUE(lexer.NextStatement());
    EXPECT_EQ(lexer.Tokens()[0].text, "a");
    ASSERT_TRUE(lexer.NextStatement());
    EXPECT_EQ(lexer.Tokens()[0].text, "b");
    EXPECT_FALSE(lexer.NextStatement());
  }
}

// Here the very first call returns false, and no error is raised for text made only of blanks,
// comments or semicolons.
TEST(Lexer, BlankTextHasNoStatement) {
  for (const char* text : {"", "   ", ";", "-- x", "/* y */ ; ;"}) {
    TQBXLexer lexer(text, nullptr);
    EXPECT_FALSE(lexer.NextStatement()) << text;
  }
}

TEST(Lexer, TokenNavigation) {
  TQBXLexer lexer("a b c", nullptr);
  ASSERT_TRUE(lexer.NextStatement());
  TToken token;
  // NextStatement leaves the position at 0, so the first token is current without any call to
  // advance.
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.text, "a");
  // Peeking fills the token with "b" but leaves the position at 0, as the check below confirms.
  ASSERT_TRUE(lexer.PeekNextToken(token));
  EXPECT_EQ(token.text, "b");
  EXPECT_EQ(lexer.GetTokenPosition(), 0);
  // GetNextToken moves first and reads afterwards: two calls go from 0 to 2 and end on "c".
  ASSERT_TRUE(lexer.GetNextToken(token));
  ASSERT_TRUE(lexer.GetNextToken(token));
  EXPECT_EQ(token.text, "c");
  // At the last token: False, type tktNone, the rest of the copy kept, and
  // the position one past the end.
  EXPECT_FALSE(lexer.GetNextToken(token));
  EXPECT_EQ(token.type, tktNone);
  EXPECT_EQ(token.text, "c");
  EXPECT_EQ(lexer.GetTokenPosition(), 3);
  EXPECT_FALSE(lexer.GetCurrentToken(token));
  // Positions count from 0 and can be set back after running off the end. The token is filled
  // afresh, so the tktNone left by the failed call is replaced.
  ASSERT_TRUE(lexer.SetTokenPosition(1, token));
  EXPECT_EQ(token.text, "b");
  EXPECT_EQ(token.type, tktString);
}

// Passing kNoKeyword as the id asks for any reserved word instead of a particular one. The token
// type is tested too, so an ordinary word does not match even then.
TEST(Lexer, IsTokenKeyword) {
  TToken select;
  select.type = tktReservedWord;
  select.keyword_id = 184;
  EXPECT_TRUE(IsTokenKeyword(select, 184));
  EXPECT_TRUE(IsTokenKeyword(select, kNoKeyword));
  EXPECT_FALSE(IsTokenKeyword(select, 90));
  TToken word;
  word.type = tktString;
  EXPECT_FALSE(IsTokenKeyword(word, kNoKeyword));
}

TEST(Lexer, ParametersCarryACopyOfTheirValue) {
  TQBXSQLParams params;
  // This reference is used again after the second AddParam and after lexing, so the list has to
  // keep a parameter at the same address while it grows.
  TQBXSQLParam& name = params.AddParam();
  name.SetName("NAME");
  name.SetAsInteger(42);
  TQBXSQLParam& other = params.AddParam();
  other.SetName("my param");
  other.SetAsString("x");

  // Names can be written bare, quoted or bracketed after the colon, the latter two allowing
  // spaces. The eleven tokens put the parameters at 2, 6 and 10.
  TQBXLexer lexer("a = :Name or b = :'my param' or c = :[MY PARAM]", &params);
  ASSERT_TRUE(lexer.NextStatement());
  const auto& tokens = lexer.Tokens();
  ASSERT_EQ(tokens.size(), 11u);
  EXPECT_EQ(tokens[2].type, tktParameter);
  // The text is the name as spelled in the SQL, not "NAME" as in the list, and it lacks the colon.
  // The column, 5, is still that of the colon.
  EXPECT_EQ(tokens[2].text, "Name");
  EXPECT_EQ(tokens[2].column, 5);
  // Asserted before the value is dereferenced, so a missing value ends the test instead of
  // crashing it.
  ASSERT_TRUE(tokens[2].value);
  EXPECT_EQ(tokens[2].value->GetAsInteger(), 42);
  EXPECT_EQ(tokens[6].type, tktParameter);
  EXPECT_EQ(tokens[6].text, "my param");
  ASSERT_TRUE(tokens[6].value);
  EXPECT_EQ(tokens[6].value->GetAsString(), "x");
  EXPECT_EQ(tokens[10].type, tktParameter);
  EXPECT_EQ(tokens[10].text, "MY PARAM");

  // The token's value is a copy: changing the parameter later does not reach it.
  name.SetAsInteger(7);
  EXPECT_EQ(tokens[2].value->GetAsInteger(), 42);
}

// The message is only the expected beginning; whatever the exception adds after it is not
// compared.
struct ErrorCase {
  std::string text;
  std::int32_t code;
  std::string message;
};

class LexerErrors : public ::testing::TestWithParam<ErrorCase> {};

// The list holds one parameter, "known", so the row with ":unknown" fails on a search through a
// filled list. The case without a list is tested separately at the end.
TEST_P(LexerErrors, RaiseTheirCodeAndPosition) {
  const ErrorCase& c = GetParam();
  TQBXSQLParams params;
  params.AddParam().SetName("known");
  TQBXLexer lexer(c.text, &params);
  try {
    // One call is enough, since each row's error lies in its first statement and must come up
    // while that statement is read.
    lexer.NextStatement();
    FAIL() << "no error for " << c.text;
  } catch (const EQBXException& e) {
    EXPECT_EQ(e.NativeError(), c.code) << c.text;
    EXPECT_EQ(e.Message().substr(0, c.message.size()), c.message) << e.Message();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LexerErrors,
    ::testing::Values(ErrorCase{"(a", 30059, "Missing symbol ')' at line 1, column 1"},
                      ErrorCase{"x\n  ((a)", 30059, "Missing symbol ')' at line 2, column 4"},
                      ErrorCase{"a)", 30060, "Unexpected symbol ')' found at line 1, column 2"},
                      ErrorCase{"x = 'abc", 30061, "Unterminated string at line 1, column 5"},
                      ErrorCase{"[abc", 30061, "Unterminated string at line 1, column 1"},
                      ErrorCase{"12abc", 30062, "Invalid numeric symbol 'a' at line 1, column 3"},
                      ErrorCase{"a = 1\xC3\xA9", 30062, "Invalid numeric symbol '\xC3\xA9' at line 1, column 6"},
                      ErrorCase{"a = :unknown", 30358, "Value for parameter 'unknown' not found"},
                      ErrorCase{"(a = 'x", 30059, "Missing symbol ')' at line 1, column 1"}));

// Every reserved word is found in any letter case, as the first entry with
// its text; a word that only looks like one is not reserved.
TEST(Lexer, KeywordLookupIgnoresCaseAndNothingElse) {
  // A keyword's id is its index in SQLKeywords, so this loop visits the entire table.
  for (std::uint16_t id = 0; id < kSQLKeywordCount; ++id) {
    const std::string upper(SQLKeywords[id]);
    std::string lower = upper;
    std::string mixed = upper;
    for (std::size_t i = 0; i < upper.size(); ++i) {
      // The cast to unsigned char is needed because tolower is undefined for negative values other
      // than EOF.
      lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(upper[i])));
      // Lowers every second letter, turning SELECT into SeLeCt.
      if (i % 2 == 1) mixed[i] = lower[i];
    }
    // Such an entry is still looked up directly below, but is not lexed, since it would come back
    // as three tokens and fail the check for one.
    const bool split = upper.find('-') != std::string::npos;  // the lexer splits END-EXEC
    // A text may stand in the table more than once, and the lookup must then give the lowest
    // index. The search ends at id at the latest, because that entry holds the same text.
    std::uint16_t first = 0;
    while (SQLKeywords[first] != upper) ++first;
    for (const std::string& word : {upper, lower, mixed}) {
      SCOPED_TRACE(word);
      EXPECT_EQ(FindSQLKeyword(word), first);
      if (split) continue;
      const std::vector<TToken> tokens = FirstStatement(word);
      ASSERT_EQ(tokens.size(), 1u);
      EXPECT_EQ(tokens[0].type, tktReservedWord);
      EXPECT_EQ(tokens[0].keyword_id, first);
      // The token keeps the letter case of the input; only the id is independent of it.
      EXPECT_EQ(tokens[0].text, word);
    }
    // Words one character away from a keyword, longer or shorter, must come out as plain strings.
    // This catches a lookup that matches only a prefix or a suffix.
    for (const std::string& near : {upper + "X", "X" + upper, upper.substr(0, upper.size() - 1),
                                    upper + "_", "_" + lower}) {
      if (split || FindSQLKeyword(near) != kNoKeyword) continue;  // another reserved word
      // Uses at(0), so an empty token list throws and fails the test rather than being read out of
      // range.
      EXPECT_EQ(FirstStatement(near).at(0).type, tktString) << near;
    }
  }
  // Look-alikes: letters outside ASCII, digits, 33+ characters, a quoted or
  // bracketed reserved word.
  for (const std::string& word :
       {std::string("S\xC3\x89LECT"), std::string("select1"), std::string(33, 'A'), std::string("")}) {
    EXPECT_EQ(FindSQLKeyword(word), kNoKeyword) << word;
  }
  // Quoting takes away the reserved meaning in all three styles, so columns named like keywords
  // can be used. Both the type and the id have to show it.
  const std::vector<TToken> quoted = FirstStatement("\"Select\" [FROM] `where`");
  ASSERT_EQ(quoted.size(), 3u);
  for (const TToken& token : quoted) {
    EXPECT_NE(token.type, tktReservedWord);
    EXPECT_EQ(token.keyword_id, kNoKeyword);
  }
}

// A statement with more tokens than a filter usually has grows its list
// without losing or reordering any token.
TEST(Lexer, LongStatementKeepsEveryTokenInOrder) {
  std::string text;
  // Every third word is "and", the others are f1, f2, f4 and so on, so the list mixes reserved and
  // ordinary words and a swapped or lost token shows up by its text.
  for (int i = 0; i < 200; ++i) text += (i % 3 == 0 ? "and " : "f" + std::to_string(i) + " ");
  const std::vector<TToken> tokens = FirstStatement(text);
  ASSERT_EQ(tokens.size(), 200u);
  std::int32_t column = 1;
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    const std::string expected = i % 3 == 0 ? "and" : "f" + std::to_string(i);
    EXPECT_EQ(tokens[i].text, expected);
    EXPECT_EQ(tokens[i].type, i % 3 == 0 ? tktReservedWord : tktString);
    EXPECT_EQ(tokens[i].column, column);
    // One space separates the words, so each column is the last one plus the word's length plus 1:
    // "and" at 1, "f1" at 5, "f2" at 8, the next "and" at 11.
    column += static_cast<std::int32_t>(expected.size()) + 1;
  }
}

// A null list is allowed and behaves like one without the name: the same code, 30358, as for an
// unknown parameter. The error comes from NextStatement, as the lexer is constructed outside the
// checked call.
TEST(Lexer, ParameterWithoutAParameterListIsNotFound) {
  TQBXLexer lexer("a = :p", nullptr);
  EXPECT_EQ(RaisedCode([&] { lexer.NextStatement(); }), 30358);
}

}  // namespace
}  // namespace qbx
