#include "tools/tvn_sql/statement_splitter.h"

#include <cstddef>
#include <cstdint>

#include "engine/core/sql_text/sql_lexer.h"

namespace tvn_sql {

namespace {

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Walks the text counting lines and columns as the lexer does (a column per
// character; CR and continuation bytes take none), to find where a token
// the lexer placed by line and column starts.
class TextPlaces {
 public:
  explicit TextPlaces(const std::string& text) : text_(text) {}

  // Byte offset of the character at line and column; REQUIRES: places are
  // asked for in text order.
  std::size_t OffsetOf(std::int32_t line, std::int32_t column) {
    while (offset_ < text_.size() && (line_ < line || (line_ == line && column_ < column))) {
      const char c = text_[offset_++];
      if (c == '\n') {
        ++line_;
        column_ = 1;
      } else if (c != '\r' && !IsUtf8Continuation(c)) {
        ++column_;
      }
    }
    // A character's continuation bytes belong to it, not to the next one.
    while (offset_ < text_.size() && IsUtf8Continuation(text_[offset_])) ++offset_;
    return offset_;
  }

 private:
  const std::string& text_;
  std::size_t offset_ = 0;
  std::int32_t line_ = 1;
  std::int32_t column_ = 1;
};

}  // namespace

std::vector<std::string> SplitStatements(const std::string& text) {
  std::vector<std::size_t> starts;  // offset of each statement's first token
  TextPlaces places(text);
  qbx::TQBXLexer lexer(text, nullptr);
  while (lexer.NextStatement()) {
    const qbx::TToken& first = lexer.Tokens().front();
    starts.push_back(places.OffsetOf(first.line, first.column));
  }
  std::vector<std::string> statements;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    statements.push_back(text.substr(starts[i], end - starts[i]));
  }
  return statements;
}

}  // namespace tvn_sql
