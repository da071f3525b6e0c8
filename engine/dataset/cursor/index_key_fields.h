// The table fields a cursor's reads must fill so that its steps along its
// index can go on from the record read last: the index's key fields.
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

}  // namespace qbx
