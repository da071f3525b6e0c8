// String literals of the SQL and filter syntax.
#include "engine/core/sql_text/sql_quoting.h"

namespace qbx {

std::string QuoteSQLString(std::string_view text) {
  std::string literal;
  literal.reserve(text.size() + 2);
  literal.push_back('\'');
  for (char c : text) {
    if (c == '\'') literal.push_back('\'');
    literal.push_back(c);
  }
  literal.push_back('\'');
  return literal;
}

}  // namespace qbx
