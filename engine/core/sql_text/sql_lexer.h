// The SQL lexer: splits an SQL or filter text into statements at ";" and each
// statement into tokens, for the expression parser and the SQL processor.
//
// Token kinds: words (names, operators and any other run of characters),
// strings quoted with ' " or `, names in [ ], integers, floats, reserved words
// (by the id of their entry in SQLKeywords), parameters written :name, the
// parentheses, the comma and a lone dot. A doubled closing delimiter inside a
// quoted or bracketed token stands for one delimiter character.
//
// Lines and columns are 1-based and counted over the whole text: a line feed
// starts a new line, a carriage return does not count, every other character
// (a UTF-8 sequence counts once) moves the column by one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/values/sql_keywords.h"

namespace qbx {

class TQBXVariant;
class TQBXSQLParams;

// Where a lexer's scan stands in its text (sql_statement_scanner.h).
struct SQLScanPosition {
  std::size_t offset = 0;   // next character to read
  std::int32_t line = 1;    // line of the character at offset
  std::int32_t column = 1;  // column of the character at offset
};

enum TTokenType : std::uint8_t {
  tktNone = 0,
  tktString = 1,
  tktQuotedString = 2,
  tktBracketedString = 3,
  tktInt = 4,
  tktFloat = 5,
  tktReservedWord = 6,
  tktParameter = 7,
  tktLeftParenthesis = 8,
  tktRightParenthesis = 9,
  tktComma = 10,
  tktDot = 11,
};

struct TToken {
  TTokenType type = tktNone;
  std::uint16_t keyword_id = kNoKeyword;  // SQLKeywords id, kNoKeyword otherwise
  std::string text;  // without delimiters or the parameter colon
  // A parameter's value, copied from the parameter list when the token was
  // read. Shared so that a copy a caller keeps stays valid after the lexer
  // moves on to the next statement.
  std::shared_ptr<TQBXVariant> value;
  std::int32_t line = 0;
  std::int32_t column = 0;  // 1-based column of the token's first character
};

// True when token is a reserved word with the given id, or any reserved word
// when id is kNoKeyword.
bool IsTokenKeyword(const TToken& token, std::uint16_t id);

class TQBXLexer {
 public:
  // params may be null; a parameter reference then raises 30358.
  TQBXLexer(std::string text, const TQBXSQLParams* params);
  TQBXLexer(const TQBXLexer&) = delete;
  TQBXLexer& operator=(const TQBXLexer&) = delete;

  // Tokenizes the next statement that holds at least one token; empty
  // statements (";;" or comments alone) are passed over. False when the text
  // is exhausted. Raises 30059, 30060, 30061, 30062 or 30358 on bad text.
  bool NextStatement();

  // Copies the current token. Past the end only token.type becomes tktNone.
  bool GetCurrentToken(TToken& token) const;
  // Copies the token after the current one without moving.
  bool PeekNextToken(TToken& token) const;
  // PeekNextToken, then moves one token on in every case.
  bool GetNextToken(TToken& token);
  std::int32_t GetTokenPosition() const { return token_position_; }
  // Moves to position and copies the token there (GetCurrentToken).
  bool SetTokenPosition(std::int32_t position, TToken& token);

  // The moves above without the copy, for a parser that walks back and forth
  // over many tokens: the current token in place, null past the end.
  const TToken* CurrentToken() const {
    if (token_position_ < 0 || token_position_ >= TokenCount()) return nullptr;
    return &tokens_[static_cast<std::size_t>(token_position_)];
  }
  void MoveTo(std::int32_t position) { token_position_ = position; }
  void MoveNext() {
    if (token_position_ < INT32_MAX) ++token_position_;
  }

  // The current statement's tokens; statements may rewrite them in place.
  std::vector<TToken>& Tokens() { return tokens_; }
  const std::vector<TToken>& Tokens() const { return tokens_; }
  std::int32_t TokenCount() const { return static_cast<std::int32_t>(tokens_.size()); }
  // -1 before the first statement, then 0, 1, ... for each statement found.
  std::int32_t StatementIndex() const { return statement_index_; }
  std::string_view Text() const { return text_; }

 private:
  // Reads one statement from the scan position into tokens_; false when the
  // statement holds no token.
  bool TokenizeStatement();

  std::string text_;
  const TQBXSQLParams* params_;   // borrowed, may be null
  SQLScanPosition scan_position_;  // where the next statement begins
  std::int32_t statement_index_ = -1;
  std::vector<TToken> tokens_;    // tokens of the current statement
  std::int32_t token_position_ = 0;
};

}  // namespace qbx
