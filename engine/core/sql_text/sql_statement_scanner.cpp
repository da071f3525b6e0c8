// Recognising the tokens of one statement.
#include "engine/core/sql_text/sql_statement_scanner.h"

#include "engine/core/base/exception.h"
#include "engine/core/sql_text/sql_params.h"

namespace qbx {

namespace {

// Splits one statement into tokens, moving the shared scan position as it goes. Scan offers each
// character first to the comment step and then to the open token; if that token cannot take it,
// the token is closed and the same character goes to the other steps in turn. Words, numbers and
// dots grow one character per loop pass, while delimited texts are read in one go. CloseOpen
// decides the final token type and looks up parameter values. Parentheses and unterminated strings
// are noted along the way and raised once the statement has been read.
bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsQuote(char c) { return c == '\'' || c == '"' || c == '`'; }
bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Characters that end any open word or number.
bool EndsEveryToken(char c) {
  // Dot, plus and minus are missing here because a number may contain them; ExtendOpenToken
  // decides on them by the kind of the open token.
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
  // Quotes and "[" are allowed, since they open a delimited name as in :"my name". A second colon
  // is not, so "::" gives two plain colon tokens.
  return IsWhiteSpace(c) || c == ';' || c == '+' || c == '-' || c == '.' || EndsEveryToken(c);
}

}  // namespace

void SQLStatementScanner::Scan() {
  while (at_.offset < text_.size()) {
    const char c = text_[at_.offset];
    // Quoted texts and comments are consumed whole by their steps, so a ";" seen here really ends
    // the statement.
    if (c == ';') {
      Advance(1);
      break;
    }
    if (SkipComment(c)) continue;
    if (open_kind_ != OpenKind::kNone) {
      if (ExtendOpenToken(c)) continue;
      // The character that closed the token has not been consumed and still has to pass through
      // the steps below.
      CloseOpen();
    }
    // ReadParameter must come before ReadPunctuation, which would otherwise take the colon of
    // :name as an operator.
    if (SkipWhiteSpace(c) || ReadParameter(c) || ReadDelimitedText(c) || ReadPunctuation(c)) {
      continue;
    }
    BeginWordOrNumber(c);
  }
  CloseOpen();
  RaiseOnUnbalancedText();
}

bool SQLStatementScanner::SkipComment(char c) {
  if (c == '-' && Peek(1) == '-') {
    while (at_.offset < text_.size() && text_[at_.offset] != '\n') Advance(1);
    // Takes the line feed as well; at the end of the text Advance does nothing.
    Advance(1);
    return true;
  }
  if (c == '/' && Peek(1) == '*') {
    Advance(2);
    while (at_.offset < text_.size() && !(text_[at_.offset] == '*' && Peek(1) == '/')) Advance(1);
    Advance(2);
    return true;
  }
  return false;
}

bool SQLStatementScanner::ExtendOpenToken(char c) {
  bool ends = IsWhiteSpace(c) || EndsEveryToken(c);
  if (!ends) {
    switch (open_kind_) {
      case OpenKind::kDot:
        // A digit turns the dot into a number, so .5 is one token, while in t.id the dot stands
        // alone.
        ends = !IsDigit(c);
        break;
      case OpenKind::kNumber:
        // A sign belongs to the number only right after its exponent mark.
        if (c == '+' || c == '-') {
          const char before = open_text_.empty() ? '\0' : open_text_.back();
          // 1e-5 stays one number, but 1-5 gives the three tokens 1, - and 5.
          ends = before != 'e' && before != 'E';
        }
        break;
      default:  // a word
        ends = c == '.' || c == '+' || c == '-';
        break;
    }
  }
  if (ends) return false;
  if (open_kind_ == OpenKind::kDot) open_kind_ = OpenKind::kNumber;
  // A letter straight after a number is an error, not a new word: 12a raises 30062 for "a".
  if (open_kind_ == OpenKind::kNumber && !IsDigit(c) && c != '.' && c != 'e' && c != 'E' &&
      c != '+' && c != '-') {
    std::size_t length = 1;
    // Collects the remaining bytes of a UTF-8 character so that the message shows it whole.
    while (at_.offset + length < text_.size() && IsUtf8Continuation(text_[at_.offset + length])) {
      ++length;
    }
    throw EQBXException::CreateFmt(
        30062, "Invalid numeric symbol '%s' at line %d, column %d",
        {std::string(text_.substr(at_.offset, length)), at_.line, at_.column});
  }
  open_text_.push_back(c);
  Advance(1);
  return true;
}

bool SQLStatementScanner::SkipWhiteSpace(char c) {
  if (!IsWhiteSpace(c)) return false;
  Advance(1);
  return true;
}

bool SQLStatementScanner::ReadParameter(char c) {
  if (c != ':' || at_.offset + 1 >= text_.size() || CannotStartName(Peek(1))) return false;
  const char first = Peek(1);
  if (IsQuote(first) || first == '[') {
    // The token is begun at the colon, so its line and column point there and not at the quote.
    BeginOpen(first == '[' ? OpenKind::kBracketed : OpenKind::kQuoted, true);
    Advance(1);
    ReadDelimited(first == '[' ? ']' : first);
  } else {
    // A parameter name is a word even when it starts with a digit.
    BeginOpen(OpenKind::kWord, true);
    // Only the colon is consumed; ExtendOpenToken adds the name on the next passes of Scan.
    Advance(1);
  }
  return true;
}

bool SQLStatementScanner::ReadDelimitedText(char c) {
  if (!IsQuote(c) && c != '[') return false;
  BeginOpen(c == '[' ? OpenKind::kBracketed : OpenKind::kQuoted, false);
  ReadDelimited(c == '[' ? ']' : c);
  return true;
}

bool SQLStatementScanner::ReadPunctuation(char c) {
  const std::int32_t line = at_.line;
  const std::int32_t column = at_.column;
  switch (c) {
    case '(':
      ++depth_;
      // Each "(" overwrites the last position, so for "((a)" error 30059 names column 2.
      left_line_ = line;
      left_column_ = column;
      Push(tktLeftParenthesis, "(", line, column);
      Advance(1);
      return true;
    case ')':
      --depth_;
      right_line_ = line;
      right_column_ = column;
      Push(tktRightParenthesis, ")", line, column);
      Advance(1);
      return true;
    case ',':
      Push(tktComma, ",", line, column);
      Advance(1);
      return true;
    case '.':
      // Held open because a digit may follow and make it a number.
      BeginOpen(OpenKind::kDot, false);
      open_text_.push_back(c);
      Advance(1);
      return true;
    case '-':
    case '+':
    case '*':
    case '/':
    case '=':
    case ':':
      Push(tktString, std::string(1, c), line, column);
      Advance(1);
      return true;
    case '|':
    case '<':
    case '>': {
      const char next = Peek(1);
      // Pairs are ||, <=, <> and >=; "=<" comes out as two tokens.
      const bool pair = (c == '|' && next == '|') || (c == '<' && (next == '=' || next == '>')) ||
                        (c == '>' && next == '=');
      std::string text(1, c);
      if (pair) text.push_back(next);
      const std::size_t length = text.size();
      Push(tktString, std::move(text), line, column);
      Advance(length);
      return true;
    }
    default:
      return false;
  }
}

void SQLStatementScanner::BeginWordOrNumber(char c) {
  BeginOpen(IsDigit(c) ? OpenKind::kNumber : OpenKind::kWord, false);
  open_text_.push_back(c);
  Advance(1);
}

void SQLStatementScanner::ReadDelimited(char closing) {
  const std::int32_t delimiter_line = at_.line;
  const std::int32_t delimiter_column = at_.column;
  Advance(1);
  while (at_.offset < text_.size()) {
    const char c = text_[at_.offset];
    if (c == closing) {
      // A doubled closing delimiter stands for one.
      if (Peek(1) == closing) {
        open_text_.push_back(closing);
        Advance(2);
        continue;
      }
      Advance(1);
      CloseOpen();
      return;
    }
    open_text_.push_back(c);
    Advance(1);
  }
  // Only noted here; RaiseOnUnbalancedText raises it later, after the parenthesis checks.
  unterminated_ = true;
  unterminated_line_ = delimiter_line;
  unterminated_column_ = delimiter_column;
  CloseOpen();
}

void SQLStatementScanner::BeginOpen(OpenKind kind, bool parameter) {
  open_kind_ = kind;
  open_is_parameter_ = parameter;
  open_text_.clear();
  open_line_ = at_.line;
  open_column_ = at_.column;
}

void SQLStatementScanner::CloseOpen() {
  if (open_kind_ == OpenKind::kNone) return;
  TToken token;
  token.line = open_line_;
  token.column = open_column_;
  token.text = std::move(open_text_);
  // A moved-from string has unspecified content, so it is emptied explicitly.
  open_text_.clear();
  const OpenKind kind = open_kind_;
  open_kind_ = OpenKind::kNone;
  if (open_is_parameter_) {
    // Tested before the kind, so a quoted or bracketed name after a colon is still a parameter.
    token.type = tktParameter;
    if (params_ != nullptr) token.value = FindParamValueCopy(*params_, token.text);
    if (!token.value) {
      throw EQBXException::CreateFmt(30358, "Value for parameter '%s' not found", {token.text});
    }
  } else if (kind == OpenKind::kNumber) {
    // The text alone decides: 12 is tktInt, 1.5 and 1e3 are tktFloat.
    token.type = token.text.find_first_of(".eE") == std::string::npos ? tktInt : tktFloat;
  } else if (kind == OpenKind::kDot) {
    token.type = tktDot;
  } else if (kind == OpenKind::kQuoted) {
    token.type = tktQuotedString;
  } else if (kind == OpenKind::kBracketed) {
    token.type = tktBracketedString;
  } else {
    // Only bare words are looked up, so a quoted or bracketed keyword keeps its own token type.
    token.keyword_id = FindSQLKeyword(token.text);
    token.type = token.keyword_id == kNoKeyword ? tktString : tktReservedWord;
  }
  tokens_.push_back(std::move(token));
}

void SQLStatementScanner::Push(TTokenType type, std::string text, std::int32_t line,
                               std::int32_t column) {
  TToken token;
  token.type = type;
  token.text = std::move(text);
  token.line = line;
  token.column = column;
  tokens_.push_back(std::move(token));
}

void SQLStatementScanner::Advance(std::size_t count) {
  for (std::size_t i = 0; i < count && at_.offset < text_.size(); ++i, ++at_.offset) {
    const char c = text_[at_.offset];
    if (c == '\n') {
      ++at_.line;
      // Columns count characters, not bytes: a two-byte UTF-8 letter adds one, a carriage return
      // none.
      at_.column = 1;
    } else if (c != '\r' && !IsUtf8Continuation(c)) {
      ++at_.column;
    }
  }
}

void SQLStatementScanner::RaiseOnUnbalancedText() const {
  // Parentheses come first: ('a) raises 30059, because the unterminated string swallowed the ")".
  if (depth_ > 0) {
    throw EQBXException::CreateFmt(30059, "Missing symbol ')' at line %d, column %d",
                                   {left_line_, left_column_});
  }
  if (depth_ < 0) {
    throw EQBXException::CreateFmt(30060, "Unexpected symbol ')' found at line %d, column %d",
                                   {right_line_, right_column_});
  }
  if (unterminated_) {
    throw EQBXException::CreateFmt(30061, "Unterminated string at line %d, column %d",
                                   {unterminated_line_, unterminated_column_});
  }
}

}  // namespace qbx
