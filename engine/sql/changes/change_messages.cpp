/*
 * Each function formats one kind of error and throws it as an EQBXException, so control never
 * returns to the caller. The parse errors take their code from the caller and their position from
 * a token, while the count mismatch has a fixed code and no position.
 */
#include "engine/sql/changes/change_messages.h"

#include <string>

#include "engine/core/base/exception.h"

namespace qbx {

void RaiseEndAfter(std::int32_t code, const TToken& last) {
  throw EQBXException::CreateFmt(code, "Unexpected end of SQL command found at line %d, column %d",
                                 {last.line, last.column});
}

void RaiseTokenExpected(std::int32_t code, const char* expected, const TToken& found) {
  throw EQBXException::CreateFmt(code, "Token '%s' expected, but '%s' found at line %d, column %d",
                                 {std::string(expected), found.text, found.line, found.column});
}

void RaiseCountMismatch(std::size_t columns, std::size_t values) {
  throw EQBXException::CreateFmt(
      30215, "Column count (%d) does not match value count (%d); nothing was inserted",
      {static_cast<std::int64_t>(columns), static_cast<std::int64_t>(values)});
}

}  // namespace qbx
