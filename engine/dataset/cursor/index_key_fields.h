// The table fields a cursor's reads must fill so that its steps along its
// index can go on from the record read last: the index's key fields, and
// with them the fields the cursor was told to read.
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

class TQBXCursor;

// Marks (sets to 1) in marks, by table field number, the key fields of the
// cursor's current index; nothing without an index. false when the index
// or one of its fields cannot be found among the cursor's definitions, or
// lies outside marks: the caller then reads whole records.
bool MarkIndexKeyFields(const TQBXCursor& cursor, std::vector<std::uint8_t>& marks);

// marks with the key fields of the cursor's index marked too; empty when
// that marks every field, or the index cannot be told (whole records).
std::vector<std::uint8_t> WithIndexKeyFields(const TQBXCursor& cursor,
                                             std::vector<std::uint8_t> marks);
// A mark by table field number for each field the cursor's FieldsToRead
// names, shown by its projection or not, and each key field of its index;
// empty when that is every field, or the index cannot be told (whole
// records).
std::vector<std::uint8_t> FieldsToReadWithIndexKey(const TQBXCursor& cursor);

}  // namespace qbx
