// TQBXCursorStateKeeper: what a cursor offers a transaction so that its
// position and record buffer survive a rollback. The local cursor derives
// from it next to TQBXCursor; the transaction finds it with a cross cast, so
// cursors without it are simply left alone.
#pragma once

namespace qbx {

class TQBXCursorStateKeeper {
 public:
  virtual ~TQBXCursorStateKeeper() = default;
  // Keeps a copy of the record buffer and the position (frees an older one).
  virtual void SaveState() = 0;
  // Puts a kept state back and frees it; nothing without one.
  virtual void RestoreState() = 0;
};

}  // namespace qbx
