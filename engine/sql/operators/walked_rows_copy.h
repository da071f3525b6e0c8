// Copying the rows of a table walk into a result table as they are stored,
// in one pass: each row's fields go into the row written without a value
// made of them and, where their types allow, by a plan settled once rather
// than per field and row. The copy of a table and UNION share it.
//
// Thread safety: used by the statement's thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

class TQBXDatasetRowWalk;
class TQBXDistinctKeys;
class TQBXResultRowWriter;

// Writes the walk's current row into writer as a new row: table field
// fields[i] into field i. Raises as the writer does, the row dropped.
void AppendWalkedRow(const TQBXDatasetRowWalk& walk, const std::vector<std::int32_t>& fields,
                     TQBXResultRowWriter& writer);

// Copies every row walk reads into writer: table field fields[i] of the row
// into field i of the row written. With keys, a row is copied only when its
// key, the table fields key_fields of the row, is new to keys. Fields the
// copy does not read are left unread. Raises as the walk and the writer do.
// REQUIRES: walk has read no row; key_fields among fields; no BLOB field.
void CopyWalkedRows(TQBXDatasetRowWalk& walk, const std::vector<std::int32_t>& fields,
                    TQBXDistinctKeys* keys, const std::vector<std::int32_t>& key_fields,
                    TQBXResultRowWriter& writer);

}  // namespace qbx
