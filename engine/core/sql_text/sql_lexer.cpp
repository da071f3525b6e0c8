// Tokenizer of SQL and filter texts.
#include "engine/core/sql_text/sql_lexer.h"

#include "engine/core/sql_text/sql_statement_scanner.h"

namespace qbx {

namespace {

// Enough for a simple filter. The list stays below the size at which the
// allocator first sweeps its small free chunks together, which a lexer made
// for each filter would otherwise pay on every parse.
constexpr std::size_t kTokensReserved = 12;

}  // namespace

bool IsTokenKeyword(const TToken& token, std::uint16_t id) {
  if (token.type != tktReservedWord) return false;
  return id == kNoKeyword || token.keyword_id == id;
}

TQBXLexer::TQBXLexer(std::string text, const TQBXSQLParams* params)
    : text_(std::move(text)), params_(params) {}

bool TQBXLexer::NextStatement() {
  tokens_.clear();
  token_position_ = 0;
  // An empty statement is passed over, so that one stray ";" or a comment
  // between two ";" does not silently drop the rest of a script.
  while (scan_position_.offset < text_.size()) {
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
  token.type = tktNone;
  return false;
}

bool TQBXLexer::PeekNextToken(TToken& token) const {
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
  if (token_position_ < INT32_MAX) ++token_position_;
  return found;
}

bool TQBXLexer::SetTokenPosition(std::int32_t position, TToken& token) {
  token_position_ = position;
  return GetCurrentToken(token);
}

bool TQBXLexer::TokenizeStatement() {
  tokens_.clear();
  token_position_ = 0;
  // A filter or a short statement fits without growing the list token by
  // token; the capacity stays for the statements after it.
  tokens_.reserve(kTokensReserved);
  SQLStatementScanner(text_, scan_position_, params_, tokens_).Scan();
  return !tokens_.empty();
}

}  // namespace qbx
