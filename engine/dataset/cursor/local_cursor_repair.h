// Repair of a damaged file table: every record that can still be read is
// copied into a new table, which then takes the old table's place. Record
// errors are collected in the log text and the copy goes on.
#pragma once

#include <cstdint>
#include <string>

namespace qbx {

class TQBXLocalCursor;

// Copies the records of source (open, field lists made) into target (open,
// same fields): a forward pass, and after a failure a backward pass from
// the end up to the record where the forward pass failed. A BLOB value that
// cannot be read is stored empty and named in the log. Afterwards every
// autoincrement field that is not cycled continues from the largest value
// copied (smallest for a negative increment). Only that last step raises.
void CopyRecordsForRepair(TQBXLocalCursor& source, TQBXLocalCursor& target, std::string& log);

}  // namespace qbx
