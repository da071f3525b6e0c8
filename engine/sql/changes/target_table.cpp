#include "engine/sql/changes/target_table.h"

namespace qbx {

std::unique_ptr<TQBXTable> OpenTargetTable(const TQBXSQLContext& query,
                                           const std::string& table_name, bool memory_table) {
  auto table = std::make_unique<TQBXTable>();
  table->SetDatabaseName(query.DatabaseName);
  table->SetSessionName(query.SessionName);
  table->SetTableName(table_name);
  if (memory_table || query.InMemory) table->SetInMemory(true);
  table->Open();
  return table;
}

}  // namespace qbx
