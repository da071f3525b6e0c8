// One held row's values packed into a single block: a reader of a row
// (a join writing its matches in key order, not in the order the rows were
// read) touches one short run of memory instead of a value object per
// column plus its data elsewhere.
//
// Layout: per value the end of its bytes (the top bit set for NULL), then
// per value its type, then the values' bytes, each starting 8-aligned so
// that numbers read in place, the row's end padded with zeros to 8 bytes.
// A narrow text keeps its bytes up to its terminator only: what follows
// the terminator reads as nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/values/field_types.h"

namespace qbx {

class TQBXVariant;

// A value to pack or one unpacked; data null for NULL.
struct TQBXHeldValue {
  const std::uint8_t* data = nullptr;
  std::int32_t size = 0;
  BaseFieldType type = kBaseNone;
};

namespace held_row {

// The bytes the row of values packs into; sizes a text to its trimmed
// length. Raises EOutOfMemory for a row of 2 GB or more.
std::size_t PackedSize(std::vector<TQBXHeldValue>& values);
// Packs values (measured by PackedSize) into row, PackedSize bytes, 8-aligned.
void Pack(const std::vector<TQBXHeldValue>& values, std::uint8_t* row);
// Value slot of a row of width values packed by Pack. REQUIRES: slot < width.
TQBXHeldValue Unpack(const std::uint8_t* row, std::int32_t width, std::int32_t slot);
// Whether held is a narrow text (CHAR or VARCHAR, not NULL); its length
// then, up to its terminator, which Pack left as its last byte if any.
bool NarrowTextLength(const TQBXHeldValue& held, std::size_t& length);
// The length of a narrow text stored in size bytes: up to its terminator
// when that is the last byte.
std::size_t NarrowTextLength(const std::uint8_t* data, std::size_t size);
// The bytes readable from a present value's data: its size rounded up to
// 8, the rest zeros or the next value's (a whole word loads in one go).
std::size_t ReadableBytes(const TQBXHeldValue& held);
// The value as held, borrowing its bytes (NULL: no data).
TQBXHeldValue Of(const TQBXVariant& value);
// into becomes value, member by member. For a value just returned: the
// copy the compiler makes of the thirteen bytes in use loads two
// overlapping words, and the second cannot take its bytes from the stores
// of the returned value, a stall for every value copied so.
inline void Store(const TQBXHeldValue& value, TQBXHeldValue& into) {
  into.data = value.data;
  into.size = value.size;
  into.type = value.type;
}
// value becomes held (NULL of its type without data), borrowing its bytes
// or with copy_data a copy of them.
void Assign(const TQBXHeldValue& held, TQBXVariant& value, bool copy_data);
// Three-way comparison (< 0, 0, > 0) of two held values as TQBXVariant::
// Compare compares the values they hold: NULL lowest and equal to NULL,
// texts by the collation, numbers of two types by value. Raises as that
// comparison does (30044 no common type, 30047 a type without an order).
int Compare(const TQBXHeldValue& a, const TQBXHeldValue& b, bool case_insensitive);

}  // namespace held_row
}  // namespace qbx
