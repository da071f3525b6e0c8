// The record a cursor shows after its current record is deleted: the next
// record it sees, else the prior one. The storage engines look it up before
// the delete, while the current record can still be read.
#pragma once

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/record_id.h"

namespace qbx {

class TQBXCursor;
class TQBXTableData;

struct TQBXRecordNeighbour {
  bool found = false;
  TQBXRecordID position;
  QBXMemPtr record;  // its data, record-size bytes
};

// Reads the neighbour into a buffer of its own; the cursor's position and
// record buffer are as they were afterwards, also when the read fails.
TQBXRecordNeighbour FindRecordNeighbour(TQBXTableData& table, TQBXCursor& cursor);

// After the delete: puts the cursor on the neighbour found, or at BOF when
// there was none.
void MoveToRecordNeighbour(const TQBXTableData& table, TQBXCursor& cursor,
                           const TQBXRecordNeighbour& neighbour);

}  // namespace qbx
