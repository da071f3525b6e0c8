// Shared body of the abstract SQL processor.
#include "engine/core/sql_processor.h"

#include "engine/core/cursor.h"

namespace qbx {

std::unique_ptr<TQBXCursor> TQBXSQLProcessor::ExecuteStatements() {
  RowsAffected = 0;
  return nullptr;
}

}  // namespace qbx
