// The engine's process-wide objects: registry entries, local cursors, the
// session list and the default session.
#include "engine/dataset/components/engine_startup.h"

#include <atomic>
#include <memory>

#include "engine/dataset/components/session.h"
#include "engine/dataset/components/session_list.h"
#include "engine/dataset/cursor/local_cursor_registration.h"
#include "engine/storage/memory/memory_database_data.h"
#include "engine/storage/temporary/temporary_database_data.h"
#include "platform/freed_memory.h"

namespace qbx {

namespace {

constexpr const char* kDefaultSessionName = "Default";

std::atomic<bool> design_time_flag{false};

TQBXSessionList* StartUp() {
  // Each query frees its caches and results for the next to take again.
  platform::KeepFreedMemoryForReuse();
  // The registry's first two entries, in this order, before any session.
  MemoryDatabase();
  TemporaryDatabase();
  RegisterLocalCursors();
  // Never destroyed: see ShutdownEngine for why the sessions end by a call.
  auto* list = new TQBXSessionList();
  list->MakeDefaultSession(kDefaultSessionName);
  return list;
}

}  // namespace

TQBXSessionList& Sessions() {
  static TQBXSessionList* const list = StartUp();
  return *list;
}

void StartEngine() { Sessions(); }

void ShutdownEngine() { Sessions().FreeSessions(); }

bool DesignTimeFlag() { return design_time_flag.load(); }

void SetDesignTimeFlag() { design_time_flag.store(true); }

}  // namespace qbx
