// The table object reaches the other table of a constraint through a local
// cursor. The local cursor belongs to the dataset layer above the engine
// core, so that layer registers a factory here when the engine starts.
//
// Thread safety: registration happens once at start-up, before any table is
// used; NewLocalCursor may then be called from any thread.
#pragma once

#include <memory>

namespace qbx {

class TQBXCursor;

class TQBXLocalCursorFactory {
 public:
  virtual ~TQBXLocalCursorFactory() = default;
  // A new closed cursor with every field cleared, ready for the caller to
  // set its session, table name and flags and open it.
  virtual std::unique_ptr<TQBXCursor> NewLocalCursor() = 0;
};

// Borrowed: the factory must outlive every table operation; null unregisters.
void RegisterLocalCursorFactory(TQBXLocalCursorFactory* factory);

// A new local cursor from the registered factory. Raises 11301 "Error -
// operation is not supported" when no factory is registered.
std::unique_ptr<TQBXCursor> NewLocalCursor();

}  // namespace qbx
