// TQBXTemporaryDatabaseData: the process's one "TEMP" database object. It
// holds the temporary tables of the process (query results, temporary
// tables of the SQL processor and of cursors on the temporary database);
// its table objects are TQBXTemporaryTableData, each with its own pages, so
// the database itself has none to commit, roll back or flush.
//
// Thread safety: as TQBXDatabaseData; TemporaryDatabase() may be called
// from any thread.
#pragma once

#include <cstdint>

#include "engine/core/tables/database_data.h"

namespace qbx {

class TQBXTemporaryDatabaseData : public TQBXDatabaseData {
 public:
  static constexpr std::int32_t kGrowthStep = 1000;  // records per growth of a table's store
  static constexpr std::int32_t kWriteBuffer = 10;   // records buffered before they spill

  TQBXTemporaryDatabaseData();

  // A new temporary table object named after the cursor's table, listed as open.
  TQBXTableData* CreateTableData(TQBXCursor& cursor) override;
  void CommitSessionPages(std::int32_t /*session*/) override {}
  void RollbackSessionPages(std::int32_t /*session*/) override {}
  void FlushPages() override {}
};

// The process's temporary database, made and added to DatabaseDataList() on
// first use; it lives until the process ends.
TQBXTemporaryDatabaseData& TemporaryDatabase();

}  // namespace qbx
