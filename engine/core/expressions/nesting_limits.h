// How deep expressions, and the statements inside them, may nest. Parsing,
// evaluating and freeing an expression recurse once per level on the stack
// of the thread that runs the statement: the bounds refuse a statement nested
// without end, written or generated, with a message that says so, before
// the stack or the memory of its parse runs out.
#pragma once

#include <cstdint>

#include "engine/core/base/exception.h"

namespace qbx {

// Parse levels of parentheses, function arguments and subqueries, counted
// together: a parenthesis takes one or two, as a condition and as a value.
inline constexpr std::int32_t kMaxExpressionNesting = 400;
// Levels of an expression tree: a chain of n ORs, or of n products, is n
// levels deep.
inline constexpr std::int32_t kMaxExpressionTreeDepth = 1000;
// Subqueries within subqueries.
inline constexpr std::int32_t kMaxSubQueryNesting = 32;

// One level of the calling thread's nesting while it lives. Raises code
// with message when the level is beyond limit.
class TQBXNestingLevel {
 public:
  TQBXNestingLevel(std::int32_t& depth, std::int32_t limit, std::int32_t code, const char* message)
      : depth_(depth) {
    if (depth_ >= limit) throw EQBXException::Create(code, message);
    ++depth_;
  }
  ~TQBXNestingLevel() { --depth_; }
  TQBXNestingLevel(const TQBXNestingLevel&) = delete;
  TQBXNestingLevel& operator=(const TQBXNestingLevel&) = delete;

 private:
  std::int32_t& depth_;  // the thread's count, borrowed
};

}  // namespace qbx
