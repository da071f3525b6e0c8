#include "engine/dataset/restructure/companion_table.h"

namespace qbx {

std::unique_ptr<TQBXTable> NewCompanionTable(TQBXTable& like) {
  auto table = std::make_unique<TQBXTable>();
  table->SetSessionName(like.SessionName());
  // Temporary names the "TEMP" database; the name, set last, is the one
  // kept, and it says whether the table is in memory.
  table->SetTemporary(like.Temporary());
  table->SetDatabaseName(like.DatabaseName());
  return table;
}

}  // namespace qbx
