// The memory database object and the process's one instance.
#include "engine/storage/memory/memory_database_data.h"

#include <memory>

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/session.h"
#include "engine/storage/memory/memory_table_data.h"

namespace qbx {

TQBXMemoryDatabaseData::TQBXMemoryDatabaseData() : TQBXDatabaseData(kDatabaseName) {}

void TQBXMemoryDatabaseData::ConnectSession(TQBXBaseSession& session) {
  session.SessionID = 0;
  TQBXDatabaseData::ConnectSession(session);
}

TQBXTableData* TQBXMemoryDatabaseData::CreateTableData(TQBXCursor& cursor) {
  return &AddTableData(
      std::make_unique<TQBXMemoryTableData>(this, cursor.MemoryTableAllocBy, cursor.TableName));
}

TQBXMemoryDatabaseData& MemoryDatabase() {
  // Never destroyed: tables may be in use until the process ends, and their
  // destruction would race the other process-wide objects' at exit.
  static TQBXMemoryDatabaseData* const database = [] {
    auto* made = new TQBXMemoryDatabaseData;
    DatabaseDataList().Add(made);
    return made;
  }();
  return *database;
}

}  // namespace qbx
