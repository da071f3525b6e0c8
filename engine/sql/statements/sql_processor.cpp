// Shared body of the abstract SQL processor.
#include "engine/sql/statements/sql_processor.h"

#include "engine/core/cursor/cursor.h"

namespace qbx {

std::unique_ptr<TQBXCursor> TQBXSQLProcessor::ExecuteStatements() {
  RowsAffected = 0;
  return nullptr;
}

}  // namespace qbx
