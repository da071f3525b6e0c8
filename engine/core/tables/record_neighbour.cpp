// The neighbour a cursor moves to after its record is deleted.
#include "engine/core/tables/record_neighbour.h"

#include <algorithm>
#include <cstring>

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/record_manager.h"
#include "engine/core/tables/table_data.h"

namespace qbx {

// Reads the record after the cursor's current one, or else the one before it, into a separate
// buffer, and later moves the cursor there. The first function must run while the current record
// is still readable and the second after the delete; the struct carries the result between them.
TQBXRecordNeighbour FindRecordNeighbour(TQBXTableData& table, TQBXCursor& cursor) {
  TQBXRecordNeighbour neighbour;
  const std::int32_t size = std::max(cursor.RecordBufferSize, table.CalcRecordSize());
  neighbour.record = MakeQBXMem(static_cast<std::size_t>(size), true);
  const TQBXCursorPosition saved = cursor.Position();
  std::uint8_t* own_buffer = cursor.RecordBuffer;
  cursor.RecordBuffer = neighbour.record.get();
  try {
    neighbour.found = table.GetRecord(cursor, kGetNext) == kGetRecordOk;
    if (!neighbour.found) {
      // The failed read may have moved the cursor, and the prior record must be sought from the
      // original one.
      cursor.RestorePosition(saved);
      neighbour.found = table.GetRecord(cursor, kGetPrior) == kGetRecordOk;
    }
    // Taken before the cursor is put back; it means something only when found is true.
    neighbour.position = cursor.RecordID;
  } catch (...) {
    cursor.RecordBuffer = own_buffer;
    cursor.RestorePosition(saved);
    throw;
  }
  cursor.RecordBuffer = own_buffer;
  cursor.RestorePosition(saved);
  return neighbour;
}

void MoveToRecordNeighbour(const TQBXTableData& table, TQBXCursor& cursor,
                           const TQBXRecordNeighbour& neighbour) {
  if (!neighbour.found) {
    cursor.SetBOF();
    return;
  }
  if (cursor.RecordBuffer != nullptr) {
    std::memcpy(cursor.RecordBuffer, neighbour.record.get(),
                static_cast<std::size_t>(table.CalcRecordSize()));
  }
  cursor.RecordID = neighbour.position;
  cursor.AtBOF = false;
  cursor.AtEOF = false;
}

}  // namespace qbx
