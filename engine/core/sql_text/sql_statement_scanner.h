// SQLStatementScanner: reads one statement of an SQL or filter text, from the
// lexer's scan position up to its ";" or the end of the text, into tokens.
// The lexer (sql_lexer.h) says what the token kinds are; this is how they are
// recognised, one named step per kind of character met.
//
// Words, numbers and a lone dot stay open until a character ends them, so a
// token is pushed only when the character after it is seen. Quoted and
// bracketed texts are read whole when their opening delimiter is met.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/sql_text/sql_lexer.h"

namespace qbx {

class TQBXSQLParams;

class SQLStatementScanner {
 public:
  // Everything is borrowed for the scan; params may be null. The position
  // is the lexer's, kept between statements so that lines and columns count
  // over the whole text.
  SQLStatementScanner(std::string_view text, SQLScanPosition& position,
                      const TQBXSQLParams* params, std::vector<TToken>& tokens)
      : text_(text), at_(position), params_(params), tokens_(tokens) {}
  SQLStatementScanner(const SQLStatementScanner&) = delete;
  SQLStatementScanner& operator=(const SQLStatementScanner&) = delete;

  // Appends the statement's tokens and leaves the position after its ";".
  // Raises 30059 / 30060 on unbalanced parentheses, 30061 on an unterminated
  // string, 30062 on a bad character in a number, 30358 on a parameter
  // without a value.
  void Scan();

 private:
  enum class OpenKind { kNone, kWord, kNumber, kDot, kQuoted, kBracketed };

  // The steps of Scan, each for one kind of character; each answers whether
  // it took the character at the scan position.
  bool SkipComment(char c);
  bool ExtendOpenToken(char c);
  bool SkipWhiteSpace(char c);
  bool ReadParameter(char c);
  bool ReadDelimitedText(char c);
  bool ReadPunctuation(char c);
  void BeginWordOrNumber(char c);

  // Reads a quoted or bracketed text whose opening delimiter is at the scan
  // position into the open token, which the caller began.
  void ReadDelimited(char closing);
  void BeginOpen(OpenKind kind, bool parameter);
  // Pushes the open token, if any, with its final type.
  void CloseOpen();
  void Push(TTokenType type, std::string text, std::int32_t line, std::int32_t column);
  void Advance(std::size_t count);
  char Peek(std::size_t offset) const {
    return at_.offset + offset < text_.size() ? text_[at_.offset + offset] : '\0';
  }
  void RaiseOnUnbalancedText() const;

  std::string_view text_;
  SQLScanPosition& at_;
  const TQBXSQLParams* params_;  // may be null
  std::vector<TToken>& tokens_;

  // The open token.
  OpenKind open_kind_ = OpenKind::kNone;
  bool open_is_parameter_ = false;
  std::string open_text_;
  std::int32_t open_line_ = 0;
  std::int32_t open_column_ = 0;

  // Parentheses and strings, checked once the statement is read.
  std::int32_t depth_ = 0;
  std::int32_t left_line_ = 0, left_column_ = 0;    // the last "("
  std::int32_t right_line_ = 0, right_column_ = 0;  // the last ")"
  bool unterminated_ = false;
  std::int32_t unterminated_line_ = 0, unterminated_column_ = 0;
};

}  // namespace qbx
