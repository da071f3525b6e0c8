// Questions the storage engines ask around a record operation: whether the
// cursor's record set is built, and whether the table's foreign-key actions
// act on deletes or updates of its rows.
#pragma once

#include "engine/core/cursor/cursor.h"
#include "engine/core/cursor/record_bitmap.h"
#include "engine/core/tables/constraint_manager.h"
#include "engine/core/tables/table_data.h"

namespace qbx {

inline bool HasValidRecordSet(const TQBXCursor& cursor) {
  return cursor.RecordSet != nullptr && cursor.RecordSet->IsValid();
}

inline bool HasDeleteActions(const TQBXTableData& table) {
  return table.ConstraintManager() != nullptr &&
         table.ConstraintManager()->ConstraintDefs().HasDeleteActions();
}

inline bool HasUpdateActions(const TQBXTableData& table) {
  return table.ConstraintManager() != nullptr &&
         table.ConstraintManager()->ConstraintDefs().HasUpdateActions();
}

}  // namespace qbx
