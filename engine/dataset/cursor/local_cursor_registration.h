// Makes the table layer open its constraint cursors (and every other
// NewLocalCursor caller its cursors) as TQBXLocalCursor.
#pragma once

#include <memory>

#include "engine/core/cursor/local_cursor_factory.h"

namespace qbx {

class TQBXLocalCursorMaker : public TQBXLocalCursorFactory {
 public:
  // A new closed TQBXLocalCursor.
  std::unique_ptr<TQBXCursor> NewLocalCursor() override;
};

// Registers the process's one TQBXLocalCursorMaker; called at engine start-up.
void RegisterLocalCursors();

}  // namespace qbx
