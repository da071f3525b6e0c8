// The bytes a key of held values is told apart by in a byte-keyed table
// (TQBXExactKeyIndex): equal bytes always mean keys whose values compare
// equal, so a key whose bytes were met before needs no comparison of
// values at all. Unequal bytes settle nothing (texts equal to the
// collation, 0 and -0, numbers of two types): those keys are compared as
// values by whoever holds them.
//
// Per value, one tag byte, then:
//   tag 0  NULL            nothing more
//   tag 1  integer         8 bytes, the value of any integer type as 64 bits
//   tag 2  narrow text     8 bytes of length, then the text up to its terminator
//   tag 3  other value     1 byte of type, 4 bytes of size, the value's bytes
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "engine/sql/operators/held_row.h"

namespace qbx {

// Into bytes (cleared first), the exact bytes of key. False when a value's
// bytes do not settle its equality (a wide text, a large object, binary
// bytes, a NaN, a type without an order); bytes are then of no use.
bool ExactKeyBytes(std::span<const TQBXHeldValue> key, std::string& bytes);

}  // namespace qbx
