/*
 * Keeps one process-wide factory pointer and creates local cursors through it, so callers need not
 * know their concrete class.
 */
#include "engine/core/cursor/local_cursor_factory.h"

#include <atomic>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"

namespace qbx {

namespace {
std::atomic<TQBXLocalCursorFactory*> registered_factory{nullptr};
}  // namespace

void RegisterLocalCursorFactory(TQBXLocalCursorFactory* factory) { registered_factory = factory; }

std::unique_ptr<TQBXCursor> NewLocalCursor() {
  // Loaded once, so the pointer tested for null is the one called.
  TQBXLocalCursorFactory* factory = registered_factory.load();
  if (factory == nullptr) throw EQBXException::Create(11301, "Error - operation is not supported");
  return factory->NewLocalCursor();
}

}  // namespace qbx
