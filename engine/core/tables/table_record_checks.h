// Questions the storage engines ask around a record operation: whether the
// cursor's record set is built, whether the table's foreign-key actions act
// on deletes or updates of its rows, and what a DeleteRecords call deletes.
#pragma once

#include <cstdint>

#include "engine/core/base/exception.h"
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

// What a DeleteRecords call deletes: the records the cursor sees. A filtered
// or ranged cursor deletes its record set; any other cursor the whole table.
struct TQBXRecordDeletion {
  std::int64_t count = 0;        // records to delete
  bool uses_record_set = false;  // they are the cursor's record set
  bool empties_table = false;    // all the table's records, no foreign-key action on them
};

// Builds the cursor's record set when a filter or range asks for one and it
// is not valid, then asks table_count() for the table's record count as the
// engine knows it now. Raises 11311 when the set holds more records than
// the table.
template <typename TableCount>
TQBXRecordDeletion PlanRecordDeletion(TQBXTableData& table, TQBXCursor& cursor,
                                      TableCount table_count) {
  if (cursor.HasScanConditions() && !HasValidRecordSet(cursor)) table.BuildRecordSet(cursor);
  TQBXRecordDeletion deletion;
  deletion.uses_record_set = HasValidRecordSet(cursor) || cursor.HasScanConditions();
  const std::int64_t records = table_count();
  deletion.count = !deletion.uses_record_set
                       ? records
                       : (HasValidRecordSet(cursor) ? cursor.RecordSet->GetCount() : 0);
  if (deletion.count > records) {
    throw EQBXException::CreateFmt(11311, "Invalid record count = %d. Limit is %d",
                                   {deletion.count, records});
  }
  deletion.empties_table = deletion.count > 0 && deletion.count == records && !HasDeleteActions(table);
  return deletion;
}

}  // namespace qbx
