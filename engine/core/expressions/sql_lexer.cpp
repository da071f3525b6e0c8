// Tokenizer of SQL and filter texts.
#include "engine/core/expressions/sql_lexer.h"

#include "engine/core/base/exception.h"
#include "engine/core/expressions/sql_params.h"

namespace qbx {

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsQuote(char c) { return c == '\'' || c == '"' || c == '`'; }
// In UTF-8 the second and later bytes of a character have the bit form 10xxxxxx, so the mask
// leaves 0x80 for them. The column count skips these bytes.
bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Characters that end any open word or number.
bool EndsEveryToken(char c) {
  // A dot and the signs are missing here because a number may contain them, as in 1.5 or 1e-3. The
  // scan decides about them by the kind of the open token.
  switch (c) {
    case '>': case '<': case '=': case '(': case ')': case ',': case '/': case '*': case ':':
    case '|':
      return true;
    default:
      return false;
  }
}

// Characters that cannot be the first character of a parameter name.
bool CannotStartName(char c) {
  // Quotes and "[" are not refused, so a parameter name may be delimited, as in :"a b". A colon
  // before a refused character becomes a plain ":" token.
  return IsWhiteSpace(c) || c == ';' || c == '+' || c == '-' || c == '.' || EndsEveryToken(c);
}

// A word, a number or a dot can stay open from one pass of the scan loop to the next. Quoted and
// bracketed texts are read to their end within one pass.
enum class OpenKind { kNone, kWord, kNumber, kDot, kQuoted, kBracketed };

// Enough for a simple filter. The list stays below the size at which the
// allocator first sweeps its small free chunks together, which a lexer made
// for each filter would otherwise pay on every parse.
constexpr std::size_t kTokensReserved = 12;

}  // namespace

bool IsTokenKeyword(const TToken& token, std::uint16_t id) {
  if (token.type != tktReservedWord) return false;
  // kNoKeyword works as a wildcard that matches any reserved word. A quoted "select" has already
  // failed the type test above.
  return id == kNoKeyword || token.keyword_id == id;
}

TQBXLexer::TQBXLexer(std::string text, const TQBXSQLParams* params)
    : text_(std::move(text)), params_(params) {}

bool TQBXLexer::NextStatement() {
  tokens_.clear();
  token_position_ = 0;
  // An empty statement is passed over, so that one stray ";" or a comment
  // between two ";" does not silently drop the rest of a script.
  while (scan_position_ < text_.size()) {
    // Each call consumes at least one character or throws, so this loop comes to an end.
    // Statements without tokens do not count in statement_index_.
    if (TokenizeStatement()) {
      ++statement_index_;
      return true;
    }
  }
  return false;
}

bool TQBXLexer::GetCurrentToken(TToken& token) const {
  if (token_position_ >= 0 && token_position_ < TokenCount()) {
    token = tokens_[static_cast<std::size_t>(token_position_)];
    return true;
  }
  // Only the type is reset here; the other fields of the caller's token keep their old content.
  token.type = tktNone;
  return false;
}

bool TQBXLexer::PeekNextToken(TToken& token) const {
  // Computed in 64 bits, because the position may already be INT32_MAX.
  const std::int64_t next = static_cast<std::int64_t>(token_position_) + 1;
  if (next >= 0 && next < TokenCount()) {
    token = tokens_[static_cast<std::size_t>(next)];
    return true;
  }
  token.type = tktNone;
  return false;
}

bool TQBXLexer::GetNextToken(TToken& token) {
  const bool found = PeekNextToken(token);
  // The position moves on even when no token follows, so GetCurrentToken then reports tktNone too.
  // A new statement starts at position 0: its first token comes from GetCurrentToken, and
  // GetNextToken gives the second.
  if (token_position_ < INT32_MAX) ++token_position_;
  return found;
}

bool TQBXLexer::SetTokenPosition(std::int32_t position, TToken& token) {
  // The position is stored unchecked. One outside the list, negative included, gives tktNone and
  // false.
  token_position_ = position;
  return GetCurrentToken(token);
}

bool TQBXLexer::TokenizeStatement() {
  tokens_.clear();
  token_position_ = 0;
  // A filter or a short statement fits without growing the list token by
  // token; the capacity stays for the statements after it.
  tokens_.reserve(kTokensReserved);

  const std::size_t size = text_.size();
  // A reference to the member: wherever this scan stops, the next statement begins. line_ and
  // column_ carry on in the same way, so positions refer to the whole text.
  std::size_t& pos = scan_position_;

  // The token being read; words, numbers and a lone dot stay open until a
  // character ends them.
  OpenKind open_kind = OpenKind::kNone;
  bool open_is_parameter = false;
  std::string open_text;
  std::int32_t open_line = 0;
  std::int32_t open_column = 0;

  std::int32_t depth = 0;
  std::int32_t left_line = 0, left_column = 0;    // the last "("
  std::int32_t right_line = 0, right_column = 0;  // the last ")"
  bool unterminated = false;
  std::int32_t unterminated_line = 0, unterminated_column = 0;

  // Moves pos, line_ and column_ together; stepping pos directly would put later error positions
  // out. It stops at the end of the text, so a count that reaches past it does no harm.
  auto advance = [&](std::size_t count) {
    for (std::size_t i = 0; i < count && pos < size; ++i, ++pos) {
      const char c = text_[pos];
      if (c == '\n') {
        ++line_;
        column_ = 1;
      } else if (c != '\r' && !IsUtf8Continuation(c)) {
        ++column_;
      }
    }
  };
  auto peek = [&](std::size_t offset) -> char {
    // The '\0' past the end equals none of the characters the scan compares it with, which spares
    // most callers a bounds check.
    return pos + offset < size ? text_[pos + offset] : '\0';
  };
  auto push = [&](TTokenType type, std::string text, std::int32_t line, std::int32_t column) {
    TToken token;
    token.type = type;
    token.text = std::move(text);
    token.line = line;
    token.column = column;
    tokens_.push_back(std::move(token));
  };
  auto begin_open = [&](OpenKind kind, bool parameter) {
    open_kind = kind;
    open_is_parameter = parameter;
    open_text.clear();
    // Taken before the caller consumes anything, so the token carries the position of its first
    // character, which is the colon for a parameter.
    open_line = line_;
    open_column = column_;
  };
  auto close_open = [&]() {
    if (open_kind == OpenKind::kNone) return;
    TToken token;
    token.line = open_line;
    token.column = open_column;
    token.text = std::move(open_text);
    open_text.clear();
    const OpenKind kind = open_kind;
    open_kind = OpenKind::kNone;
    // Tested before the kind, so a parameter whose name is also a keyword remains a parameter.
    if (open_is_parameter) {
      token.type = tktParameter;
      if (params_ != nullptr) token.value = FindParamValueCopy(*params_, token.text);
      // Values are bound while tokenizing, so a missing one stops the statement here. A lexer made
      // without a parameter list fails in the same way.
      if (!token.value) {
        throw EQBXException::CreateFmt(30358, "Value for parameter '%s' not found",
                                       {token.text});
      }
    } else if (kind == OpenKind::kNumber) {
      // 12 gives tktInt, while 1.5 and 1e3 give tktFloat. The size of the number is not checked
      // here.
      token.type = token.text.find_first_of(".eE") == std::string::npos ? tktInt : tktFloat;
    } else if (kind == OpenKind::kDot) {
      token.type = tktDot;
    } else if (kind == OpenKind::kQuoted) {
      token.type = tktQuotedString;
    } else if (kind == OpenKind::kBracketed) {
      token.type = tktBracketedString;
    } else {
      // Undelimited words alone reach this lookup, so [order] can name a column although the bare
      // word may be reserved.
      token.keyword_id = FindSQLKeyword(token.text);
      token.type = token.keyword_id == kNoKeyword ? tktString : tktReservedWord;
    }
    tokens_.push_back(std::move(token));
  };
  // Reads a quoted or bracketed text whose opening delimiter is at pos; the
  // token was begun by the caller (at the colon for a parameter).
  auto read_delimited = [&](char closing) {
    // Kept apart from open_line and open_column, which point at the colon when a parameter is
    // read.
    const std::int32_t delimiter_line = line_;
    const std::int32_t delimiter_column = column_;
    advance(1);
    while (pos < size) {
      const char c = text_[pos];
      if (c == closing) {
        // A doubled closing delimiter stands for one character: 'it''s' gives it's, and [a]]b]
        // gives a]b.
        if (peek(1) == closing) {
          open_text.push_back(closing);
          advance(2);
          continue;
        }
        advance(1);
        close_open();
        return;
      }
      // A ";" or "--" inside the delimiters is copied as text, since this inner loop never returns
      // to the tests of the main loop.
      open_text.push_back(c);
      advance(1);
    }
    unterminated = true;
    unterminated_line = delimiter_line;
    unterminated_column = delimiter_column;
    close_open();
  };

  while (pos < size) {
    const char c = text_[pos];
    if (c == ';') {
      advance(1);
      break;
    }
    // Comments are recognized before operators; otherwise "--" would come out as two minus tokens.
    if (c == '-' && peek(1) == '-') {
      while (pos < size && text_[pos] != '\n') advance(1);
      advance(1);
      continue;
    }
    if (c == '/' && peek(1) == '*') {
      advance(2);
      while (pos < size && !(text_[pos] == '*' && peek(1) == '/')) advance(1);
      advance(2);
      continue;
    }

    if (open_kind != OpenKind::kNone) {
      bool ends = IsWhiteSpace(c) || EndsEveryToken(c);
      if (!ends) {
        switch (open_kind) {
          case OpenKind::kDot:
            // A digit after the dot turns it into a number, as in .5; anything else leaves a
            // separate dot, as in t.id.
            ends = !IsDigit(c);
            break;
          case OpenKind::kNumber:
            if (c == '+' || c == '-') {
              const char before = open_text.empty() ? '\0' : open_text.back();
              // A sign belongs to the number only right after the exponent letter: 1e-3 is one
              // token, 1-3 is three.
              ends = before != 'e' && before != 'E';
            }
            break;
          default:  // a word
            ends = c == '.' || c == '+' || c == '-';
            break;
        }
      }
      if (!ends) {
        if (open_kind == OpenKind::kDot) open_kind = OpenKind::kNumber;
        if (open_kind == OpenKind::kNumber && !IsDigit(c) && c != '.' && c != 'e' && c != 'E' &&
            c != '+' && c != '-') {
          // Collects the whole UTF-8 character, so that the message does not quote half of one.
          std::size_t length = 1;
          while (pos + length < size && IsUtf8Continuation(text_[pos + length])) ++length;
          throw EQBXException::CreateFmt(30062, "Invalid numeric symbol '%s' at line %d, column %d",
                                         {text_.substr(pos, length), line_, column_});
        }
        open_text.push_back(c);
        advance(1);
        continue;
      }
      // The character that ended the token is not consumed; it goes on below and may start the
      // next one.
      close_open();
    }

    if (IsWhiteSpace(c)) {
      advance(1);
      continue;
    }

    const std::int32_t line = line_;
    const std::int32_t column = column_;
    // The bounds test is needed here: the '\0' that peek returns past the end would pass as the
    // start of a name.
    if (c == ':' && pos + 1 < size && !CannotStartName(peek(1))) {
      const char first = peek(1);
      if (IsQuote(first) || first == '[') {
        begin_open(first == '[' ? OpenKind::kBracketed : OpenKind::kQuoted, true);
        advance(1);
        read_delimited(first == '[' ? ']' : first);
      } else {
        // A parameter name is a word even when it starts with a digit.
        begin_open(OpenKind::kWord, true);
        advance(1);
      }
      continue;
    }
    if (IsQuote(c) || c == '[') {
      begin_open(c == '[' ? OpenKind::kBracketed : OpenKind::kQuoted, false);
      read_delimited(c == '[' ? ']' : c);
      continue;
    }
    switch (c) {
      case '(':
        ++depth;
        left_line = line;
        left_column = column;
        push(tktLeftParenthesis, "(", line, column);
        advance(1);
        continue;
      case ')':
        --depth;
        right_line = line;
        right_column = column;
        push(tktRightParenthesis, ")", line, column);
        advance(1);
        continue;
      case ',':
        push(tktComma, ",", line, column);
        advance(1);
        continue;
      case '.':
        begin_open(OpenKind::kDot, false);
        open_text.push_back(c);
        advance(1);
        continue;
      case '-':
      case '+':
      case '*':
      case '/':
      case '=':
      case ':':
        push(tktString, std::string(1, c), line, column);
        advance(1);
        continue;
      case '|':
      case '<':
      case '>': {
        const char next = peek(1);
        // Joins ||, <=, <> and >= into one token. "=>" is not among them and gives "=" and then
        // ">".
        const bool pair = (c == '|' && next == '|') || (c == '<' && (next == '=' || next == '>')) ||
                          (c == '>' && next == '=');
        std::string text(1, c);
        if (pair) text.push_back(next);
        push(tktString, text, line, column);
        advance(text.size());
        continue;
      }
      default:
        break;
    }
    begin_open(IsDigit(c) ? OpenKind::kNumber : OpenKind::kWord, false);
    open_text.push_back(c);
    advance(1);
  }

  // A word, number or dot that ran up to the ";" or the end of the text is still open here.
  close_open();
  // The position is that of the last "(" read, not of the unmatched one: "((a)" reports column 2.
  if (depth > 0) {
    throw EQBXException::CreateFmt(30059, "Missing symbol ')' at line %d, column %d",
                                   {left_line, left_column});
  }
  if (depth < 0) {
    throw EQBXException::CreateFmt(30060, "Unexpected symbol ')' found at line %d, column %d",
                                   {right_line, right_column});
  }
  // Reported after the parentheses, so ('abc raises the missing ")" and not the unterminated
  // string.
  if (unterminated) {
    throw EQBXException::CreateFmt(30061, "Unterminated string at line %d, column %d",
                                   {unterminated_line, unterminated_column});
  }
  return !tokens_.empty();
}

}  // namespace qbx
