// The temporary database object and the process's instance.
#include "engine/storage/temporary/temporary_database_data.h"

#include <memory>

#include "engine/core/cursor/cursor.h"
#include "engine/storage/temporary/temporary_table_data.h"

namespace qbx {

TQBXTemporaryDatabaseData::TQBXTemporaryDatabaseData() : TQBXDatabaseData("TEMP") {}

TQBXTableData* TQBXTemporaryDatabaseData::CreateTableData(TQBXCursor& cursor) {
  auto table = std::make_unique<TQBXTemporaryTableData>(this, kGrowthStep, kWriteBuffer);
  table->SetTableName(cursor.TableName);
  return &AddTableData(std::move(table));
}

TQBXTemporaryDatabaseData& TemporaryDatabase() {
  // Never destroyed: table objects and the database list may still refer to
  // it while static objects are torn down.
  static TQBXTemporaryDatabaseData* const database = [] {
    auto* made = new TQBXTemporaryDatabaseData();
    DatabaseDataList().Add(made);
    return made;
  }();
  return *database;
}

}  // namespace qbx
