#include "engine/sql/changes/target_table.h"

#include "engine/core/base/exception.h"

namespace qbx {

std::unique_ptr<TQBXTable> OpenTargetTable(const TQBXSQLContext& query,
                                           const std::string& table_name, bool memory_table) {
  auto table = std::make_unique<TQBXTable>();
  table->SetDatabaseName(query.DatabaseName);
  table->SetSessionName(query.SessionName);
  table->SetTableName(table_name);
  if (memory_table || query.InMemory) table->SetInMemory(true);
  // Opening a memory table that is not there would read as a table without
  // fields; the table's name is what is wrong.
  if (table->InMemory() && !table->Exists()) {
    throw EQBXException::CreateFmt(11505, "Table '%s' does not exist", {table_name});
  }
  table->Open();
  return table;
}

}  // namespace qbx
