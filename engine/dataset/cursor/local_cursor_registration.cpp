/*
 * Supplies the process-wide factory that makes cursors, handing out each new local cursor as a
 * unique_ptr its caller owns.
 */
#include "engine/dataset/cursor/local_cursor_registration.h"

#include "engine/dataset/cursor/local_cursor.h"

namespace qbx {

std::unique_ptr<TQBXCursor> TQBXLocalCursorMaker::NewLocalCursor() {
  return std::make_unique<TQBXLocalCursor>();
}

void RegisterLocalCursors() {
  static TQBXLocalCursorMaker maker;  // lives until the process ends
  RegisterLocalCursorFactory(&maker);
}

}  // namespace qbx
