// TQBXMemoryDatabaseData: the process-wide database "MEMORY" whose tables
// live in process memory (TQBXMemoryTableData) until they are deleted or the
// process ends. Every session of the process shares it, all with session
// ID 0, so table and record locks do not separate them; each table's own
// lock serialises their operations. It has no page manager of its own.
#pragma once

#include "engine/core/tables/database_data.h"

namespace qbx {

class TQBXMemoryDatabaseData : public TQBXDatabaseData {
 public:
  static constexpr const char* kDatabaseName = "MEMORY";

  // Not in DatabaseDataList; MemoryDatabase() adds the process's one.
  TQBXMemoryDatabaseData();

  // Gives the session ID 0, then registers it.
  void ConnectSession(TQBXBaseSession& session) override;
  // A new, empty memory table with the cursor's allocation step and table
  // name, listed as open.
  TQBXTableData* CreateTableData(TQBXCursor& cursor) override;
  // Each table commits its own index pages; there are none here.
  void CommitSessionPages(std::int32_t /*session*/) override {}
  void RollbackSessionPages(std::int32_t /*session*/) override {}
  void FlushPages() override {}
};

// The process's memory database, made and added to DatabaseDataList on
// first use; it lives until the process ends.
TQBXMemoryDatabaseData& MemoryDatabase();

}  // namespace qbx
